// Inter-company credit note: stkrtd_Create_CRN, the head-office handler of
// "GSMCRN".
//
// A store of a sister company (Text1 the company, which is also its debtor
// account here; Text2 the store) has uploaded a return to supplier (StockCode
// its type, Account this company's code, DocNo its GRVNo). The handler parks
// a credit note for it in this store: one POSParkHeader row of type "ICOCRN"
// ("Inter-Company Return", the return's number as DocNo) and one
// POSParkDetails row per return line, in one store transaction, with this
// company's average costs from STKMaster (zero for an item it lacks) and the
// debtor details of the returning company (DEBMaster of the login company
// and SHDEB, a group account: GroupCode = CO 64, neither blank).
//
// Prices: the return line's RecvTax is the VAT of the whole line, so the unit
// VAT is RecvTax / RecvQty (RecvTax itself for a quantity of 0). Line totals
// are the quantity times the unit price; only the profit is rounded (2
// decimals, halves to even).
//
// Once only (CheckBooked, documents/group_accounts.h; one credit note per
// number): this return parked already is a success without writing; a
// credit note parked under (login company and branch, "ICOCRN", the number)
// keeps of its source the account, total and reference, and one that is not
// this return's refuses the row.
// Success sets Status "9" (written back with an empty text); every failure
// leaves its text in the row's ReturnMsg.
#pragma once

namespace tarvo {

struct TTriggerRecord;

bool stkrtd_Create_CRN(TTriggerRecord& row);

}  // namespace tarvo
