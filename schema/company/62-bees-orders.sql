-- The order exchange's reads of the sales-order tables (ORDHeader and
-- ORDDetails, 20-triggers.sql; the debtor columns it reads are in DEBMaster,
-- 45-debtors.sql, and DEBMstAddresses, 60-bees-catalogue.sql): a downloaded order is looked
-- up by its platform order number before it is written, and the open lines
-- of an item are summed for its reservation.
CREATE INDEX IF NOT EXISTS IX_ORDHeader_Origin ON ORDHeader (CO, Branch, TxTp, DocOriginRef);
CREATE INDEX IF NOT EXISTS IX_ORDHeader_Doc ON ORDHeader (CO, Branch, TxTp, DocNo);
CREATE INDEX IF NOT EXISTS IX_ORDDetails_Doc ON ORDDetails (CO, Branch, TxTp, DocNo);
CREATE INDEX IF NOT EXISTS IX_ORDDetails_Item ON ORDDetails (CO, Branch, TxTp, StockCode);
