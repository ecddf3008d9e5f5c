/*
 * Turns query results into one text a test can compare, and fills the global trigger record from a
 * short text. RowsText hands its query to ServerRowsQuery on PostgreSQL alone; there a union goes
 * through UnionAsText, which copies the statement and casts its outer select items, so that
 * columns mixing numbers and texts agree in type. WordAt finds the keywords for both steps.
 */
#include "tests/support/rows.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/triggers/trigger_record.h"

namespace tarvo::test {

namespace {

// word must be in capitals, as only the character from sql is raised. A letter, digit or
// underscore on either side rules out a match: FROM is not found in FROM_DATE.
bool WordAt(const std::string& sql, size_t i, const char* word) {
  const size_t n = std::char_traits<char>::length(word);
  auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  if (i + n > sql.size() || (i > 0 && name_char(sql[i - 1])) || (i + n < sql.size() && name_char(sql[i + n])))
    return false;
  for (size_t k = 0; k < n; ++k)
    if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
  return true;
}

// A union of rows whose columns mix numbers and texts, as the embedded engine
// takes it, for the server: every top-level select item read as text.
std::string UnionAsText(const std::string& sql) {
  std::string out;
  int depth = 0;
  bool in_items = false;
  size_t item_start = 0;
  auto close_item = [&](size_t end) { out += "CAST(" + sql.substr(item_start, end - item_start) + " AS TEXT)"; };
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    // A literal is stepped over whole, so a comma, parenthesis or keyword inside it has no effect.
    // A doubled quote reads as two literals side by side, which copies the same text.
    if (c == '\'') {
      const size_t end = sql.find('\'', i + 1);
      const size_t stop = end == std::string::npos ? sql.size() : end + 1;
      if (!in_items) out.append(sql, i, stop - i);
      i = stop - 1;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (depth == 0 && !in_items && WordAt(sql, i, "SELECT")) {
      out += "SELECT ";
      i += 6;
      while (i < sql.size() && sql[i] == ' ') ++i;
      in_items = true;
      item_start = i;
      // Steps back so that the loop's ++i lands on the item's first character, which may itself
      // open a literal or a parenthesis.
      --i;
      continue;
    }
    // The comma in COALESCE(a, b) sits at depth 1 and does not split the item. SELECT 1, 'x' FROM
    // t becomes SELECT CAST(1 AS TEXT), CAST('x' AS TEXT) FROM t.
    if (depth == 0 && in_items &&
        (c == ',' || WordAt(sql, i, "FROM") || WordAt(sql, i, "UNION") || WordAt(sql, i, "ORDER"))) {
      size_t end = i;
      while (end > item_start && sql[end - 1] == ' ') --end;
      close_item(end);
      if (c == ',') {
        out += ", ";
        item_start = i + 1;
        while (item_start < sql.size() && sql[item_start] == ' ') ++item_start;
        i = item_start - 1;
        continue;
      }
      out += " ";
      in_items = false;
    }
    if (!in_items) out += c;
  }
  // A last select without FROM, as in SELECT 1 UNION SELECT 2, still has its item open here.
  if (in_items) close_item(sql.size());
  return out;
}

}  // namespace

std::string ServerRowsQuery(const std::string& sql) {
  bool union_of_rows = false;
  for (size_t i = 0; i < sql.size() && !union_of_rows; ++i) union_of_rows = WordAt(sql, i, "UNION");
  return union_of_rows ? UnionAsText(sql) : sql;
}

std::string RowsText(db::Connection& connection, const std::string& sql, const std::string& row_end, bool last_row_end,
                     const std::string& null_text) {
  db::ResultSet rs = connection.Query(connection.dialect().Name() == "PostgreSQL" ? ServerRowsQuery(sql) : sql);
  std::string out;
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    if (r) out += row_end;
    for (size_t c = 0; c < rs.ColumnCount(); ++c) {
      if (c) out += "|";
      db::Field f = rs.Get(r, c);
      out += f.IsNull() ? null_text : f.AsString();
    }
  }
  // An empty result stays an empty text even with last_row_end.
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
    // Each part is split at its first '=', so Text1=a=b gives a=b. A part without '=' sets its
    // field to the empty text, and a ';' at the end adds no part.
    size_t end = keys.find(';', i);
    std::string kv = keys.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? keys.size() : end + 1;
    size_t eq = kv.find('=');
    std::string k = kv.substr(0, eq), v = eq == std::string::npos ? "" : kv.substr(eq + 1);
    if (k == "CO")
      t.CO = v;
    else if (k == "Branch")
      t.Branch = v;
    else if (k == "StockCode")
      t.StockCode = v;
    else if (k == "LinkCode")
      t.LinkCode = v;
    else if (k == "Description1")
      t.Description1 = v;
    else if (k == "Account")
      t.Account = v;
    else if (k == "DocNo")
      t.DocNo = v;
    else if (k == "Text1")
      t.Text1 = v;
    else
      ADD_FAILURE() << "unknown trigger key " << k;
  }
}

// Both texts need a field in them already, since each addition begins with its separator.
void AddDayColumns(std::string& columns, std::string& expected, const std::string& value) {
  for (int day = 1; day <= 31; ++day) {
    columns += std::string(", OnHand") + (day < 10 ? "0" : "") + std::to_string(day);
    expected += "|" + value;
  }
}

}  // namespace tarvo::test
