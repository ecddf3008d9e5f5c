-- BEES order exchange in the demo: the demo platform holds one pending order
-- of the platform debtor TAV001 for six cans of CIDER440
-- (platform-62-orders.json); a BEEODG row downloads it into a DEBSOR sales
-- order, reserves the stock in the default warehouse (BRANCH 1) and queues a
-- BEEINA row, which a later pass publishes (48 on hand, 6 on order: 42).
INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue)
VALUES ('@CO@', '@BRANCH@', '', '', 1, 'Default warehouse', 'MAIN');

INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, Description1, VATCode, DeptCode, Units,
  QtyDecimal, SellDecimal, CostDecimal, AvgCostExcl, AvgCostIncl, LastCostExcl, LastCostIncl)
VALUES ('@CO@', '@BRANCH@', 'CIDER440', '', 'N', 'A', 'Orchard Cider 440 ml', 'S', 'CIDER', 1, 0, 2, 2, 14, 16.1, 14,
  16.1);
INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, WH, OnHand, SalesOrder, Laybye, Dispatch, Intransit)
VALUES ('@CO@', '@BRANCH@', 'CIDER440', '', 'MAIN', 48, 0, 0, 0, 0);

INSERT INTO DEBMstAddresses (CO, Branch, Account, BillingAddr, ShippingAddr, Address1, Address2, Address3, Address4)
VALUES ('@CO@', '@BRANCH@', 'TAV001', 'Y', 'N', '12 Main Road', 'Soweto', 'Johannesburg', '1804'),
       ('@CO@', '@BRANCH@', 'TAV001', 'N', 'Y', '3 Depot Lane', 'Orlando', 'Johannesburg', '1804');

INSERT INTO SvrTrig (Status, CO, Branch, TxTp, StockCode, Account, DocNo, CreateDate, CreateTime, CreateUser)
VALUES ('0', '@CO@', '@BRANCH@', 'BEEODG', '', '', '', '2026/01/13', '09:35:00', 'BEES');
