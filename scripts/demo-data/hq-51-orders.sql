-- Head office: a second trading store of the company (it hears of redeemed
-- vouchers), a supplier deal and voucher types to download, the voucher the
-- demo store redeems, and the triggers that send the deal and the types.
INSERT INTO SysBranch (CO, Branch, BRName, ShortName, BranchType, TradingBranch, BranchCategory)
VALUES ('@CO@', '002', 'Second Store', 'STORE2', 'S', 'Y', 'S');

INSERT INTO PURDealHdr (CO, Branch, Account, DealNo, Description, FromDate, ToDate, Status, DTOUser)
VALUES ('@CO@', '@BRANCH@', 'SUP01', 55, 'Summer rebate', '2026/01/01', '2026/03/31', 'O', 'HQUSER');
INSERT INTO PURDealDet (CO, Branch, Account, DealNo, SeqNo, RebateCode, Description, RebatePerc, DTOUser)
VALUES ('@CO@', '@BRANCH@', 'SUP01', 55, 1, 'VOL', 'Volume rebate', 2.5, 'HQUSER'),
       ('@CO@', '@BRANCH@', 'SUP01', 55, 2, 'PRM', 'Promotion rebate', 1, 'HQUSER');
INSERT INTO PURDealProd (CO, Branch, Account, DealNo, SeqNo, StockCode, LinkCode, Description1, Units, CostExcl)
VALUES ('@CO@', '@BRANCH@', 'SUP01', 55, 1, 'WIDGET', '01', 'Demo widget, blue', 1, 8);

INSERT INTO POSVoucherTypes (CO, VoucherType, Description, DefValue, DefPeriod, AllowCash)
VALUES ('@CO@', 'GIFT', 'Gift voucher', 100, 365, 'N'), ('@CO@', 'CRED', 'Credit voucher', 0, 90, 'Y');

INSERT INTO POSVouchers (CO, VoucherBranch, VoucherNo, VoucherType, Account, OrderNo, Amount, Status, Name)
VALUES ('@CO@', '000', 'V0001', 'GIFT', 'CASH', 7, 100, 'A', 'Demo customer');

INSERT INTO SvrTrig (Status, CO, Branch, TxTp, Account, DocNo, CreateDate, CreateTime, CreateUser)
VALUES ('0', '@CO@', '@BRANCH@', 'PURDLA', 'SUP01', '55', '2026/01/01', '08:10:00', 'HQUSER'),
       ('0', '@CO@', '@BRANCH@', 'POSVCT', '', '', '2026/01/01', '08:10:01', 'HQUSER');
