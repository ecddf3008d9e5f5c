#include "tests/support/rows.h"

#include <gtest/gtest.h>

#include "core/triggers/trigger_record.h"

namespace tarvo::test {

std::string RowsText(db::Connection& connection, const std::string& sql, const std::string& row_end,
                     bool last_row_end, const std::string& null_text) {
  db::ResultSet rs = connection.Query(sql);
  std::string out;
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    if (r) out += row_end;
    for (size_t c = 0; c < rs.ColumnCount(); ++c) {
      if (c) out += "|";
      db::Field f = rs.Get(r, c);
      out += f.IsNull() ? null_text : f.AsString();
    }
  }
  if (last_row_end && rs.RowCount()) out += row_end;
  return out;
}

int64_t CountRows(db::Connection& connection, const std::string& table, const std::string& where) {
  return connection.Query("SELECT COUNT(*) AS n FROM " + table + (where.empty() ? "" : " WHERE " + where))
      .Get(0, "n")
      .AsInteger();
}

void SetRemoteTrigger(const std::string& txtp, const std::string& keys) {
  TTriggerRecord& t = RemoteTrigger;
  t = TTriggerRecord{};
  t.CO = "A";
  t.Branch = "01";
  t.TxTp = txtp;
  size_t i = 0;
  while (i < keys.size()) {
    size_t end = keys.find(';', i);
    std::string kv = keys.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? keys.size() : end + 1;
    size_t eq = kv.find('=');
    std::string k = kv.substr(0, eq), v = eq == std::string::npos ? "" : kv.substr(eq + 1);
    if (k == "CO") t.CO = v;
    else if (k == "Branch") t.Branch = v;
    else if (k == "StockCode") t.StockCode = v;
    else if (k == "LinkCode") t.LinkCode = v;
    else if (k == "Description1") t.Description1 = v;
    else if (k == "Account") t.Account = v;
    else if (k == "DocNo") t.DocNo = v;
    else if (k == "Text1") t.Text1 = v;
    else ADD_FAILURE() << "unknown trigger key " << k;
  }
}

}  // namespace tarvo::test
