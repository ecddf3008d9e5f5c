-- Company 02 at head office, the group's global stock master and the
-- triggers that download it into company 02's store.
INSERT INTO SysCompany (CO, COName) VALUES ('02', 'Demo Group Company');
INSERT INTO SysBranch (CO, Branch, BRName, ShortName, BranchType, TradingBranch, BranchCategory)
VALUES ('02', '001', 'Group Store', 'GSTORE', 'S', 'Y', 'S');
INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP)
VALUES ('02', '001', '001', '001', '001', '001', '001', '001');
INSERT INTO SysAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES ('02', 1, '2000/01/01', '2099/12/31', 'Y', 'Y');

-- A kit of two global items, with split codes; global prices and barcodes.
INSERT INTO GSMMaster (StockCode, LinkCode, StockType, KitFunction, SplitCodeItem, Description1, Status, VATCode,
  LastCostExcl, ListCostExcl, BinLocation, DTODate, DTOUser, CreateDate)
VALUES ('GKIT', '', 'K', '1', 'Y', 'Gift box', 'A', 'S', '20', '18', 'HQ-1', '2026/01/02', 'GSMUSER', '2026/01/01'),
       ('GTEA', '', 'N', '', 'N', 'Rooibos tea', 'A', 'S', '4.5', '4', 'HQ-2', '2026/01/02', 'GSMUSER', '2026/01/01');
INSERT INTO GSMKitMaster (StockCode, KitStockCode, KitLinkCode, KitQty, KitUnits, DTOUser)
VALUES ('GKIT', 'GTEA', '', 2, 1, 'GSMUSER'), ('GKIT', 'GMUG', '', 1, 1, 'GSMUSER');
INSERT INTO GSMMstSplitCodes (StockCode, SplitCode, Description1, Units, PriceExcl, DTOUser)
VALUES ('GKIT', 1, 'Half box', 1, 15, 'GSMUSER');
INSERT INTO GSMPrice (StockCode, LinkCode, PriceCode, Description, Excl, Incl, DTOUser)
VALUES ('GTEA', '', 'RETAIL', 'Retail', 6.5, 7.48, 'GSMUSER'),
       ('GKIT', '', 'RETAIL', 'Retail', 30, 34.5, 'GSMUSER');
INSERT INTO GSMAltBarcodes (StockCode, LinkCode, BarCode, Description1)
VALUES ('GTEA', '', '6001234000011', 'Rooibos tea 20s'), ('GTEA', '', '6001234000028', 'Rooibos tea 40s');
INSERT INTO GSMBrands (BrandID, BrandName) VALUES ('VELD', 'Veld Teas');

-- Item posting groups of both companies: each store gets its own company's.
INSERT INTO STKMstGLPostGroup (CO, GroupCode, Description, SalesTaxable, TradingStock, CostOfSales)
VALUES ('01', 'GEN', 'General goods', 1000, 3000, 5000), ('02', 'GRP', 'Group goods', 1100, 3100, 5100);

INSERT INTO SvrTrig (Status, CO, Branch, TxTp, StockCode, LinkCode, PriceCode, Description1, Text1, CreateDate, CreateTime, CreateUser)
VALUES ('0', '02', '001', 'STKMS', 'GKIT', '', '', 'Gift box', '', '2026/01/02', '09:00:00', 'GSMUSER'),
       ('0', '02', '001', 'STKMS', 'GTEA', '', '', 'Rooibos tea', '', '2026/01/02', '09:00:01', 'GSMUSER'),
       ('0', '02', '001', 'STKSP', 'GTEA', '', 'RETAIL', '', '', '2026/01/02', '09:00:02', 'GSMUSER'),
       ('0', '02', '001', 'STKSP', 'GKIT', '', 'RETAIL', '', '', '2026/01/02', '09:00:03', 'GSMUSER'),
       ('0', '02', '001', 'STKAB', 'GTEA', '', '', '', '', '2026/01/02', '09:00:04', 'GSMUSER'),
       ('0', '02', '001', 'STKBRD', '', '', '', '', '', '2026/01/02', '09:00:05', 'GSMUSER'),
       ('0', '02', '001', 'STKIGP', '', '', '', '', '', '2026/01/02', '09:00:06', 'GSMUSER'),
       ('0', '@CO@', '@BRANCH@', 'STKIGP', '', '', '', '', '', '2026/01/02', '09:00:07', 'HQUSER');
