// The store uploads that are table copies: stock balances (STKBAL replaces
// head office's balances of the branch, STKBLD upserts the balances of one
// change date), daily statistics of a period (STKDST) and daily costs
// (STKCOS: the item costs of STKMaster, then the daily cost rows of the
// current accounting period). Each is a copy definition of the copy engine,
// store to head office, run as one unit of work on head office: a failed
// upload leaves head office as it was.
#pragma once

#include <string>
#include <vector>

#include "core/copy/copy_engine.h"

namespace tarvo {

// The definitions, in registration order.
const std::vector<CopyDef>& StoreUploadDefs();

// The frame of every store upload's definition: its type, handler and
// contract, kind kStoreUpload, from the store to head office.
CopyDef StoreUploadFrame(std::string type, std::string handler, std::string contract);

}  // namespace tarvo
