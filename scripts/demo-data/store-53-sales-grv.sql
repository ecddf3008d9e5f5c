-- An inter-company sale: the demo store sells the global item GTEA to its
-- debtor SIS02, which stands for company 02's store 001 (a debtor marked
-- InterCompany). Company 02, whose server shares this store database, keeps
-- company @CO@ as its group creditor "@CO@" and does not stock GTEA yet: its
-- server ranges it and books the sale as a goods-received voucher.
INSERT INTO DEBMaster (CO, Branch, Account, Name, GroupCode, InterCompany, ICCompanyCode, ICBranchCode)
VALUES ('@CO@', '@BRANCH@', 'SIS02', 'Sister Company 02, store 001', 'DEMO', 'Y', '02', '001');

INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, TranDate, TranTime, Name, Reference,
  VATIndicator, TotalVAT, TotalExcl, TotalIncl, AP, DetailLines, Status, DTODate, DTOTime, DTOUser, DTOMacID)
VALUES ('@CO@', '@BRANCH@', '@BRANCH@', 'POSASL', 'T01', 'INV53', 'SIS02', '2026/01/02', '10:15:00',
  'Sister Company 02, store 001', 'ORDER-02-9', 'E', 5.85, 39, 44.85, 1, 2, 'P', '2026/01/02', '10:15:00', 'CASHIER',
  'TILL01');
INSERT INTO DOCDetails (CO, Branch, TxTp, TillNo, DocNo, Account, TranDate, LineNo, StockCode, LinkCode,
  Description1, Quantity, Units, PriceExcl, LineVAT, LineTotalExcl, LineTotalIncl, VATCode, VATRate)
VALUES ('@CO@', '@BRANCH@', 'POSASL', 'T01', 'INV53', 'SIS02', '2026/01/02', 1, 'GTEA', '', 'Rooibos tea', 4, 1, 6.5,
  3.9, 26, 29.9, 'S', 15),
       ('@CO@', '@BRANCH@', 'POSASL', 'T01', 'INV53', 'SIS02', '2026/01/02', 2, 'GTEA', '', 'Rooibos tea', 2, 1, 6.5,
  1.95, 13, 14.95, 'S', 15);

-- Company 02: its group code, voucher warehouse and ranging warehouse, and
-- its group creditor @CO@.
INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue)
VALUES ('02', '', '', '', 64, 'Group code', 'DEMO'),
       ('02', '001', '', '', 2, 'Voucher warehouse', 'GRV'),
       ('02', '001', '', '', 1, 'Default warehouse', 'MAIN');
INSERT INTO CRDMaster (CO, Branch, Account, Name, Trade, GroupCode, GRVCredPost)
VALUES ('02', '001', '@CO@', 'Demo Trading Company', 'Y', 'DEMO', 'Y');

INSERT INTO SvrTrig (Status, CO, Branch, TxTp, Account, DocNo, CreateDate, CreateTime, CreateUser)
VALUES ('0', '@CO@', '@BRANCH@', 'POSASL', 'SIS02', 'INV53', '2026/01/02', '10:15:01', 'CASHIER');
