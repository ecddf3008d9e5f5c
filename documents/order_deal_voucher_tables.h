// The copy definitions of the purchase orders, supplier deals, voucher types
// and voucher orders, run by the copy engine (core/copy/copy_engine.h):
//
// - svexa_pou_Upload_Order (store "PURORD") and svexa_po_Download_Order
//   (head-office "PURORD"): the order CO/Branch/Account/DocNo, its header and
//   lines with their claims, discounts, rule, prices and sizes, replaces the
//   other database's copy: when the other database holds the order, its
//   rows of the nine tables and its diary are deleted, and the source rows
//   inserted, all in one unit of work. The download also writes SubAccount
//   and marks its row "9" itself.
// - svexa_deal_Download (head-office "PURDL*"): the supplier deal
//   CO/Branch/Account/DocNo replaces the store's in one unit of work;
//   "PURDLC" only closes a copy the store holds (Status "C").
// - svexa_posvct_Process ("POSVCT"): the company's voucher types;
//   svexa_posvon_Process ("POSVON"): the vouchers of order Account/DocNo,
//   sent in parts of 200 with a progress line each, one unit of work.
//
// Each is registered with RegisterCopy (documents/orders_register.cpp).
#pragma once

#include <vector>

#include "core/copy/copy_engine.h"

namespace tarvo {

// Every definition, built once.
const std::vector<CopyDef>& OrderDealVoucherCopyDefs();

}  // namespace tarvo
