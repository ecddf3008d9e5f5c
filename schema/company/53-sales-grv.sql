-- Sales documents and inter-company vouchers: the look-ups by a document's
-- keys (the tables are in 20-triggers.sql and 52-group-documents.sql).
CREATE INDEX IF NOT EXISTS IX_DOCHeader_Source ON DOCHeader (CO, SourceBranch, Account, TxTp, DocNo);
CREATE INDEX IF NOT EXISTS IX_DOCDetails_Doc ON DOCDetails (CO, Branch, TxTp, DocNo, LineNo);
CREATE INDEX IF NOT EXISTS IX_DOCSerials_Doc ON DOCSerials (CO, Branch, TxTp, DocNo, LineNo);
CREATE INDEX IF NOT EXISTS IX_STKGRVHead_Source ON STKGRVHead (CO, Branch, TxTp, Account, DocNo);
