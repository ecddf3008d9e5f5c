-- Indexes of the global stock master that ranging looks items up by, and the
-- web-shop product tables its de-range clears. Same schema at head office and
-- in the store.

CREATE INDEX IF NOT EXISTS IX_GSMMaster ON GSMMaster (StockCode, LinkCode);

CREATE INDEX IF NOT EXISTS IX_GSMPrice ON GSMPrice (StockCode, LinkCode, PriceCode);

CREATE INDEX IF NOT EXISTS IX_GSMAltBarcodes ON GSMAltBarcodes (StockCode, LinkCode);

CREATE INDEX IF NOT EXISTS IX_GSMKitMaster ON GSMKitMaster (StockCode);

CREATE INDEX IF NOT EXISTS IX_GSMMstSplitCodes ON GSMMstSplitCodes (StockCode, SplitCode);

-- Web-shop product links of an item, per web-shop application (AppID).
CREATE TABLE IF NOT EXISTS WooProductAttributes (
  RecID     INTEGER PRIMARY KEY AUTOINCREMENT,
  AppID     INTEGER,
  StockCode TEXT COLLATE SQLSRV
);
CREATE INDEX IF NOT EXISTS IX_WooProductAttributes ON WooProductAttributes (AppID, StockCode);
CREATE TABLE IF NOT EXISTS WooProductAttributeTerms (
  RecID     INTEGER PRIMARY KEY AUTOINCREMENT,
  AppID     INTEGER,
  StockCode TEXT COLLATE SQLSRV
);
CREATE INDEX IF NOT EXISTS IX_WooProductAttributeTerms ON WooProductAttributeTerms (AppID, StockCode);
CREATE TABLE IF NOT EXISTS WooProductCategories (
  RecID     INTEGER PRIMARY KEY AUTOINCREMENT,
  AppID     INTEGER,
  StockCode TEXT COLLATE SQLSRV
);
CREATE INDEX IF NOT EXISTS IX_WooProductCategories ON WooProductCategories (AppID, StockCode);
CREATE TABLE IF NOT EXISTS WooProductTags (
  RecID     INTEGER PRIMARY KEY AUTOINCREMENT,
  AppID     INTEGER,
  StockCode TEXT COLLATE SQLSRV
);
CREATE INDEX IF NOT EXISTS IX_WooProductTags ON WooProductTags (AppID, StockCode);
CREATE TABLE IF NOT EXISTS WooRelatedProducts (
  RecID     INTEGER PRIMARY KEY AUTOINCREMENT,
  AppID     INTEGER,
  StockCode TEXT COLLATE SQLSRV
);
CREATE INDEX IF NOT EXISTS IX_WooRelatedProducts ON WooRelatedProducts (AppID, StockCode);
CREATE TABLE IF NOT EXISTS WooUpSellProducts (
  RecID     INTEGER PRIMARY KEY AUTOINCREMENT,
  AppID     INTEGER,
  StockCode TEXT COLLATE SQLSRV
);
CREATE INDEX IF NOT EXISTS IX_WooUpSellProducts ON WooUpSellProducts (AppID, StockCode);
CREATE TABLE IF NOT EXISTS WooCrossSellProducts (
  RecID     INTEGER PRIMARY KEY AUTOINCREMENT,
  AppID     INTEGER,
  StockCode TEXT COLLATE SQLSRV
);
CREATE INDEX IF NOT EXISTS IX_WooCrossSellProducts ON WooCrossSellProducts (AppID, StockCode);
