-- Group documents of the demo store: a manual invoice to the sister company
-- 02 and a return of goods to it, each with its upload trigger. Company 02
-- is debtor and creditor "02" here, of group "DEMO" (company parameter
-- CO 64); credit notes park into warehouse MAIN (BRANCH 2).
INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue)
VALUES ('@CO@', '', '', '', 64, 'Group code', 'DEMO'),
       ('@CO@', '@BRANCH@', '', '', 2, 'Voucher warehouse', 'MAIN');

INSERT INTO DEBMaster (CO, Branch, Account, Name, GroupCode, InterCompany, ICCompanyCode, ICBranchCode, ICCrdAccount)
VALUES ('@CO@', '@BRANCH@', '02', 'Sister Company 02', 'DEMO', 'Y', '02', '002', '@CO@');
INSERT INTO CRDMaster (CO, Branch, Account, Name, Trade, GroupCode)
VALUES ('@CO@', '@BRANCH@', '02', 'Sister Company 02', 'Y', 'DEMO');

INSERT INTO DEBDocHdr (CO, Branch, TxTp, DocNo, Account, TranDate, Reference, Details, VATIndicator, VATCode, VATRate,
  AmountExcl, AmountIncl, AmountVAT, Status, DTOUser, GLSplitNo)
VALUES ('@CO@', '@BRANCH@', 'DEBMIN', 'MD100', '02', '2026/01/02', 'Shared services', 'January', 'E', 'S', 15,
  200, 230, 30, 'O', 'CLERK', 1);
INSERT INTO DEBDocSplitGL (CO, Branch, TxTp, DocNo, Account, GLSplitNo, GLAccNo, GLAccDesc, VATAmount, AmountExcl,
  AmountIncl, VATCode)
VALUES ('@CO@', '@BRANCH@', 'DEBMIN', 'MD100', '02', 1, 4000, 'Services', 30, 200, 230, 'S');

INSERT INTO STKGRVHead (CO, Branch, Account, TxTp, GRVNo, DocNo, TaxIndicator, DocTax, DocTotalExcl, DocTotalIncl,
  GRVStatus)
VALUES ('@CO@', '@BRANCH@', '02', 'STKRTD', 7, 'RTN-7', 'I', 3, 20, 23, 'O');
INSERT INTO STKGRVDetl (CO, Branch, Account, TxTp, GRVNo, LineNo, StockCode, LinkCode, Description1, RecvQty,
  RecvPrice, RecvTax, RecvTaxCode, TaxRate)
VALUES ('@CO@', '@BRANCH@', '02', 'STKRTD', 7, 1, 'WIDGET', '01', 'Demo widget, blue', 2, 11.5, 3, 'S', 15);

INSERT INTO SvrTrig (Status, CO, Branch, TxTp, Account, DocNo, CreateDate, CreateTime, CreateUser)
VALUES ('0', '@CO@', '@BRANCH@', 'DEBMIN', '02', 'MD100', '2026/01/02', '09:00:00', 'CLERK'),
       ('0', '@CO@', '@BRANCH@', 'STKRTD', '02', '7', '2026/01/02', '09:00:01', 'CLERK');
