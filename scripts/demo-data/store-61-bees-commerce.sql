-- BEES commerce publishers in the demo: a credit line and a file
-- announcement. Without a platform address (SYS 199) both rows end with the
-- clear token-failure text.
INSERT INTO DEBMaster (CO, Branch, Account, Name, Status, BEESInd, TermFrom, TermFromValue, TermFromType,
                       CreditLimit, Balance, PayMthd)
VALUES ('@CO@', '@BRANCH@', 'CASH01', 'Corner Tavern', 'O', 'Y', 'I', 30, 'D', 5000, 1250.5, 'Cash');

INSERT INTO SysFiles (CO, Branch, FileId, FileName, FileTitle, FileType, FilePurpose, FileUrl, FileExpDate,
                      FileExpTime, Account, TranDate, CreditBalance)
VALUES ('@CO@', '@BRANCH@', 'F1', 'statement-CASH01.pdf', 'Monthly statement', 'PDF', 'STATEMENT',
        'https://files.example.com/statement-CASH01.pdf', '2099/12/31', '18:00:00', 'CASH01', '2026/01/31', '1250.50');

INSERT INTO SvrTrig (Status, CO, Branch, TxTp, Account, DocNo, CreateDate, CreateTime, CreateUser)
VALUES ('0', '@CO@', '@BRANCH@', 'BEECRD', 'CASH01', '', '2026/01/01', '08:01:00', 'DEB'),
       ('0', '@CO@', '@BRANCH@', 'BEEFLA', '', 'F1', '2026/01/01', '08:01:01', 'DEB');
