// The copy definitions of the per-company master downloads, run by the copy
// engine (core/copy/copy_engine.h): whole-table stock sub-masters, keyed stock
// sub-masters, contract pricing, combo and variant promotions, creditor
// rebates, creditor masters and general-ledger masters. The combo download
// keeps the store's copy under the trigger's branch, the store's own, where
// the combo recalculation and the combo publisher read it.
//
// Each definition carries its handler name and contract and is registered
// with RegisterCopy (masters/register.h); the head-office dispatch table
// calls it by that name.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/copy/copy_engine.h"

namespace tarvo {

// Every definition, built once.
const std::vector<CopyDef>& MasterCopyDefs();

// Follow-up of the combo download (masters/combo_promo.cpp): recalculates the
// combo whose number is keys["DocNoInt"]; its outcome is not used.
void stkcx_AfterCommit(TTriggerRecord& row, const std::map<std::string, std::string>& keys);

}  // namespace tarvo
