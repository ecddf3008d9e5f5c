-- Group documents addressed to the demo store: a manual debtor invoice that
-- head office raised for it (GSMMIN), and a manual invoice of the sister
-- company 02 to it, to be booked as a creditor invoice (GSMCRI).
INSERT INTO DEBDocHdr (CO, Branch, TxTp, DocNo, Account, TranDate, Reference, VATRate, AmountExcl, AmountIncl,
  AmountVAT, Status, DTOUser, DTOMacID)
VALUES ('@CO@', '@BRANCH@', 'GSMMIN', 'HQ-1', 'CASH01', '2026/01/02', 'Rebate claw-back', 15, 100, 115, 15, 'P',
  'HQUSER', 'HQPC'),
       ('02', '002', 'DEBMIN', 'SD55', '@CO@', '2025/12/30', 'Transport', 15, 50, 57.5, 7.5, 'O', 'CLERK02', 'PC02');
INSERT INTO DEBDocSplitGL (CO, Branch, TxTp, DocNo, Account, GLSplitNo, GLAccNo, GLAccDesc, VATAmount, AmountExcl,
  AmountIncl, VATCode)
VALUES ('@CO@', '@BRANCH@', 'GSMMIN', 'HQ-1', 'CASH01', 1, 4300, 'Rebates', 15, 100, 115, 'S'),
       ('02', '002', 'DEBMIN', 'SD55', '@CO@', 1, 4400, 'Transport', 7.5, 50, 57.5, 'S');

INSERT INTO SvrTrig (Status, CO, Branch, TxTp, StockCode, Account, DocNo, Text1, Text2, Text3, CreateDate, CreateTime,
  CreateUser)
VALUES ('0', '@CO@', '@BRANCH@', 'GSMMIN', '', 'CASH01', 'HQ-1', '', '', '', '2026/01/02', '08:30:00', 'HQUSER'),
       ('0', '@CO@', '@BRANCH@', 'GSMCRI', 'DEBMIN', '@CO@', 'SD55', '02', '002', '02', '2026/01/02', '08:30:01',
        'SYSTEM');
