-- Store tables the BEES commerce publishers read (credits, combo accounts,
-- files, promotions, deals, invoices). Same schema at head office and in the
-- store. On this engine the store procedure DEB_Get_BalanceDue (company,
-- branch, account, days) is a routine the program registers: TotalDUE is the
-- sum of Balance of the account's DOCHeader rows of that company and branch
-- dated before the server date minus the days.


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
