// Inter-company goods-received voucher: stkgrv_Create_GRV, the head-office
// handler of "GSMGRV".
//
// A sister company (Text1, its store Text2) has uploaded a sales document
// (StockCode its type, Account this company in the seller's books, DocNo its
// number; Part of the road: documents/sales_upload.h). The handler books it
// in this store as a goods-received voucher ("STKGRV", kind "G") for a sale
// "POSASL", or as a return ("STKRTD", kind "R") for any other type, from the
// supplier Text3 (when not blank) or else Text1:
//   1. reads the source document at head office (DOCHeader, its DOCDetails,
//      which must exist, in RecID order, and its DOCSerials, all under the
//      header's CO and Branch);
//   2. once only (CheckBooked, documents/group_accounts.h): this document
//      booked already is a success without writing; the vouchers of the
//      login company, SHSTK, the voucher type, the supplier and DocNo in
//      STKGRVHead keep of their source its date, total and reference;
//   3. ranges every item that the store's STKMaster lacks (trigger CO and
//      Branch) to the trigger's CO and SHSTK (globalstock/ranging.h), each
//      committed on its own; a failed ranging fails the row after all were
//      tried, and what was ranged stays;
//   4. the supplier must be a creditor of the login company and SHCRD whose
//      GroupCode is CO 64 exactly (neither blank);
//   5. merges the lines per stock and link code (documents/grv_lines.h),
//      draws the voucher number (sld_GenerateDocNo: trigger CO and Branch,
//      "STK", the voucher type; "0" or a failed draw fails the row before
//      anything is written) and writes header, lines, serial numbers,
//      supplier document and log in one store transaction.
// Every failure leaves its text in the row's ReturnMsg. An outage of any
// read or of the ranging is raised (the row stays open).
#pragma once

namespace tarvo {

struct TTriggerRecord;

bool stkgrv_Create_GRV(TTriggerRecord& row);

}  // namespace tarvo
