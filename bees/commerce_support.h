// What the commerce publishers (credits, combo accounts, files, promotions,
// deals, invoices) share beside the publisher frame.
//
// ReadStoreRows: one read of the store database that may come back empty. A
// statement error fails the row given: ReturnMsg = read_error + the database
// message, logged (level 2, the direction given), false. An outage (lost
// link, lock wait) goes up unchanged: the pass leaves the row open.
//
// Keys: a WHERE of column = quoted value pairs (SqlRow); AddIfGiven adds a
// pair only when the value is not blank after trimming.
//
// SourceRow reads one row of a result: Text (NULL as ""), Number (NULL as
// 0), Whole (truncated toward zero). A text that is no number raises
// db::ConversionError, which fails the row with its message.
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
// (a Kind with name and codes) that several publishers share the code of.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bees/json_fwd.h"
#include "bees/publisher.h"
#include "core/db/connection.h"
#include "core/toolkit.h"

namespace tarvo::bees {

bool ReadStoreRows(const std::string& sql, const std::string& read_error, db::ResultSet& rows, TTriggerRecord& row,
                   int direction = 1);

SqlRow& AddIfGiven(SqlRow& keys, std::string_view column, const std::string& value);

class SourceRow {
 public:
  SourceRow(const db::ResultSet& rows, size_t row) : rows_(rows), row_(row) {}
  std::string Text(const std::string& column) const { return rows_.Get(row_, column).AsString(); }
  double Number(const std::string& column) const { return rows_.Get(row_, column).AsFloat(); }
  int64_t Whole(const std::string& column) const { return rows_.Get(row_, column).AsInteger(); }
  // The platform's item id: the link code, or the stock code when it is empty.
  std::string VendorItemId(const std::string& stock_column = "StockCode",
                           const std::string& link_column = "LinkCode") const;

 private:
  const db::ResultSet& rows_;
  size_t row_;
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

// A JSON array of texts.
Json TextArray(std::initializer_list<std::string> texts);

}  // namespace tarvo::bees
