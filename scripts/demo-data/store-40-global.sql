-- Company 02 in the store database: on the global stock master (CO 65 "G").
-- The store already prices the kit itself (Excl not 0): the global price
-- leaves it as it is.
INSERT INTO SysCompany (CO, COName) VALUES ('02', 'Demo Group Company');
INSERT INTO SysBranch (CO, Branch, BRName, ShortName, BranchType, TradingBranch, BranchCategory)
VALUES ('02', '001', 'Group Store', 'GSTORE', 'S', 'Y', 'S');
INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP)
VALUES ('02', '001', '001', '001', '001', '001', '001', '001');
INSERT INTO SysAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES ('02', 1, '2000/01/01', '2099/12/31', 'Y', 'Y');
INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue)
VALUES ('02', '', '', '', 65, 'Stock master', 'G');

INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Description, Excl, Incl, DTOUser)
VALUES ('GKIT', '', 'RETAIL', 'Store price', 28, 32.2, 'STOREUSER');
