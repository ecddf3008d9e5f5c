/*
 * Runs a catalogue definition against one trigger row. Serve first chooses the route: the
 * definition's own serve, the base class chain, or a local read, build and send that tolerates
 * rows left out. The chain and the local route share rows_, which GetSourceData fills in the order
 * of the reads and the build functions index by that order. The free functions turn result set
 * columns into the texts and arrays of the payloads.
 */
#include "bees/catalogue.h"

#include <algorithm>

#include "bees/json_text.h"
#include "core/data_modules.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

bool TCataloguePublisher::GetSourceData() {
  // One slot per read is made up front, so rows_[i] belongs to reads[i]; assign also drops the
  // rows of an earlier run.
  rows_.assign(def_.reads.size(), db::ResultSet());
  for (size_t i = 0; i < def_.reads.size(); ++i) {
    const SourceRead& read = def_.reads[i];
    if (!ReadSource(read.sql(Row()), read.read_error, read.not_found, rows_[i])) return false;
  }
  return true;
}

bool TCataloguePublisher::BuildPayload(const PublisherCode& code, Json& payload) {
  return def_.build(code, rows_, payload, Row());
}

bool TCataloguePublisher::Serve(const PublisherCode& code, const BeesOperation& op) {
  TTriggerRecord& row = Row();
  // The order of these tests is the precedence: a definition with serve set never reaches its
  // reads or build functions here.
  if (def_.serve) return def_.serve(code, op, row);
  if (!def_.build_leaving_out) return TBeesPublisher::Serve(code, op);
  if (!GetSourceData()) return false;
  Json payload;
  LeftOut left_out;
  if (!def_.build_leaving_out(code, rows_, payload, left_out, row)) return false;
  // With every row left out the payload is empty, so the send is skipped but the row still fails
  // below with "0 sent".
  const bool any = !payload.empty();
  if (any && !SendToPlatform(op, payload, code.texts, row)) return false;
  if (left_out.empty()) return true;
  std::string names, reasons;
  for (size_t i = 0; i < left_out.size(); ++i) {
    names += (i ? ", " : "") + left_out[i].name;
    reasons += (i ? "; " : "") + left_out[i].name + " - " + left_out[i].reason;
  }
  // ReturnMsg is copied before FailRow is given the new text, so the message of the successful
  // send is carried along at the end.
  const std::string sent = any ? " - " + row.ReturnMsg : "";
  return FailRow(row, code.texts.send_failure + IntToStr(static_cast<int64_t>(payload.size())) + " sent, " +
                          IntToStr(static_cast<int64_t>(left_out.size())) + " left out (" + names + "): " + reasons +
                          sent);
}

std::string VendorItemId(const db::ResultSet& rows, size_t row) {
  std::string link = TextOf(rows, row, "LinkCode");
  // Trim only decides whether the link is blank; the link itself is returned untrimmed.
  return Trim(link).empty() ? TextOf(rows, row, "StockCode") : link;
}

Json VendorItemIds(const db::ResultSet& rows) {
  Json list = Json::array();
  for (size_t i = 0; i < rows.RowCount(); ++i) list.push_back(VendorItemId(rows, i));
  return list;
}

Json ColumnTexts(const db::ResultSet& rows, const std::string& column) {
  Json list = Json::array();
  for (size_t i = 0; i < rows.RowCount(); ++i) list.push_back(TextOf(rows, i, column));
  return list;
}

std::vector<std::string> DistinctTexts(const db::ResultSet& rows, const std::string& column) {
  std::vector<std::string> values;
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    std::string value = TextOf(rows, i, column);
    // A linear search keeps the order first met: 02, 01, 02 gives 02, 01.
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(std::move(value));
  }
  return values;
}

}  // namespace tarvo::bees
