// The steps of stock ranging (globalstock/ranging.h), shared by its files.
//
// A step reads from head office, composes into the ItemWork of the item row
// in hand and runs nothing; each gets the ranging request (ranging.h) as its
// first argument, and a false result has set its ErrorText.
// CommitItem runs an item row's work: head office first, then (store) the
// store, each one unit of work; a failure leaves "SQL Error" + CR + the
// database's message in ErrorText.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/db/connection.h"
#include "core/globals.h"  // TRangeRequest
#include "core/toolkit.h"

namespace tarvo::ranging {

// The global row an item row is ranged from.
using GlobalRow = ResultRow;

// The statements of one item row for head office and for the store, and the
// stamp of the rows ranging composes itself.
class ItemWork {
 public:
  WorkPart hq, store;

  // The statement compose writes, in each database's dialect, into both.
  void Both(const std::function<void(std::string& out, const db::Dialect& dialect)>& compose);
  // GetServerDate(0), read once per item row.
  const std::string& ServerDate();

 private:
  std::string date_;
};

// A head-office read; a statement error sets ErrorText to text + CR + the
// database's message and gives false, an outage is raised.
bool ReadHeadOffice(TRangeRequest& r, const SqlFor& sql, db::ResultSet& rows, const std::string& text);

bool CommitItem(TRangeRequest& r, ItemWork& work, bool store);

// Details of the item row (ranging_details.cpp).
bool tvorg_AddPrice(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                    const std::string& branch);
bool tvorg_AddAltBarcodes(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                          const std::string& branch);
bool tvorg_RangeKitItems(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                         const std::string& branch);
bool tvorg_RangeSplitCodes(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                           const std::string& branch);
void tvorg_AddBalance(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                      const std::string& branch);

// Trigger and audit rows, de-range (ranging_records.cpp).
bool tvorg_WriteSvrTrig(TRangeRequest& r, ItemWork& work, const std::string& co, const std::string& branch,
                        const std::string& txtp, const std::string& stock_code, const std::string& link_code,
                        const std::string& description1, const std::string& price_code, const std::string& text1);
// The audit row of the request's FormCode, FieldName and AuditText.
bool tvorg_WriteAudit(TRangeRequest& r, ItemWork& work, const std::string& co, const std::string& branch);
bool tvorg_DeRangeItem(TRangeRequest& r, const std::string& stock_code, const std::string& link_code,
                       const std::string& stock_type);

}  // namespace tarvo::ranging
