-- Store tables the BEES commerce publishers read (credits, combo accounts,
-- files, promotions, deals, invoices). Same schema at head office and in the
-- store. On this engine the store procedure DEB_Get_BalanceDue (company,
-- branch, account, days) is a routine the program registers: TotalDUE is the
-- sum of Balance of the account's DOCHeader rows of that company and branch
-- dated before the server date minus the days.

-- Debtor master. The columns of every publisher that reads it: credit line
-- and terms (credits), BEESInd (combo accounts and accounts), PayMthd
-- (invoices), the account publisher's columns and the group marks.
CREATE TABLE IF NOT EXISTS DEBMaster (
  RecID              INTEGER PRIMARY KEY AUTOINCREMENT,
  CO                 TEXT COLLATE SQLSRV DEFAULT '',
  Branch             TEXT COLLATE SQLSRV DEFAULT '',
  Account            TEXT COLLATE SQLSRV DEFAULT '',
  Name               TEXT COLLATE SQLSRV DEFAULT '',
  TradeName          TEXT COLLATE SQLSRV DEFAULT '',
  Status             TEXT COLLATE SQLSRV DEFAULT '',
  ReasonCode         TEXT COLLATE SQLSRV DEFAULT '',
  BEESInd            TEXT COLLATE SQLSRV DEFAULT 'N',
  TermFrom           TEXT COLLATE SQLSRV DEFAULT '',
  TermFromValue      INTEGER DEFAULT 0,
  TermFromType       TEXT COLLATE SQLSRV DEFAULT '',
  CreditLimit        NUMERIC DEFAULT 0,
  TempCRLimit        NUMERIC DEFAULT 0,
  TempCRLimitDate    TEXT COLLATE SQLSRV DEFAULT '',
  Balance            NUMERIC DEFAULT 0,
  PayMthd            TEXT COLLATE SQLSRV DEFAULT '',
  PriceCat           TEXT COLLATE SQLSRV DEFAULT '',
  CostPlus           NUMERIC DEFAULT 0,
  Category           TEXT COLLATE SQLSRV DEFAULT '',
  Category2          TEXT COLLATE SQLSRV DEFAULT '',
  Region             TEXT COLLATE SQLSRV DEFAULT '',
  Route              TEXT COLLATE SQLSRV DEFAULT '',
  Channel            TEXT COLLATE SQLSRV DEFAULT '',
  DefBranch          TEXT COLLATE SQLSRV DEFAULT '',
  DeliveryScheduleId TEXT COLLATE SQLSRV DEFAULT '',
  Telephone          TEXT COLLATE SQLSRV DEFAULT '',
  Email              TEXT COLLATE SQLSRV DEFAULT '',
  Contact            TEXT COLLATE SQLSRV DEFAULT '',
  LicenseNo          TEXT COLLATE SQLSRV DEFAULT '',
  LicenseDescription TEXT COLLATE SQLSRV DEFAULT '',
  LicenseExpDate     TEXT COLLATE SQLSRV DEFAULT '',
  LicenseType        TEXT COLLATE SQLSRV DEFAULT '',
  HasEmptiesLoan     TEXT COLLATE SQLSRV DEFAULT 'N',
  Interest           TEXT COLLATE SQLSRV DEFAULT 'N',
  CustOrderNo        TEXT COLLATE SQLSRV DEFAULT 'N',
  PickupAllowed      TEXT COLLATE SQLSRV DEFAULT 'N',
  GroupCode          TEXT COLLATE SQLSRV DEFAULT '',
  InterCompany       TEXT COLLATE SQLSRV DEFAULT 'N',
  ICCompanyCode      TEXT COLLATE SQLSRV DEFAULT '',
  ICBranchCode       TEXT COLLATE SQLSRV DEFAULT '',
  ICCrdAccount       TEXT COLLATE SQLSRV DEFAULT '',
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

-- Documents of the store kept at a web address, announced to the platform.
CREATE TABLE IF NOT EXISTS SysFiles (
  RecID         INTEGER PRIMARY KEY AUTOINCREMENT,
  CO            TEXT COLLATE SQLSRV DEFAULT '',
  Branch        TEXT COLLATE SQLSRV DEFAULT '',
  FileId        TEXT COLLATE SQLSRV DEFAULT '',
  FileName      TEXT COLLATE SQLSRV DEFAULT '',
  FileTitle     TEXT COLLATE SQLSRV DEFAULT '',
  FileType      TEXT COLLATE SQLSRV DEFAULT '',
  FilePurpose   TEXT COLLATE SQLSRV DEFAULT '',
  FileUrl       TEXT COLLATE SQLSRV DEFAULT '',
  FileExpDate   TEXT COLLATE SQLSRV DEFAULT '',
  FileExpTime   TEXT COLLATE SQLSRV DEFAULT '',
  Account       TEXT COLLATE SQLSRV DEFAULT '',
  TranDate      TEXT COLLATE SQLSRV DEFAULT '',
  CreditBalance TEXT COLLATE SQLSRV DEFAULT '',
  DTODate       TEXT COLLATE SQLSRV DEFAULT '',
  DTOTime       TEXT COLLATE SQLSRV DEFAULT '',
  DTOUser       TEXT COLLATE SQLSRV DEFAULT '',
  DTOMacID      TEXT COLLATE SQLSRV DEFAULT ''
);
CREATE INDEX IF NOT EXISTS IX_SysFiles ON SysFiles (CO, Branch, FileId);

-- Accounts a variant promotion applies to.
CREATE TABLE IF NOT EXISTS STKVarPromDeb (
  CO        TEXT COLLATE SQLSRV,
  Branch    TEXT COLLATE SQLSRV,
  VarPromNo INTEGER,
  Account   TEXT COLLATE SQLSRV,
  Name      TEXT COLLATE SQLSRV,
  DTODate   TEXT COLLATE SQLSRV,
  DTOTime   TEXT COLLATE SQLSRV,
  DTOUser   TEXT COLLATE SQLSRV,
  DTOMacID  TEXT COLLATE SQLSRV
);
CREATE INDEX IF NOT EXISTS IX_STKVarPromDeb ON STKVarPromDeb (CO, Branch, VarPromNo);
