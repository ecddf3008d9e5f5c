// Creditor invoice from a group debtor document: crdinv_Create_ManualInvoice,
// the head-office handler of "GSMCRI".
//
// A sister company (the seller, Text1/Text2) has uploaded a manual debtor
// document (StockCode its type, Account and DocNo its keys) whose debtor is
// this company; Text3 is this company's creditor account for the seller. The
// handler books it in the store as one creditor manual invoice: a CRDDocHdr
// row ("CRDINT" for a trade creditor, else "CRDINN"; open, unposted, dated on
// the server date) and one CRDDocSplitGL row per debtor split, under a new
// transaction number (sld_GenerateDocNo: company, SHCRD, "CRD", "TXNO"), in
// one store transaction.
//
// The creditor must exist in CRDMaster (login company, SHCRD); then the
// source is read. Once only (CheckBooked, documents/group_accounts.h): this
// document booked already is a success without writing; the invoices of
// either type for the creditor account and DocNo in the store (login
// company, SHCRD) keep of their source its date, amount and reference. A failed number draw fails
// the row before anything is written. Every failure leaves its text in
// the row's ReturnMsg; read errors of the source also show the System
// Error window.
#pragma once

namespace tarvo {

struct TTriggerRecord;

bool crdinv_Create_ManualInvoice(TTriggerRecord& row);

}  // namespace tarvo
