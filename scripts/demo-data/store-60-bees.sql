-- BEES catalogue publishers: the platform's root address (@BEES_URL@, the
-- demo platform when scripts/demo could start one; empty otherwise, and the
-- rows then fail with the token text), client id, secret and country; a
-- beverage item with its container, package, brand, balance and price; a
-- platform debtor; one trigger row of each catalogue publisher and a type in
-- the wrong letter case.
INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue)
VALUES ('@CO@', '@BRANCH@', 'SYS', '', 199, 'BEES root address', '@BEES_URL@'),
       ('@CO@', '@BRANCH@', 'SYS', '', 200, 'BEES client id', 'demo-client'),
       ('@CO@', '@BRANCH@', 'SYS', '', 201, 'BEES client secret', 'demo-secret'),
       ('@CO@', '@BRANCH@', 'SYS', '', 202, 'BEES country', 'ZA');

INSERT INTO STKUOMContainer (CO, ContainerID, Material, Name, Returnable, Size, UnitOfMeasurement)
VALUES ('@CO@', 'BTL330', 'Glass', 'Bottle 330 ml', 1, 330, 'ML');
INSERT INTO STKUOMPackage (CO, PackageID, Count, ItemCount, Name, Pack, Size, UnitOfMeasurement)
VALUES ('@CO@', 'CS24', 1, 24, 'Case of 24', 'CASE', 0, '');
INSERT INTO STKBrands (CO, BrandID, BrandName) VALUES ('@CO@', 'BLUEOX', 'Blue Ox Breweries');

INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, Description1, VATCode, BeverageItem,
  AlcoholVolume, BrandID, ContainerID, PackageID, CountryOfOrigin, BriefDescription, IsEnabled, IsHidden,
  IsAlcoholic, IsNarcotic, FriendlyName, PalletQuantity, DeptCode, BarCode, Food, VariableWeight, IsVariant,
  MinQty, MaxQty, LastCostExcl, AvgCostExcl, CostDecimal, SellDecimal, QtyDecimal)
VALUES ('@CO@', '@BRANCH@', 'BEER330', '', 'N', 'A', 'Blue Ox Lager 330 ml', 'S', 'Y', 5, 'BLUEOX', 'BTL330',
  'CS24', 'ZA', 'Lager, 24 x 330 ml', 'Y', 'N', 'Y', 'N', 'Blue Ox Lager', 80, 'BEER', '6001234500012', '', 'N',
  'N', 1, 50, 180, 182.5, 2, 2, 0);
INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, WH, OnHand, SalesOrder, Laybye, Dispatch, Intransit)
VALUES ('@CO@', '@BRANCH@', 'BEER330', '', 'MAIN', 120, 12, 0, 0, 0);
INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Excl)
VALUES ('@CO@', '@BRANCH@', 'BEER330', '', 'RET', 215.65);

INSERT INTO DEBMaster (CO, Branch, Account, Name, TradeName, CreateDate, CreateTime, Telephone, Email, Contact,
  DefBranch, PayMthd, TermFromValue, PriceCat, Status, BEESInd)
VALUES ('@CO@', '@BRANCH@', 'TAV001', 'Corner Tavern (Pty) Ltd', 'Corner Tavern', '2025/11/03', '09:15:00',
  '0115550100', 'orders@corner-tavern.example', 'Thandi Mokoena', '@BRANCH@', 'Cash', 7, 'RET', 'O', 'Y');

INSERT INTO SvrTrig (Status, CO, Branch, TxTp, StockCode, Account, Text1, Text2, Text3, CreateDate, CreateTime, CreateUser)
VALUES ('0', '@CO@', '@BRANCH@', 'BEEITA', 'BEER330', '', '', '', '', '2026/01/01', '09:00:00', 'BEES'),
       ('0', '@CO@', '@BRANCH@', 'BEEINA', 'BEER330', '', '', '', '', '2026/01/01', '09:00:01', 'BEES'),
       ('0', '@CO@', '@BRANCH@', 'BEEPRA', 'BEER330', '', 'BASE', '', '', '2026/01/01', '09:00:02', 'BEES'),
       ('0', '@CO@', '@BRANCH@', 'BEEACA', '', 'TAV001', '', '', '', '2026/01/01', '09:00:03', 'BEES'),
       ('0', '@CO@', '@BRANCH@', 'BEEDWA', '', '', 'YYYYYNN', '45.50', '1000', '2026/01/01', '09:00:04', 'BEES'),
       ('0', '@CO@', '@BRANCH@', 'beeita', 'BEER330', '', '', '', '', '2026/01/01', '09:00:05', 'BEES');
