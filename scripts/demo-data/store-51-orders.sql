-- Store: a purchase order to upload to head office and a voucher redeemed at
-- the till, with their triggers.
INSERT INTO PUROrdHdr (CO, Branch, Account, OrderNo, OrderDate, Name, Status, TotalExcl, TotalIncl, DetailLines, DTOUser)
VALUES ('@CO@', '@BRANCH@', 'SUP01', 1001, '2026/01/02', 'Demo Supplier', 'O', 80, 92, 1, 'BUYER');
INSERT INTO PUROrdDet (CO, Branch, Account, OrderNo, LineNo, StockCode, LinkCode, Description1, Quantity, PriceExcl, TotalExcl)
VALUES ('@CO@', '@BRANCH@', 'SUP01', 1001, 1, 'WIDGET', '01', 'Demo widget, blue', 10, 8, 80);

INSERT INTO POSVouchers (CO, VoucherBranch, VoucherNo, VoucherType, Account, OrderNo, Amount, Status, Name,
  PaidDate, PaidTillNo, PaidTxTp, PaidDocNo, Cashed, BufferPeriod)
VALUES ('@CO@', '000', 'V0001', 'GIFT', 'CASH', 7, 100, 'R', 'Demo customer', '2026/01/02', '01', 'POSA', '500123', 'Y', 0);

INSERT INTO SvrTrig (Status, CO, Branch, TxTp, StockCode, Account, DocNo, CreateDate, CreateTime, CreateUser)
VALUES ('0', '@CO@', '@BRANCH@', 'PURORD', '', 'SUP01', '1001', '2026/01/02', '09:00:00', 'BUYER'),
       ('0', '@CO@', '@BRANCH@', 'POSVVU', 'V0001', 'CASH', '7', '2026/01/02', '09:00:01', 'POS');
