// Combo percentage calculation of one combo promotion in the store database.
//
// scmb_CalcComboPerc(ComboNo, result) works on the combo of the login company
// and branch (SessionContext.CO / Branch, where the combo download keeps the
// store's combos), with the items and prices of the login's stock branch
// (StockBranch). It prices every STKComboDet line
// from the store's STKMaster (average costs) and STKPrice (the current price
// of price code BRANCH 6; a variant line takes the dearest item of the
// variant that has a price row), writes the unit and line values (first
// batch), then gives every line its share of the lines' total (PercOfTotal,
// on the exclusive totals) and its share of the header's combo price, and
// stores the cost and normal totals in the header (second batch). The
// header's own SellExcl/SellIncl are never changed.
//
// Result: true when both batches were committed (each one unit of work on the
// store). The combo number, the header's price and the failure text go into
// result, reset first (the caller's record: a local one, or the process-wide
// ComboPerc); on false its ErrorText holds the reason where there is one (read errors show the System Error
// window instead). A combo whose lines are all priced 0 fails before
// anything is written. Rounding: RoundDecimals to 2 decimals, halves to even.
#pragma once

#include <cstdint>
#include <string>
#include "core/globals.h"

namespace tarvo {

// TComboPerc (the result record) lives in core/globals.h.

bool scmb_CalcComboPerc(int64_t ComboNo, TComboPerc& result);

}  // namespace tarvo
