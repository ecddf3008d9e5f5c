// Kit cost recalculation of one kit item in the store database.
//
// sckc_CalcKitCosts(StockCode, Update, result) reads the kit's STKMaster row
// (StockType "K") and its STKKitMaster lines under the login company and the
// shared stock branch (SessionContext.CO / SHSTK), prices every component
// from its own STKMaster row, adds the kit's extra costs and waste, and works
// out the kit's VAT code and custom VAT rate. With Update "Y" it writes the
// eight costs, the VAT code and the rate with one audit row (one
// transaction); a kit with a custom rate (code "C") then gets new exclusive
// prices, markups and gross profits on its STKPrice rows, one transaction per
// price with its audit row. Any other Update computes only.
//
// Result: true when everything asked for is done. The working values and
// results go into result, reset first (the caller's record: a local one, or
// the process-wide KitCostCalc); on false it holds ErrorCode "1" and, where
// there is one, ErrorMessage. Read errors also show
// the System Error window. Company parameter CO 1 (the standard VAT rate)
// must be a number; otherwise the call fails before anything is written.
// Rounding: RoundDecimals (halves to even), 2 decimals for waste, extra cost
// incl and prices, 5 for the costs.
#pragma once

#include <string>
#include "core/globals.h"

namespace tarvo {

// TKitCostCalc (the result record) lives in core/globals.h.

bool sckc_CalcKitCosts(const std::string& StockCode, const std::string& Update, TKitCostCalc& result);

// CO 1 as a number; false with a failure text when it is not one.
bool sckc_StandardVATRate(double& rate, std::string& error);

// One component's costs into LookupResults (Text[1] VATCode, Int[1] Units,
// Dbl[1..8] LastCostExcl, LastCostIncl, AvgCostExcl, AvgCostIncl, BuyCostExcl,
// BuyCostIncl, RebateLastExcl, RebateAvgExcl), cleared first; false after a
// read error.
bool gsm_GetBuyCost(const std::string& CO, const std::string& Branch, const std::string& StockCode,
                    const std::string& LinkCode);

// "ffNumber" text of value: 7 significant digits, 4 decimals, " " between
// thousands.
std::string sckc_FormatRate(double value);

}  // namespace tarvo
