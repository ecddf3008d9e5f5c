-- Store uploads of the demo: the branch's stock balances (one of them
-- changed today, which the cycle's own STKBLD row sends as well) and an
-- STKBAL row that replaces head office's balances of the branch.
INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, AP, WH, OnHand, SalesOrder, LastSupplier, DTODate, DTOTime, DTOUser)
VALUES ('@CO@', '@BRANCH@', 'GADGET', '', 7, 'MAIN', 42, 2, 'O''Neil Supplies', '2026/01/01', '09:00:00', 'POS'),
       ('@CO@', '@BRANCH@', 'SPROCKET', '', 7, 'MAIN', 7.5, 0, '', '@TODAY@', '10:30:00', 'POS');

INSERT INTO SvrTrig (Status, CO, Branch, TxTp, StockCode, CreateDate, CreateTime, CreateUser)
VALUES ('0', '@CO@', '@BRANCH@', 'STKBAL', '', '2026/01/01', '08:00:05', 'POS');
