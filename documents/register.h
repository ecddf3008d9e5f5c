// Registration of the store uploads and group document handlers.
//
// RegisterDocumentHandlers registers every handler of this library under the
// routine name the dispatch tables use for it, each with its contract
// (core/triggers/handlers.h). Each family of handlers registers in its own
// routine, beside its handlers; this one calls them all. Call once at
// start-up.
#pragma once

namespace tarvo {

void RegisterDocumentHandlers();

// The families.
void RegisterStoreUploads();              // balances, statistics, costs, contract headers
void RegisterOrderDealVoucherHandlers();  // purchase orders, supplier deals, vouchers
void RegisterGroupDocumentHandlers();     // manual documents, returns, credit notes
void RegisterGoodsReceivedHandlers();     // sales documents and inter-company vouchers

}  // namespace tarvo
