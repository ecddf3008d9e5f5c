// Stock item download: head-office triggers whose type begins "STKMS".
//
// svexa_stkms_Process reads its keys from its trigger row (CO, Branch,
// StockCode; LinkCode for the split codes and the log lines) and returns true
// when the work is done. Two paths:
//
// - any type but exactly "STKMSD": every head-office STKMaster row of the item
//   is upserted into the store (an update keeps the key, the stock type, the
//   bin location, the branch costs, ItemID and four branch settings; Status
//   only follows head office when head office says "D"). The head-office
//   rows are read first (warehouses, item, kit lines, split codes, sizes);
//   then one unit of work on the store holds the item rows, the kit lines (their
//   delete included, copied once per item), the split codes, a zero
//   STKBalance row for every warehouse without one, the size rows and the
//   audit row, so a failed download leaves the store as it was. After that
//   batch a kit item's costs are recalculated (sckc_CalcKitCosts) and, when
//   BRANCH 134 is "Y", OTLSVR rows are written for the offline tills; a
//   failure of either fails the download (the recalculation's ErrorMessage
//   goes into ReturnMsg).
// - exactly "STKMSD": de-range. An item with stock on hand or transactions is
//   archived (Status "D" on every link code); one without is deleted with its
//   dependent rows, unless a kit line names it as a component while one of
//   its rows is active. Checks and writes take the trigger's company and the
//   login's stock branch, where the stock, its history and the kits of every
//   store drawing on it are kept; the barcodes, alternative codes,
//   alternative suppliers and associated items go under that branch and the
//   trigger's, where their downloads write them (the other store's rows under
//   its own branch stay). An item the stock branch no longer holds (another
//   store's de-range took it) still loses those rows of the trigger's branch,
//   without an audit row. The writes and the audit row are one unit of work.
//
// Failure texts go to the log and to the row's ReturnMsg. A statement
// error on the head-office item, kit lines or sizes, on the store item or on
// the on-hand sum is logged and raised again: the pass fails the row ("2")
// with the database's message and goes on. One on the warehouses or split
// codes fails the row with its text; one on the transaction count (logged)
// or on the active kit lines (System Error window) gives false. An outage is
// never caught here: the pass ends and the row stays open.
#pragma once

#include <cstddef>
#include <string>

#include "core/db/connection.h"
#include "core/globals.h"  // TTriggerRecord
#include "core/toolkit.h"  // Select

namespace tarvo {

bool svexa_stkms_Process(TTriggerRecord& row);

// Statements of the download in the given dialect for the trigger's
// company and branch, their values bound; the ...Statement forms give their
// text rendered (for the tests).
namespace stkms {
// The head-office read of the trigger's split codes: CO, Branch, StockCode
// and LinkCode of the trigger.
Select SplitCodesRead(const TTriggerRecord& trigger);
db::Statement ItemUpsert(const db::Dialect& dialect, const TTriggerRecord& trigger, const db::ResultSet& items,
                         size_t row);
db::Statement SplitCodeUpsert(const db::Dialect& dialect, const TTriggerRecord& trigger, const db::ResultSet& splits,
                              size_t row);
db::Statement BalanceUpsert(const db::Dialect& dialect, const TTriggerRecord& trigger, const std::string& stock_code,
                            const std::string& wh, const std::string& date, const std::string& time);
// Upsert of head-office STKMaster row `row` of items.
std::string ItemStatement(const db::Dialect& dialect, const TTriggerRecord& trigger, const db::ResultSet& items,
                          size_t row);
// Upsert of split code row `row` (keys from the trigger).
std::string SplitCodeStatement(const db::Dialect& dialect, const TTriggerRecord& trigger, const db::ResultSet& splits,
                               size_t row);
// Zero balance row of one warehouse, stamped with date and time.
std::string BalanceStatement(const db::Dialect& dialect, const TTriggerRecord& trigger, const std::string& stock_code,
                             const std::string& wh, const std::string& date, const std::string& time);
}  // namespace stkms

}  // namespace tarvo
