-- Store tables the platform publishers read: debtors with their addresses and
-- contacts, item images and the company's price codes. DEBMaster is also read
-- by other handlers; its columns here are the union of those they use (the
-- order exchange's: phones, VAT indicator, sales rep, area, month end).
CREATE TABLE IF NOT EXISTS DEBMaster (
  RecID              INTEGER PRIMARY KEY AUTOINCREMENT,
  CO                 TEXT COLLATE SQLSRV DEFAULT '',
  Branch             TEXT COLLATE SQLSRV DEFAULT '',
  Account            TEXT COLLATE SQLSRV DEFAULT '',
  Name               TEXT COLLATE SQLSRV DEFAULT '',
  TradeName          TEXT COLLATE SQLSRV DEFAULT '',
  BusAddress1        TEXT COLLATE SQLSRV DEFAULT '',
  BusAddress2        TEXT COLLATE SQLSRV DEFAULT '',
  BusAddress3        TEXT COLLATE SQLSRV DEFAULT '',
  BusAddress4        TEXT COLLATE SQLSRV DEFAULT '',
  Contact            TEXT COLLATE SQLSRV DEFAULT '',
  Telephone          TEXT COLLATE SQLSRV DEFAULT '',
  Telephone2         TEXT COLLATE SQLSRV DEFAULT '',
  CellPhone          TEXT COLLATE SQLSRV DEFAULT '',
  Fax                TEXT COLLATE SQLSRV DEFAULT '',
  Email              TEXT COLLATE SQLSRV DEFAULT '',
  VATNumber          TEXT COLLATE SQLSRV DEFAULT '',
  VATIndicator       TEXT COLLATE SQLSRV DEFAULT '',
  SalesRep           TEXT COLLATE SQLSRV DEFAULT '',
  Area               TEXT COLLATE SQLSRV DEFAULT '',
  MonthEnd           INTEGER DEFAULT 0,
  Status             TEXT COLLATE SQLSRV DEFAULT '',
  ReasonCode         TEXT COLLATE SQLSRV DEFAULT '',
  GroupCode          TEXT COLLATE SQLSRV DEFAULT '',
  InterCompany       TEXT COLLATE SQLSRV DEFAULT 'N',
  ICCompanyCode      TEXT COLLATE SQLSRV DEFAULT '',
  ICBranchCode       TEXT COLLATE SQLSRV DEFAULT '',
  ICCrdAccount       TEXT COLLATE SQLSRV DEFAULT '',
  Channel            TEXT COLLATE SQLSRV DEFAULT '',
  DefBranch          TEXT COLLATE SQLSRV DEFAULT '',
  Region             TEXT COLLATE SQLSRV DEFAULT '',
  Route              TEXT COLLATE SQLSRV DEFAULT '',
  Category           TEXT COLLATE SQLSRV DEFAULT '',
  Category2          TEXT COLLATE SQLSRV DEFAULT '',
  PriceCat           TEXT COLLATE SQLSRV DEFAULT '',
  CostPlus           NUMERIC DEFAULT 0,
  PayMthd            TEXT COLLATE SQLSRV DEFAULT '',
  TermFrom           TEXT COLLATE SQLSRV DEFAULT '',
  TermFromValue      INTEGER DEFAULT 0,
  TermFromType       TEXT COLLATE SQLSRV DEFAULT '',
  CreditLimit        NUMERIC DEFAULT 0,
  TempCRLimit        NUMERIC DEFAULT 0,
  TempCRLimitDate    TEXT COLLATE SQLSRV DEFAULT '',
  Balance            NUMERIC DEFAULT 0,
  Interest           TEXT COLLATE SQLSRV DEFAULT 'N',
  CustOrderNo        TEXT COLLATE SQLSRV DEFAULT 'N',
  HasEmptiesLoan     TEXT COLLATE SQLSRV DEFAULT 'N',
  PickupAllowed      TEXT COLLATE SQLSRV DEFAULT 'N',
  DeliveryScheduleId TEXT COLLATE SQLSRV DEFAULT '',
  LicenseNo          TEXT COLLATE SQLSRV DEFAULT '',
  LicenseDescription TEXT COLLATE SQLSRV DEFAULT '',
  LicenseType        TEXT COLLATE SQLSRV DEFAULT '',
  LicenseExpDate     TEXT COLLATE SQLSRV DEFAULT '',
  BEESInd            TEXT COLLATE SQLSRV DEFAULT 'N',
  BEESAccountId      TEXT COLLATE SQLSRV DEFAULT '',
  CreateDate         TEXT COLLATE SQLSRV DEFAULT '',
  CreateTime         TEXT COLLATE SQLSRV DEFAULT '',
  CreateUser         TEXT COLLATE SQLSRV DEFAULT '',
  CreateMacID        TEXT COLLATE SQLSRV DEFAULT '',
  DTODate            TEXT COLLATE SQLSRV DEFAULT '',
  DTOTime            TEXT COLLATE SQLSRV DEFAULT '',
  DTOUser            TEXT COLLATE SQLSRV DEFAULT '',
  DTOMacID           TEXT COLLATE SQLSRV DEFAULT ''
);
CREATE INDEX IF NOT EXISTS IX_DEBMaster ON DEBMaster (CO, Branch, Account);

CREATE TABLE IF NOT EXISTS DEBMstAddresses (
  RecID        INTEGER PRIMARY KEY AUTOINCREMENT,
  CO           TEXT COLLATE SQLSRV DEFAULT '',
  Branch       TEXT COLLATE SQLSRV DEFAULT '',
  Account      TEXT COLLATE SQLSRV DEFAULT '',
  BillingAddr  TEXT COLLATE SQLSRV DEFAULT 'N',
  ShippingAddr TEXT COLLATE SQLSRV DEFAULT 'N',
  Address1     TEXT COLLATE SQLSRV DEFAULT '',
  Address2     TEXT COLLATE SQLSRV DEFAULT '',
  Address3     TEXT COLLATE SQLSRV DEFAULT '',
  Address4     TEXT COLLATE SQLSRV DEFAULT '',
  Telephone    TEXT COLLATE SQLSRV DEFAULT '',
  CellPhone    TEXT COLLATE SQLSRV DEFAULT '',
  CityCode     TEXT COLLATE SQLSRV DEFAULT '',
  Latitude     TEXT COLLATE SQLSRV DEFAULT '',
  Longitude    TEXT COLLATE SQLSRV DEFAULT ''
);
CREATE INDEX IF NOT EXISTS IX_DEBMstAddresses ON DEBMstAddresses (CO, Branch, Account);

CREATE TABLE IF NOT EXISTS DEBContacts (
  RecID     INTEGER PRIMARY KEY AUTOINCREMENT,
  CO        TEXT COLLATE SQLSRV DEFAULT '',
  Branch    TEXT COLLATE SQLSRV DEFAULT '',
  Account   TEXT COLLATE SQLSRV DEFAULT '',
  Title     TEXT COLLATE SQLSRV DEFAULT '',
  Name      TEXT COLLATE SQLSRV DEFAULT '',
  Email     TEXT COLLATE SQLSRV DEFAULT '',
  Telephone TEXT COLLATE SQLSRV DEFAULT '',
  Cellphone TEXT COLLATE SQLSRV DEFAULT ''
);
CREATE INDEX IF NOT EXISTS IX_DEBContacts ON DEBContacts (CO, Branch, Account);

CREATE TABLE IF NOT EXISTS STKMstImages (
  RecID     INTEGER PRIMARY KEY AUTOINCREMENT,
  CO        TEXT COLLATE SQLSRV DEFAULT '',
  StockCode TEXT COLLATE SQLSRV DEFAULT '',
  LinkCode  TEXT COLLATE SQLSRV DEFAULT '',
  Platform  TEXT COLLATE SQLSRV DEFAULT '',
  Src       TEXT COLLATE SQLSRV DEFAULT ''
);
CREATE INDEX IF NOT EXISTS IX_STKMstImages ON STKMstImages (CO, StockCode, LinkCode);

CREATE TABLE IF NOT EXISTS SysPrices (
  CO          TEXT COLLATE SQLSRV DEFAULT '',
  PriceCode   TEXT COLLATE SQLSRV DEFAULT '',
  Description TEXT COLLATE SQLSRV DEFAULT ''
);
