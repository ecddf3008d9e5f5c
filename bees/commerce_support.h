// What the commerce publishers (credits, combo accounts, files, promotions,
// deals, invoices) share beside the publisher frame.
//
// ReadStoreRows: one read of the store database that may come back empty. A
// statement error fails the row given: ReturnMsg = read_error + the database
// message, logged (level 2, the direction given), false. An outage (lost
// link, lock wait) goes up unchanged: the pass leaves the row open.
//
// AddStoreTrigger: a new SvrTrig row of the store for one branch (AllBranches
// "N"), its columns set by fill, stamped as created now by the session's user
// on its machine (ComputerName), added to part. A row the record refuses
// fails row with failure + the record's answer (logged at level 2, the
// direction given) and gives false.
//
// StockItemOf: the ON conditions joining a line (line, an alias) to its item
// (item, an alias of STKMaster): the same company and columns, the item kept
// under the login company's stock branch (StockBranch), whatever branch the
// line names.
//
// LinesWithItems: the read of a document's lines (T0, the table given) with
// the platform's columns of their items (T1, STKMaster: FriendlyName,
// BriefDescription, ContainerID, PackageID), joined by company, stock and link
// code, the items' branch item_branch when given (else StockBranch); the
// caller adds its WHERE and order.
//
// SourceRow reads one row of a result with the toolkit's readers (ResultRow:
// Text, Whole, Float, Flag) and gives its platform item id. A text that is no
// number raises db::ConversionError, which fails the row with its message.
//
// PlatformDateTime: a stored date and time through ToISODateTimeUTC,
// ToISODateTimeLocal or, for a time the platform sent (stored in UTC),
// ToISODateTimeAsUTC (bees/dates.h). One that cannot be read fails the row
// given with "[" + TxTp + "] - Invalid date or time format in " + what + ": '" +
// date + "' '" + time + "'" (logged) and gives false; nothing is sent.
// PromotionPeriod: FromDate at 00:00:01 and ToDate at 23:59:59 of a
// promotion row that way.
//
// TKindPublisher: a publisher whose name and codes come from a definition
// (a Kind with name and codes) that several publishers share the code of;
// TPublisherOf<Publisher, kind> is Publisher made with the definition kind()
// gives.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bees/json_fwd.h"
#include "bees/publisher.h"
#include "core/db/connection.h"
#include "core/toolkit.h"

namespace tarvo {
class TSvrTrig;
}

namespace tarvo::bees {

bool ReadStoreRows(const SqlFor& sql, const std::string& read_error, db::ResultSet& rows, TTriggerRecord& row,
                   int direction = 1);

SqlRow StockItemOf(std::string_view item, std::string_view line,
                   std::initializer_list<std::string_view> columns = {"StockCode", "LinkCode"});
Select LinesWithItems(const std::string& lines_table, const std::string& item_branch = "");

bool AddStoreTrigger(const std::function<void(TSvrTrig&)>& fill, WorkPart& part, TTriggerRecord& row,
                     const std::string& failure, int direction = 1);

class SourceRow : public ResultRow {
 public:
  using ResultRow::ResultRow;
  // The platform's item id: the link code, or the stock code when it is empty.
  std::string VendorItemId(const std::string& stock_column = "StockCode",
                           const std::string& link_column = "LinkCode") const;
};

// Amounts are sent rounded to 2 decimals, halves to even.
double Amount(double value);

enum class DateForm { kUTC, kLocal, kStoredUTC };
// The form of an order's TranDate and TranTime: a downloaded order (one with
// a DocOriginRef) holds the platform's UTC time, any other local time.
DateForm OrderDateForm(const std::string& doc_origin_ref, DateForm local_form);
bool PlatformDateTime(DateForm form, std::string_view date, std::string_view time, const std::string& what,
                      std::string& text, TTriggerRecord& row);
bool PromotionPeriod(DateForm form, const SourceRow& source, const std::string& what, std::string& start,
                     std::string& end, TTriggerRecord& row);

template <typename Kind>
class TKindPublisher : public TBeesPublisher {
 public:
  explicit TKindPublisher(const Kind& kind) : zKind(kind) {}

 protected:
  std::string Name() const override { return zKind.name; }
  const std::vector<PublisherCode>& Codes() const override { return zKind.codes; }

  const Kind& zKind;
};

template <typename Publisher, auto kind>
class TPublisherOf : public Publisher {
 public:
  TPublisherOf() : Publisher(kind()) {}
};

// A JSON array of texts.
Json TextArray(std::initializer_list<std::string> texts);

}  // namespace tarvo::bees
