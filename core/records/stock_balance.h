// The new, empty STKBalance row of an item and warehouse, as the stock item
// download and ranging insert it when the warehouse holds none.
#pragma once

#include <string>

#include "core/toolkit.h"  // SqlRow

namespace tarvo {

// The 60 columns, in statement order: CO, Branch, StockCode, LinkCode (''),
// AP ('0'), Wh, every quantity '0', the last supplier, invoice and bins one
// blank, the stamp (date, time, SessionContext's UserCode and ComputerName),
// OnHand01 to OnHand31 and Damaged '0'.
SqlRow NewStockBalanceRow(const std::string& co, const std::string& branch, const std::string& stock_code,
                          const std::string& wh, const std::string& date, const std::string& time);

}  // namespace tarvo
