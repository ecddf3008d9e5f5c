#include "bees/catalogue.h"

#include "core/data_modules.h"
#include "core/strings.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

bool TCataloguePublisher::GetSourceData() {
  rows_.assign(def_.reads.size(), db::ResultSet());
  for (size_t i = 0; i < def_.reads.size(); ++i) {
    const SourceRead& read = def_.reads[i];
    if (!ReadSource(read.sql(StoreDB().dialect()), read.read_error, read.not_found, rows_[i])) return false;
  }
  return true;
}

bool TCataloguePublisher::BuildPayload(const PublisherCode& code, Json& payload) {
  return def_.build(code, rows_, payload);
}

bool TCataloguePublisher::Serve(const PublisherCode& code, const BeesOperation& op) {
  if (def_.serve) return def_.serve(code, op);
  return TBeesPublisher::Serve(code, op);
}

std::string VendorItemId(const db::ResultSet& rows, size_t row) {
  std::string link = rows.Get(row, "LinkCode").AsString();
  return Trim(link).empty() ? rows.Get(row, "StockCode").AsString() : link;
}

std::string StoreRead(const db::Dialect& dialect, const std::string& columns, const std::string& table,
                      const SqlRow& filter, const std::string& tail, bool nolock) {
  std::string sql = "SELECT " + columns + " FROM " + table + (nolock ? dialect.NoLock() : "");
  AppendWhere(sql, filter);
  return sql + tail;
}

}  // namespace tarvo::bees
