// The copy definitions of the global stock master downloads (company
// parameter CO 65 "G"), run by the copy engine (core/copy/copy_engine.h): the
// global selling price, the sixteen global sub-masters and the item posting
// groups of the trigger's company (which every company takes, whatever CO 65
// says).
//
// The global tables have no company or branch columns: a whole-table copy
// replaces the store's whole table, a keyed copy selects and deletes by
// StockCode (and LinkCode) alone. Every copy reads first and then writes all
// of its statements in one transaction on the store; a read error fails the
// row with the database's message, an empty source fails it (the pack size
// alone answers "9" unchanged) and leaves the store as it was. No copy writes
// offline-till rows.
//
// The global price replaces a store price only when the store has no row of
// the keys or its Excl is 0, with a GSMPRC audit row; any other store price
// stays and the row succeeds.
//
// Each definition carries its handler name and contract and is registered
// with RegisterCopy (globalstock/register.h).
#pragma once

#include <vector>

#include "core/copy/copy_engine.h"

namespace tarvo {

// Every definition, built once.
const std::vector<CopyDef>& GlobalStockCopyDefs();

}  // namespace tarvo
