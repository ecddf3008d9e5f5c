// Stock ranging: makes an item of the global stock master (GSMMaster at head
// office) a stock item of one company and branch, refreshes it there, or
// takes it away from the branch.
//
// Entry. The caller fills the inputs of a ranging request (TRangeRequest,
// core/globals.h: its own, or the process-wide RangeRequest) and calls
// tvorg_UpdateRange(request), or hands the same inputs to RangeStockItem(),
// which does exactly that and gives back the result and the request's
// ErrorText; every step gets the request as its argument:
//   Mode       1 range, 2 range update, 3 de-range (any other: reads only, true)
//   CO, Branch the target company and branch (the goods-received voucher
//              passes the trigger's CO and the login's SHSTK)
//   StockCode  the global item
//   LinkCode   the link code to find and refresh the item by (normally empty)
// ErrorText, RecID, StockType and FormCode are reset on entry; on false
// ErrorText says why. The working values (RecID, StockType, Description1,
// PriceCode, WH, FormCode, FieldName, AuditText) are left as the last step set
// them.
//
// What a range does. The global item's base row (its StockCode with an empty
// LinkCode) is read first; a parent item (StockType "P") is ranged row by row,
// every GSMMaster row of its stock code in Units order; any other item as its
// base row. Each item row is either created at the target (not found in head
// office's STKMaster) or refreshed (found): STKMaster, the kit lines of a "K"
// row, the split codes of a SplitCodeItem "Y" row, the selling price of the
// price code (CO 33, else BRANCH 6) and the alternative barcodes (not for "P"
// rows), and the balance row of the warehouse (the target's SYSParameter 1).
// A refresh keeps the branch's costs, bin location and branch columns; a
// price, barcode, kit line or split code that exists only gets its
// descriptions and stamps, a balance row only AP '0'. Head office also gets
// the trigger rows (STKSPA for a created non-"P" row; STKABC per barcode in
// mode 1) and the audit rows (GSMRGA / GSMRGU, GSMSPA, GSMABC).
//
// Transactions. Everything an item row needs is read before anything is
// written. Each item row is then one unit of work at head office and, only
// when that committed, one in the store (the store holds the row inserted or
// updated by its keys). The units of work are ranging's own: a failed item
// leaves no statement behind. The rows of a parent item committed before a failure stay.
// A run that stopped between the two commits is healed by the next run: head
// office then finds the item and the refresh gives the store the whole row.
//
// De-range (mode 3, head office only): the item's STKMaster row at the
// target is marked Status "D" (stock on hand), "X" (no stock, but
// transactions) or deleted with its prices, balances, bins, kit lines, sizes,
// barcodes, alternative codes and suppliers (and its web-shop rows when the
// service row's app is an active "WC" one); then an STKMSD trigger and a
// GSMRGD audit row. Split codes stay.
//
// Failures (result false, ErrorText):
//   "GSM Master Record NOT FOUND"; "Parent Record NOT FOUND on GSMMASTER : " +
//   code; "[tvorg_UpdateRange] ERROR : Company/Branch Code is Blank : Stock
//   Code : " + code (mode 1); "ERROR : Branch Code is Blank" (mode 3); a read
//   error as the step's text + CR + the database message (never "not found");
//   a failed unit of work as "SQL Error" + CR + the database message (the
//   batch text is in the database's error file); a refused trigger or audit
//   row as the record's answer.
// Raised, not answered: an outage (db::DbError, IsOutage: lost link, lock
// wait) of any read, a failure of the warehouse lookup (LookupError) and of
// the on-hand sum of a de-range (db::DbError, ErrorText set first). The
// trigger pass leaves its row open on an outage and fails it with the message
// otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "core/globals.h"  // TRangeRequest

namespace tarvo {

// A ranging request's inputs, for RangeStockItem.
struct RangeInput {
  int64_t mode = 1;
  std::string co, branch, stock_code, link_code;
};

struct RangeResult {
  bool ok = false;
  std::string error_text;  // the request's ErrorText after the call
};

// Sets request's inputs from input, calls tvorg_UpdateRange and answers its
// result and ErrorText; the request keeps the working values. Raises what
// tvorg_UpdateRange raises. Without a request, a request of its own.
RangeResult RangeStockItem(const RangeInput& input, TRangeRequest& request);
RangeResult RangeStockItem(const RangeInput& input);

// Ranges as request asks (above).
bool tvorg_UpdateRange(TRangeRequest& request);

enum class FindResult { kFound, kNotFound, kError };

// Head office's STKMaster row of the four keys: found (request.RecID :=
// the first row's RecID), not found (nothing changed) or a read error
// (ErrorText "[tvorg_FindStockItem] SQL Error on Table: STKMaster :-" + CR +
// the message). An outage is raised.
FindResult tvorg_FindStockItem(TRangeRequest& request, const std::string& co, const std::string& branch,
                               const std::string& stock_code, const std::string& link_code);

}  // namespace tarvo
