// Redeemed voucher exchange, and the voucher row the voucher copies share.
//
// svexa_posvvu_Process (store pass, "POSVVU"): the voucher is named by the
// trigger's StockCode (voucher number) and Account, both trimmed, and DocNo
// (order number). The store's POSVouchers row goes to head office as one
// update-or-insert by that key (an existing voucher gets the ten redeemed
// columns, a missing one is inserted without BufferPeriod), and with it, in
// the SAME head-office unit of work, one "POSVVR" trigger row for every
// trading branch of the group not of category "H", the logged-in company and
// branch excepted. Status "9" on success; nothing is written on failure.
//
// svexa_posvvr_Process (head-office pass, "POSVVR"): the head-office row of
// the voucher goes into the store as one update-or-insert (all 52 columns
// when the store lacks it), one unit of work on the store.
//
// Both are safe to run again: the voucher is written by its key, and a
// branch that still has an open "POSVVR" row of the voucher gets no second.
// A DocNo that is no whole number in the range of OrderNo fails the row
// before anything is read. Failure texts go to the log and ReturnMsg; read
// errors of the voucher and of the branch list are statement errors of the
// row (an outage goes up: the row stays open).
#pragma once

#include <string>

namespace tarvo {

struct TTriggerRecord;

bool svexa_posvvu_Process(TTriggerRecord& row);
bool svexa_posvvr_Process(TTriggerRecord& row);

// The 52 columns of a voucher row as a copy column list ("[CO], ...,
// [Amount]:f, ..."), in statement order.
std::string VoucherColumnSpec();

}  // namespace tarvo
