/*
 * Checks a table-driven copy by whole rows: it works out from the definition, the trigger record
 * and the source rows what the target must hold, and compares that with what the copy wrote.
 * VarySourceRows first gives the source columns telling values; WholeRowCheck::Before then
 * disturbs and photographs the target, the caller runs the copy, and ExpectCopied reads both sides
 * again. NeighbourRows brackets the same run: Seed plants rows that differ from the wanted ones in
 * one key, and ExpectUntouched looks for them afterwards. These steps work on the connections of
 * DatabaseConnection and on LocalTrigger or RemoteTrigger, so the trigger record must be filled
 * before them and stay the same until the last check.
 */
#include "tests/support/whole_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <set>

#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/trigger_record.h"
#include "tests/support/sqlserver_shapes.h"

namespace tarvo::test {
namespace {

using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

// Drops square brackets wherever they stand, so that "[Branch]" in a definition and "Branch" from
// the table's catalogue compare equal.
std::string Bare(const std::string& name) {
  std::string out;
  for (char ch : name)
    if (ch != '[' && ch != ']') out += ch;
  return out;
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 can be.
std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// True when text names column as a word of its own (letter case ignored).
bool Names(const std::string& text, const std::string& column) {
  // Only the column loses its brackets; those in text count as word ends, so "[Code]" is found
  // too. The search goes on after a hit inside a longer word: for Code in "StockCode = 1 AND Code
  // = 2" the first hit fails on the "k" before it and the second one counts.
  const std::string t = Lower(text), c = Lower(Bare(column));
  auto word = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
  for (size_t i = t.find(c); i != std::string::npos; i = t.find(c, i + 1)) {
    const bool starts = i == 0 || !word(t[i - 1]);
    const bool ends = i + c.size() == t.size() || !word(t[i + c.size()]);
    if (starts && ends) return true;
  }
  return false;
}

// Gives a reference to the global record, not a copy, so each call sees the values of that moment.
const TTriggerRecord& Trigger(const CopyDef& def) {
  return def.kind == HandlerKind::kStoreUpload ? LocalTrigger : RemoteTrigger;
}

// The value of a trigger key a column takes ("=@Branch").
std::string KeyText(const CopyDef& def, const std::string& key) {
  // A key is looked up in a fixed order: the record's own fields, the two branch functions, the
  // keys the definition computes, and last the whole key with "Int" added. The first match wins,
  // so a computed key with the name of a record field is not reached.
  const TTriggerRecord& t = Trigger(def);
  const std::map<std::string, const std::string*> fields = {{"TxTp", &t.TxTp},
                                                            {"CO", &t.CO},
                                                            {"Branch", &t.Branch},
                                                            {"StockCode", &t.StockCode},
                                                            {"LinkCode", &t.LinkCode},
                                                            {"Description1", &t.Description1},
                                                            {"PriceCode", &t.PriceCode},
                                                            {"Account", &t.Account},
                                                            {"SubAccount", &t.SubAccount},
                                                            {"DocNo", &t.DocNo},
                                                            {"Text1", &t.Text1},
                                                            {"Text2", &t.Text2},
                                                            {"Text3", &t.Text3}};
  if (auto it = fields.find(key); it != fields.end()) return *it->second;
  if (key == "StockBranch") return StockBranch();
  if (key == "DebtorBranch") return DebtorBranch();
  for (const CopyKey& k : def.keys.computed)
    if (k.name == key) return k.value(t);
  // The whole key as a plain number: with whole_key "DocNo" and DocNo " 0042", the key "DocNoInt"
  // gives "42". Seed tests the same text with StrToIntDef before it asks for keys.
  if (key == def.keys.whole_key + "Int") return IntToStr(StrToInt(Trim(KeyText(def, def.keys.whole_key))));
  // A misspelt key fails the test here instead of passing as an empty value that might happen to
  // match.
  ADD_FAILURE() << def.handler << ": unknown key " << key;
  return {};
}

// Every text of the definition that may name a column: reads, deletes,
// keys, conditions, statements before the writes.
std::string NamedByDefinition(const CopyDef& def) {
  // The parts are joined with spaces so that the last word of one and the first of the next stay
  // separate words for Names. VarySourceRows leaves the columns named here alone, since a changed
  // key or condition column would make the read find other rows.
  std::string out;
  for (const CopyRead& r : def.sources.reads) out += r.where + " " + r.order_by + " " + r.columns + " ";
  if (def.target_check.read) out += def.target_check.read->where + " ";
  if (def.skip.when_found) out += def.skip.when_found->where + " ";
  for (const CopyDelete& d : def.writes.deletes) out += d.where + " ";
  for (const CopyInsert& i : def.writes.inserts) out += i.keys + " " + i.when + " ";
  return out;
}

// An empty delete_only or except_type means that there is no such type, hence the tests for empty
// before comparing. The types are compared exactly, without trimming.
bool Skipped(const CopyDef& def, const CopyInsert& ins) {
  const std::string& type = Trigger(def).TxTp;
  return (!def.sources.delete_only.empty() && type == def.sources.delete_only) ||
         (!ins.except_type.empty() && type == ins.except_type);
}

// Keeps the order of columns, so cell i of a row selected with this list belongs to columns[i];
// SameRow and SameKeys rely on that.
std::string Joined(const std::vector<CopyColumn>& columns) {
  std::string out;
  for (const CopyColumn& c : columns) out += (out.empty() ? "" : ", ") + c.target;
  return out;
}

// NULL and blank count as 0, and a text that does not start with a number gives NaN. NaN fails
// every comparison in Same, so such a text does not pass for a number.
double Number(const Cell& c) {
  if (!c || Trim(*c).empty()) return 0;
  try {
    return std::stod(*c);
  } catch (const std::exception&) {
    return std::nan("");
  }
}

// The value a write gives column c for source row r of rows.
Cell Expected(const CopyDef& def, const CopyColumn& c, const db::ResultSet& rows, size_t r) {
  // Constants and trigger keys do not depend on the source row; only the rest reads rows. A NULL
  // becomes the empty value of its reading: empty text, 0, or "0" for a flag.
  if (c.origin == CopyColumn::Origin::kConstant) return c.value;
  if (c.origin == CopyColumn::Origin::kTrigger) return KeyText(def, c.value);
  const db::Field f = rows.Get(r, c.source);
  switch (c.reading) {
    case Reading::kText:
      return f.IsNull() ? std::string() : f.AsString();
    case Reading::kInteger:
      return IntToStr(f.IsNull() ? 0 : f.AsInteger());
    case Reading::kFloat:
      return FloatToStr(f.IsNull() ? 0.0 : f.AsFloat());
    case Reading::kFlag:
      // A true flag is expected as -1, not 1, and Same compares flags as numbers, so a target
      // holding 1 for true is a mismatch.
      return std::string(!f.IsNull() && f.AsBoolean() ? "-1" : "0");
  }
  return {};
}

// Texts must match exactly, with NULL equal to empty text. Numbers may differ by a billionth of
// the wanted value, or by 1e-9 when that is below 1: for 2000000 the margin is 0.002. This lets
// "1.50" equal "1.5" and absorbs rounding between the engines.
bool Same(Reading reading, const Cell& want, const Cell& got) {
  if (reading == Reading::kText) return want.value_or("") == got.value_or("");
  const double a = Number(want), b = Number(got);
  return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a));
}

// Both rows must hold a cell for each of columns, in the same order. With only given, the columns
// it marks false are passed over.
bool SameRow(const std::vector<CopyColumn>& columns, const Row& want, const Row& got,
             const std::vector<bool>* only = nullptr) {
  for (size_t i = 0; i < columns.size(); ++i)
    if ((!only || (*only)[i]) && !Same(columns[i].reading, want[i], got[i])) return false;
  return true;
}

// For failure messages: it shows NULL apart from empty text, although Same takes the two as equal.
std::string Text(const Row& row) {
  std::string out;
  for (size_t i = 0; i < row.size(); ++i) out += (i ? "|" : "") + row[i].value_or("NULL");
  return out;
}

// NULL stays an empty cell here, so that callers decide themselves whether it equals empty text.
std::vector<Row> Rows(const db::ResultSet& rs) {
  std::vector<Row> out;
  for (size_t r = 0; r < rs.RowCount(); ++r) {
    Row row;
    for (size_t c = 0; c < rs.ColumnCount(); ++c) {
      const db::Field f = rs.Get(r, c);
      row.push_back(f.IsNull() ? Cell() : Cell(f.AsString()));
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Positions come in the order of the keys: keys C and A over columns A, B, C give 2, 0. A key that
// is not among the columns adds nothing, and a write without keys gives an empty list.
std::vector<size_t> KeyPositions(const CopyInsert& ins, const std::vector<CopyColumn>& columns) {
  std::vector<size_t> out;
  for (const CopyColumn& k : ParseColumns(ins.keys))
    for (size_t i = 0; i < columns.size(); ++i)
      if (SameText(Bare(columns[i].target), Bare(k.target))) out.push_back(i);
  return out;
}

// With no keys any two rows count as the same, so callers must test for an empty key list first,
// as ExpectCopied does.
bool SameKeys(const std::vector<CopyColumn>& columns, const std::vector<size_t>& keys, const Row& a, const Row& b) {
  for (size_t k : keys)
    if (!Same(columns[k].reading, a[k], b[k])) return false;
  return true;
}

// The columns a keyed write assigns to a row its keys find.
std::vector<bool> Assigned(const CopyInsert& ins, const std::vector<CopyColumn>& columns,
                           const std::vector<size_t>& keys) {
  // An empty update list means that the write sets all its columns. Otherwise only keys and listed
  // columns are marked: for Code, Name, Price with key Code and update Price the result is true,
  // false, true.
  std::vector<bool> out(columns.size(), ins.update.empty());
  for (size_t k : keys) out[k] = true;
  if (!ins.update.empty())
    for (const CopyColumn& u : ParseColumns(ins.update))
      for (size_t i = 0; i < columns.size(); ++i)
        if (SameText(Bare(columns[i].target), Bare(u.target))) out[i] = true;
  return out;
}

}  // namespace

namespace {

// The dialect's name is the one sign used to tell the server from the embedded engine, whose
// catalogue and row numbers are read differently.
bool OnServer(const db::Connection& connection) { return connection.dialect().Name() == "PostgreSQL"; }

// A number that tells the rows of a small table apart.
std::string RowNumber(const db::Connection& connection) {
  // PostgreSQL has no rowid, so the row's place is used: a ctid of "(0,5)" is split at the comma
  // to "5)" and stripped to 5. The page number before the comma is dropped, so rows are told apart
  // only while they share a page.
  return OnServer(connection) ? "translate(split_part(ctid::text, ',', 2), ')', '')::bigint" : "rowid";
}

// True when a declared type is a number's.
bool IsNumberType(const std::string& type) {
  // Looks for parts of names, so "bigint" and "decimal(10,2)" both match. The type must already be
  // in lower case, as DeclaredColumns gives it.
  for (const char* t : {"int", "num", "real", "floa", "doub", "dec"})
    if (type.find(t) != std::string::npos) return true;
  return false;
}

// A column as its table declares it: its name and its type in lower case.
struct DeclaredColumn {
  std::string name, type;
};

// The columns of table in their declared order.
std::vector<DeclaredColumn> DeclaredColumns(db::Connection& connection, const std::string& table) {
  // Both queries name their result columns name and type, so one loop reads either. PostgreSQL
  // folds unquoted names to lower case, hence Lower on the table; the column names come back
  // folded too, and callers compare them with SameText. An unknown table gives an empty list.
  const db::ResultSet rs = connection.Query(
      OnServer(connection) ? "SELECT column_name AS name, data_type AS type FROM information_schema.columns WHERE "
                             "table_name = " +
                                 QuotedStr(Lower(Bare(table))) + " ORDER BY ordinal_position"
                           : "PRAGMA table_info(" + QuotedStr(Bare(table)) + ")");
  std::vector<DeclaredColumn> out;
  for (size_t r = 0; r < rs.RowCount(); ++r)
    out.push_back({rs.Get(r, "name").AsString(), Lower(rs.Get(r, "type").AsString())});
  return out;
}

}  // namespace

std::vector<std::string> TableColumns(db::Connection& connection, const std::string& table) {
  std::vector<std::string> out;
  for (const DeclaredColumn& c : DeclaredColumns(connection, table)) out.push_back(c.name);
  return out;
}

namespace {

// The columns of table that it declares texts (lower-case names), but those
// handler reads as numbers by design: a column of these the definition reads
// as a number is varied and compared as the text it holds, so that a text
// read as a number shows.
std::set<std::string> DeclaredTexts(db::Connection& connection, const std::string& table, const std::string& handler) {
  // Collects first and removes afterwards, both in lower case, so an exception of ReadAsNumbers
  // wins over the declared type. "nvarchar(20)" is caught by its "char".
  std::set<std::string> out;
  for (const DeclaredColumn& c : DeclaredColumns(connection, table))
    if (c.type.find("char") != std::string::npos || c.type.find("text") != std::string::npos ||
        c.type.find("clob") != std::string::npos)
      out.insert(Lower(c.name));
  for (const std::string& n : ReadAsNumbers(handler, Bare(table))) out.erase(Lower(n));
  return out;
}

// The reading the comparer varies and checks c by: the definition's, or
// text where the table declares c a text and the definition a number.
Reading DeclaredReading(const CopyColumn& c, const std::set<std::string>& texts, const std::string& name) {
  // The name is passed apart from c because the same column is looked up by its source name in
  // VarySourceRows and by its target name in ExpectCopied. Flags and texts keep their reading.
  const bool number = c.reading == Reading::kInteger || c.reading == Reading::kFloat;
  return number && texts.count(Lower(Bare(name))) ? Reading::kText : c.reading;
}

}  // namespace

// Gives each column of each row a number of its own: seed 2, third column, row 5 gives 200000 +
// 300 + 5 = 200305. The numbers stay distinct while the table has fewer than 100 rows and 1000
// columns. An empty where changes the whole table, and keep must leave at least one column, since
// the UPDATE needs something to set.
void VaryRows(db::Connection& connection, const std::string& table, const std::string& where,
              const std::vector<std::string>& keep, int seed) {
  std::string sets;
  int position = 0;
  for (const std::string& name : TableColumns(connection, table)) {
    // Counted before the kept columns are passed over, so a column's number does not depend on
    // what keep holds.
    ++position;
    bool kept = SameText(name, "RecID");
    for (const std::string& k : keep) kept = kept || SameText(k, name);
    if (kept) continue;
    sets += (sets.empty() ? "" : ", ") +
            ("[" + name + "] = " + IntToStr(seed * 100000 + position * 100) + " + " + RowNumber(connection));
  }
  connection.ExecuteBatch("UPDATE " + table + " SET " + sets + (where.empty() ? "" : " WHERE " + where));
}

namespace {

// The CREATE text with each literal after a DEFAULT replaced: quoted texts by
// 'default', numbers by 7 (other values left).
std::string OddDefaults(const std::string& create) {
  // The lower-case copy has the same length, so a position found in it holds in create as well. As
  // an example, "Qty INT DEFAULT 0, Name TEXT DEFAULT 'x'" becomes "Qty INT DEFAULT 7, Name TEXT
  // DEFAULT 'default'".
  const std::string lower = Lower(create);
  auto word = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
  std::string out;
  size_t i = 0;
  while (i < create.size()) {
    if (create[i] == '\'' || create[i] == '"') {  // a literal or a quoted name, as it stands
      const char quote = create[i];
      size_t end = i + 1;
      // A doubled quote is part of the text, so it is stepped over as a pair: in 'it''s' the scan
      // ends at the last quote, not at the one after "it". Without this the rest of the statement
      // would be read with inside and outside swapped.
      while (end < create.size() && !(create[end] == quote && (end + 1 == create.size() || create[end + 1] != quote)))
        end += create[end] == quote ? 2 : 1;
      out += create.substr(i, end + 1 - i);
      i = end + 1;
      continue;
    }
    // The word tests on both sides keep names such as IsDefault or DefaultPrice from being taken
    // for the keyword. A column named [Default] passes them, but the bracket after it leaves an
    // empty value below, so it is copied unchanged.
    const bool keyword = lower.compare(i, 7, "default") == 0 && (i == 0 || !word(create[i - 1])) &&
                         (i + 7 == create.size() || !word(create[i + 7]));
    if (!keyword) {
      out += create[i++];
      continue;
    }
    size_t at = i + 7;
    while (at < create.size() && std::isspace(static_cast<unsigned char>(create[at]))) ++at;
    out += create.substr(i, at - i);
    if (at < create.size() && create[at] == '\'') {
      size_t end = at + 1;
      while (end < create.size() && !(create[end] == '\'' && (end + 1 == create.size() || create[end + 1] != '\'')))
        end += create[end] == '\'' ? 2 : 1;
      out += "'default'";
      i = end + 1;
      continue;
    }
    size_t end = at;
    while (end < create.size() && (word(create[end]) || create[end] == '.' || create[end] == '-' || create[end] == '+'))
      ++end;
    const std::string value = create.substr(at, end - at);
    // Only signs, digits and points make a number, so -1.5 becomes 7, while NULL or
    // CURRENT_TIMESTAMP stays. A default in parentheses gives an empty value here; scanning goes
    // on at the bracket.
    const bool number = !value.empty() && value.find_first_not_of("+-.0123456789") == std::string::npos;
    out += number ? "7" : value;
    i = end;
  }
  return out;
}

}  // namespace

// SQLite cannot alter the default of an existing column, so the table is built anew under a second
// name, filled, and renamed. Its rows keep their values; only rows inserted later, with columns
// left out, take the odd defaults that ExpectNoOddDefaults looks for.
void SetOddDefaults(db::Connection& connection, const std::string& table) {
  ASSERT_FALSE(OnServer(connection)) << "embedded databases only";
  const NotRecorded set_up;
  const std::string name = Bare(table), rebuilt = name + "_OddDefaults";
  const db::ResultSet create = connection.Query(
      "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = " + QuotedStr(name) + " COLLATE NOCASE");
  ASSERT_EQ(create.RowCount(), 1u) << table;
  const std::string sql = create.Get(0, 0).AsString();
  // The text from the first parenthesis on is the column list; what stands before it is replaced
  // by a CREATE TABLE with the new name.
  const size_t open = sql.find('(');
  ASSERT_NE(open, std::string::npos) << sql;
  // Read before the batch, because dropping the table drops its indexes and triggers as well.
  // Those without sql are the ones SQLite makes itself for PRIMARY KEY and UNIQUE, and the new
  // CREATE TABLE brings them back.
  const db::ResultSet others = connection.Query(
      "SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND sql IS NOT NULL AND tbl_name = " +
      QuotedStr(name) + " COLLATE NOCASE");
  // SELECT * fits because the new table has the same columns in the same order. The old table must
  // be gone before the rename can take its name.
  std::string batch = "CREATE TABLE [" + rebuilt + "] " + OddDefaults(sql.substr(open)) + ";INSERT INTO [" + rebuilt +
                      "] SELECT * FROM [" + name + "];DROP TABLE [" + name + "];ALTER TABLE [" + rebuilt +
                      "] RENAME TO [" + name + "];";
  // Added after the rename, since each of these statements names the table by its old name.
  for (size_t r = 0; r < others.RowCount(); ++r) batch += others.Get(r, 0).AsString() + ";";
  connection.ExecuteBatch(batch);
}

void ExpectNoOddDefaults(db::Connection& connection, const std::string& table, const std::vector<std::string>& left) {
  const db::ResultSet rs = connection.Query("SELECT * FROM " + table);
  // An empty table would pass the loop without a single check, so it counts as a failure.
  ASSERT_GT(rs.RowCount(), 0u) << table;
  for (size_t r = 0; r < rs.RowCount(); ++r)
    for (size_t c = 0; c < rs.ColumnCount(); ++c) {
      const std::string& name = rs.Columns()[c];
      // NULL cannot be one of the odd defaults, and columns in left may keep theirs. The others
      // are compared as text with 7 and 'default', so the copied data must not hold these values
      // itself.
      bool skip = SameText(name, "RecID") || rs.Get(r, c).IsNull();
      for (const std::string& l : left) skip = skip || SameText(l, name);
      const std::string value = skip ? "" : rs.Get(r, c).AsString();
      EXPECT_TRUE(skip || (value != "7" && value != "default")) << table << "." << name << " kept its default";
    }
}

void ExpectSameRow(db::Connection& source, const std::string& source_sql, db::Connection& target,
                   const std::string& target_sql, const std::vector<std::string>& left) {
  // Each query must give exactly one row, as only row 0 is compared. The target's columns lead:
  // one that the source result lacks, RecID and those in left are passed over.
  const db::ResultSet s = source.Query(source_sql), t = target.Query(target_sql);
  ASSERT_EQ(s.RowCount(), 1u) << source_sql;
  ASSERT_EQ(t.RowCount(), 1u) << target_sql;
  for (size_t c = 0; c < t.ColumnCount(); ++c) {
    const std::string& name = t.Columns()[c];
    bool skip = SameText(name, "RecID");
    for (const std::string& l : left) skip = skip || SameText(l, name);
    size_t at = 0;
    while (at < s.ColumnCount() && !SameText(s.Columns()[at], name)) ++at;
    if (skip || at == s.ColumnCount()) continue;
    const db::Field a = s.Get(0, at), b = t.Get(0, c);
    const Cell want = a.IsNull() ? Cell() : Cell(a.AsString()), got = b.IsNull() ? Cell() : Cell(b.AsString());
    // The tests for empty text matter because Number reads blank as 0: without them an empty text
    // that became "0" would count as equal.
    const bool numeric =
        !std::isnan(Number(want)) && !std::isnan(Number(got)) && want.value_or("") != "" && got.value_or("") != "";
    // Two numbers are compared by value and anything else as text. A NULL source is also met by
    // blanks or by a zero, since a copy writes the empty value of the column's kind for it.
    const bool same = numeric ? Same(Reading::kFloat, want, got)
                              : want.value_or("") == got.value_or("") || (!want && Trim(got.value_or("")).empty()) ||
                                    (!want && Number(got) == 0);
    EXPECT_TRUE(same) << "column " << name << ": " << want.value_or("NULL") << " became " << got.value_or("NULL");
  }
}

// Makes each copied column recognisable, so that a swapped, missing or wrongly read column shows
// in ExpectCopied. Columns named in named or in the definition keep their values. Run it before
// the copy, because ExpectCopied takes its wanted values from the source as it then stands.
void VarySourceRows(const CopyDef& def, const std::string& named) {
  db::Connection& source = DatabaseConnection(def.source);
  const std::string by_definition = NamedByDefinition(def);
  std::set<std::string> done;
  int position = 0;
  for (const CopyInsert& ins : def.writes.inserts) {
    const std::string& table = def.sources.reads.at(ins.read).table;
    const std::set<std::string> texts = DeclaredTexts(source, table, def.handler);
    std::string sets;
    for (const CopyColumn& c : ParseColumns(ins.columns)) {
      ++position;
      if (c.origin != CopyColumn::Origin::kRow || Names(named, c.source) || Names(by_definition, c.source)) continue;
      // Two writes may read the same table column; it is varied once, since a second UPDATE would
      // only replace the first value.
      if (!done.insert(Lower(table + "." + c.source)).second) continue;
      const std::string n = IntToStr(position);
      std::string value;
      const std::string rowid = RowNumber(source);
      // For row 3 and position 4 a text column Name gets "Name.3", an integer 4003 and a float
      // 4003.25. The letters show a text read as a number, and the fraction shows a float read as
      // an integer. A flag gets 1, so that it reads as true and differs from the value of NULL.
      switch (DeclaredReading(c, texts, c.source)) {
        case Reading::kText:
          value = QuotedStr(c.source + ".") + " || " + rowid;
          break;
        case Reading::kInteger:
          value.append(n).append(" * 1000 + ").append(rowid);
          break;
        case Reading::kFloat:
          value.append(n).append(" * 1000 + ").append(rowid).append(" + 0.25");
          break;
        case Reading::kFlag:
          value = "1";
          break;
      }
      sets += (sets.empty() ? "" : ", ") + ("[" + c.source + "] = " + value);
    }
    if (!sets.empty()) {
      std::string sql = "UPDATE " + table;
      sql.append(" SET ").append(sets);
      source.ExecuteBatch(sql);
    }
  }
}

// The longest type that begins txtp wins: with types "S" and "SB", "SB1" finds "SB". Of two equal
// types the first is kept. The pointer leads into defs, so it holds only while that vector lives
// unchanged; null means that no type fits.
const CopyDef* DefinitionOfType(const std::vector<CopyDef>& defs, const std::string& txtp) {
  const CopyDef* best = nullptr;
  const std::string type = Trim(txtp);
  for (const CopyDef& d : defs)
    if (type.rfind(d.type, 0) == 0 && (!best || d.type.size() > best->type.size())) best = &d;
  return best;
}

// The name must match in letter case too, and the first match counts. The result points into defs,
// or is null.
const CopyDef* DefinitionOf(const std::vector<CopyDef>& defs, const std::string& handler) {
  for (const CopyDef& d : defs)
    if (d.handler == handler) return &d;
  return nullptr;
}

namespace {

// Expects each column of columns that table declares a number to hold
// numbers only (an integer one whole numbers): a column read with the wrong
// kind writes a text or a fraction there. Embedded databases only.
void ExpectNumbersWhereDeclared(db::Connection& target, const std::string& table,
                                const std::vector<CopyColumn>& columns) {
  // SQLite stores a text in a column declared a number when it cannot convert it, so the copy
  // itself would not fail; typeof tells what was really stored. PostgreSQL refuses such a value on
  // writing.
  if (OnServer(target)) return;
  const std::vector<DeclaredColumn> declared = DeclaredColumns(target, table);
  for (const CopyColumn& c : columns) {
    std::string type;
    for (const DeclaredColumn& d : declared)
      if (SameText(d.name, Bare(c.target))) type = d.type;
    // SQLite turns a whole 2.0 into an integer in such a column, so a value still stored as real
    // there has a fraction and is reported.
    const bool integer = type.find("int") != std::string::npos;
    if (!IsNumberType(type)) continue;
    const std::string allowed = integer ? "('integer', 'null')" : "('integer', 'real', 'null')";
    std::string sql = "SELECT COUNT(*) FROM " + table;
    sql.append(" WHERE typeof([").append(Bare(c.target)).append("]) NOT IN ").append(allowed);
    const db::ResultSet odd = target.Query(sql);
    EXPECT_EQ(odd.Get(0, 0).AsInteger(), 0)
        << "column " << c.target << " of " << table << " (" << type << ") holds values of another kind";
  }
}

}  // namespace

namespace {

// Gives every column an update or upsert of ins assigns, keys aside, in each
// target row the keys of a source row find a value of its own that the
// source row does not hold, so that a column the write leaves shows.
void VaryUpdatedRows(const CopyDef& def, const CopyInsert& ins, const std::vector<CopyColumn>& columns) {
  if (Skipped(def, ins)) return;
  db::Connection& source = DatabaseConnection(def.source);
  db::Connection& target = DatabaseConnection(def.target);
  // The same SQL builder and trigger record as in ExpectCopied, so that the rows disturbed here
  // are the ones checked later.
  const db::ResultSet rows =
      source.Query(CopyReadSQL(def, def.sources.reads.at(ins.read), source.dialect(), Trigger(def)));
  const std::vector<size_t> keys = KeyPositions(ins, columns);
  const std::vector<bool> assigned = Assigned(ins, columns, keys);
  const std::set<size_t> is_key(keys.begin(), keys.end());
  const std::vector<DeclaredColumn> declared = DeclaredColumns(target, ins.table);
  auto number = [&declared](const std::string& name) {
    for (const DeclaredColumn& d : declared)
      if (SameText(d.name, name)) return IsNumberType(d.type);
    return false;
  };
  for (size_t r = 0; r < rows.RowCount() && !(ins.first_row_only && r > 0); ++r) {
    std::string sets, where;
    for (size_t i = 0; i < columns.size(); ++i) {
      const CopyColumn& c = columns[i];
      const std::string name = Bare(c.target);
      // Key columns build the WHERE with the values the copy would write, and are not changed
      // themselves; otherwise the write would no longer find the row.
      if (is_key.count(i)) {
        where +=
            (where.empty() ? "" : " AND ") + ("[" + name + "] = " + QuotedStr(Expected(def, c, rows, r).value_or("")));
        continue;
      }
      if (!assigned[i] || c.origin != CopyColumn::Origin::kRow) continue;
      // Column 3 of row 2 gets 703002 if the target declares it a number and "before.Name.2" if
      // not. A flag gets 0, against the 1 of VarySourceRows. The target's declared type decides,
      // since the value must fit there.
      const std::string value = c.reading == Reading::kFlag ? "0"
                                : number(name)
                                    ? IntToStr(700000 + static_cast<int64_t>(i) * 1000 + static_cast<int64_t>(r))
                                    : QuotedStr("before." + name + "." + IntToStr(static_cast<int64_t>(r)));
      sets.append(sets.empty() ? "" : ", ").append("[").append(name).append("] = ").append(value);
    }
    // Without a WHERE the UPDATE would change the whole table, so a write with no keys among its
    // columns is left out.
    if (sets.empty() || where.empty()) continue;
    std::string sql = "UPDATE " + ins.table;
    sql.append(" SET ").append(sets).append(" WHERE ").append(where);
    target.ExecuteBatch(sql);
  }
}

}  // namespace

// Call it after the target rows are in place and right before the copy. Clearing first lets one
// check serve several runs.
void WholeRowCheck::Before() {
  before_.clear();
  db::Connection& target = DatabaseConnection(def_.target);
  for (const CopyInsert& ins : def_.writes.inserts) {
    Snapshot s;
    if (!ins.keys.empty()) {
      const std::vector<CopyColumn> columns = ParseColumns(ins.columns);
      // Must come before the query below, so that the snapshot holds the disturbed values; columns
      // that the write does not assign are expected to keep exactly these.
      if (ins.write == CopyWrite::kUpsert || ins.write == CopyWrite::kUpdate) VaryUpdatedRows(def_, ins, columns);
      // The condition is evaluated on the old target rows and travels as an extra last column.
      // CASE turns a condition that is NULL into 0, meaning not replaceable.
      const std::string when = ins.when.empty() ? "1" : "CASE WHEN " + ins.when + " THEN 1 ELSE 0 END";
      db::ResultSet rs = target.Query("SELECT " + Joined(columns) + ", " + when + " AS copy_when FROM " + ins.table);
      s.rows = Rows(rs);
      for (Row& row : s.rows) {
        // Takes the extra column off again, so that the row has one cell for each of columns and
        // its index matches replaceable.
        s.replaceable.push_back(row.back().value_or("0") == "1");
        row.pop_back();
      }
    }
    // Pushed for writes without keys as well, empty then, because ExpectCopied finds the snapshot
    // of a write by the write's index.
    before_.push_back(std::move(s));
  }
}

// Checks the definition against the tables first, then the rows. Call Before ahead of the copy:
// without its snapshots a keyed write is judged as if the target had held no rows. The failures do
// not stop the loop, so one run reports all writes.
void WholeRowCheck::ExpectCopied() const {
  db::Connection& source = DatabaseConnection(def_.source);
  db::Connection& target = DatabaseConnection(def_.target);
  for (size_t w = 0; w < def_.writes.inserts.size(); ++w) {
    const CopyInsert& ins = def_.writes.inserts[w];
    if (Skipped(def_, ins)) continue;
    SCOPED_TRACE(def_.handler + " into " + ins.table);
    std::vector<CopyColumn> columns = ParseColumns(ins.columns);
    const std::set<std::string> texts = DeclaredTexts(target, ins.table, def_.handler);

    // Every column of the table is written, or one its write is known to leave
    // (an update writes its columns only).
    const std::vector<std::string>& left = LeftOutColumns(def_.handler, Bare(ins.table));
    // Catches a column that the table has but the definition forgot. Leaving one out on purpose
    // takes an entry in LeftOutColumns.
    for (const std::string& name : TableColumns(target, ins.table)) {
      bool written = SameText(name, "RecID") || ins.write == CopyWrite::kUpdate;
      for (const CopyColumn& c : columns) written = written || SameText(Bare(c.target), name);
      for (const std::string& l : left) written = written || SameText(l, name);
      EXPECT_TRUE(written) << "column " << name << " of " << ins.table << " is not written";
    }

    // A read that names its columns has each of them written.
    const CopyRead& read = def_.sources.reads.at(ins.read);
    // An empty column list names nothing to hold the write to, so only reads that list their
    // columns are checked.
    if (!read.columns.empty())
      for (const CopyColumn& r : ParseColumns(read.columns)) {
        bool written = false;
        for (const CopyColumn& c : columns) written = written || SameText(Bare(c.target), Bare(r.target));
        for (const std::string& l : left) written = written || SameText(l, Bare(r.target));
        EXPECT_TRUE(written) << "column " << r.target << " read from " << read.table << " is not written";
      }

    // An update of a row the keys find sets every column the write lists,
    // keys aside, unless its handler keeps it.
    if (!ins.update.empty()) {
      // A column that is inserted but missing from the update list would be right for new rows and
      // stale for old ones. KeptByUpdate lists those meant to stay.
      const std::vector<CopyColumn> updated = ParseColumns(ins.update), keyed = ParseColumns(ins.keys);
      const std::vector<std::string>& kept = KeptByUpdate(def_.handler, Bare(ins.table));
      for (const CopyColumn& c : columns) {
        bool set = false;
        for (const CopyColumn& u : updated) set = set || SameText(Bare(u.target), Bare(c.target));
        for (const CopyColumn& k : keyed) set = set || SameText(Bare(k.target), Bare(c.target));
        for (const std::string& k : kept) set = set || SameText(k, Bare(c.target));
        EXPECT_TRUE(set) << "column " << c.target << " of " << ins.table << " is not updated";
      }
    }

    // Changed before the wanted values are built, so that both sides use the declared kind: a text
    // column holding "007" is expected as "007", and a copy that read it as a number and wrote 7
    // fails.
    for (CopyColumn& c : columns) c.reading = DeclaredReading(c, texts, c.target);
    const db::ResultSet rows = source.Query(CopyReadSQL(def_, read, source.dialect(), Trigger(def_)));
    std::vector<Row> want;
    for (size_t r = 0; r < rows.RowCount() && !(ins.first_row_only && r > 0); ++r) {
      Row row;
      for (const CopyColumn& c : columns) row.push_back(Expected(def_, c, rows, r));
      want.push_back(std::move(row));
    }
    ExpectNumbersWhereDeclared(target, ins.table, columns);
    const std::vector<Row> got = Rows(target.Query("SELECT " + Joined(columns) + " FROM " + ins.table));
    const std::vector<size_t> keys = KeyPositions(ins, columns);
    const std::vector<bool> assigned = Assigned(ins, columns, keys);
    // Each target row can answer for one source row only, so two equal source rows need two equal
    // target rows.
    std::vector<bool> used(got.size(), false);
    for (const Row& source_row : want) {
      Row expect = source_row;
      std::vector<bool> compared(columns.size(), true);
      bool expect_row = true;
      if (!keys.empty() && w < before_.size()) {
        // Looks up the row that the keys found before the copy; what is expected now depends on
        // whether there was one and on the kind of write.
        const Snapshot& s = before_[w];
        size_t b = 0;
        while (b < s.rows.size() && !SameKeys(columns, keys, s.rows[b], source_row)) ++b;
        const bool found = b < s.rows.size();
        // An update adds no rows, so a source row without a partner in the target is not looked
        // for.
        if (ins.write == CopyWrite::kUpdate && !found) expect_row = false;
        // A row that was there already stays when the write only inserts missing ones, or when its
        // condition did not hold: the old row is expected instead of the source's.
        if (found &&
            (ins.write == CopyWrite::kInsertMissing || (ins.write == CopyWrite::kReplaceWhen && !s.replaceable[b])))
          expect = s.rows[b];  // kept as it was
        // An update or upsert mixes both: assigned columns come from the source row, the others
        // from the snapshot.
        if (found && (ins.write == CopyWrite::kUpsert || ins.write == CopyWrite::kUpdate))
          for (size_t i = 0; i < columns.size(); ++i)
            if (!assigned[i]) expect[i] = s.rows[b][i];
      }
      if (!expect_row) continue;
      // Takes the first free row that matches in full. Target rows that no source row claims raise
      // no failure here.
      size_t g = 0;
      while (g < got.size() && (used[g] || !SameRow(columns, expect, got[g], &compared))) ++g;
      if (g < got.size()) {
        used[g] = true;
        continue;
      }
      std::string held;
      for (const Row& row : got) held += "\n  " + Text(row);
      ADD_FAILURE() << "no row of " << ins.table << " is\n  " << Text(expect) << "\nover " << Joined(columns)
                    << "\nit holds:" << held;
    }
  }
}

namespace {

// True when a value held by the target reads as what a key compares with.
bool SameKeyValue(const Cell& held, const std::string& key) {
  // Matches without regard to outer blanks and letter case, or by number, so 5 equals "5.00". A
  // blank key is kept out of the number test, because Number would make it 0 and match a held 0.
  if (SameText(Trim(held.value_or("")), Trim(key))) return true;
  const double a = Number(held), b = Number(Cell(key));
  return !Trim(key).empty() && !std::isnan(a) && !std::isnan(b) && a == b;
}

// The table an UPDATE or DELETE statement template writes ("" none).
std::string StatementTable(const std::string& statement) {
  // The statement must begin with the verb, without leading blanks; the offsets 7 and 12 are the
  // lengths of the two openings. "UPDATE [Stock] SET ..." gives "Stock", and a statement that ends
  // with the table gives the rest of it.
  const std::string lower = Lower(statement);
  size_t at = std::string::npos;
  if (lower.rfind("update ", 0) == 0) at = 7;
  if (lower.rfind("delete from ", 0) == 0) at = 12;
  if (at == std::string::npos) return {};
  const size_t end = statement.find(' ', at);
  return Bare(statement.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

// The tables def deletes from, updates or writes by key, as the first
// statement spells them.
std::vector<std::string> KeyedTables(const CopyDef& def) {
  // Names are compared without letter case, so that a table used by several steps is seeded once
  // for each definition. Writes without keys are left out, having no key that could find a wrong
  // row.
  std::vector<std::string> out;
  auto add = [&out](const std::string& table) {
    if (table.empty()) return;
    for (const std::string& t : out)
      if (SameText(t, table)) return;
    out.push_back(table);
  };
  for (const CopyDelete& d : def.writes.deletes) add(Bare(d.table));
  for (const CopyInsert& i : def.writes.inserts)
    if (!i.keys.empty()) add(Bare(i.table));
  for (const std::string& s : def.writes.before_insert) add(StatementTable(s));
  for (const std::string& s : def.close.statements) add(StatementTable(s));
  return out;
}

// Equality does not match NULL in SQL, so the values must be real ones; SeedKeys keeps NULL
// columns out of its lists for this reason.
std::string WhereEqual(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  for (const auto& [column, value] : values)
    out += (out.empty() ? "" : " AND ") + ("[" + column + "] = " + QuotedStr(value));
  return out;
}

}  // namespace

// Keeps a pointer to def, which must outlive this object. Tables and key values then come from the
// definition and the trigger record.
NeighbourRows::NeighbourRows(const CopyDef& def) : def_(&def), target_(def.target), handler_(def.handler) {}

// For a handler without a definition: the caller names the tables and gives the values that the
// trigger keys stand for.
NeighbourRows::NeighbourRows(Database target, std::string handler, std::vector<std::string> tables,
                             std::map<std::string, std::string> keys)
    : target_(target), handler_(std::move(handler)), tables_(std::move(tables)), keys_(std::move(keys)) {}

// Run it before the copy, with the trigger record filled. It follows the chain of finish.next, and
// the neighbour keys of each definition in the chain are looked up under the first one's handler
// name.
void NeighbourRows::Seed() {
  seeded_.clear();
  for (const std::string& table : tables_) SeedTable(nullptr, table);
  for (const CopyDef* def = def_; def; def = def->finish.next.get()) {
    // A definition whose whole key is not a number, or is 0, gets no neighbours; the loop still
    // goes on to the next in the chain.
    if (!def->keys.whole_key.empty() && !StrToIntDef(Trim(KeyText(*def, def->keys.whole_key)), 0)) continue;
    for (const std::string& table : KeyedTables(*def)) SeedTable(def, table);
  }
}

void NeighbourRows::SeedTable(const CopyDef* def, const std::string& table) {
  SCOPED_TRACE(handler_ + ": neighbours in " + table);
  const char* spec = NeighbourKeys(handler_, table);
  // A table that a definition newly writes by key fails here until NeighbourKeys lists it, so it
  // cannot go unchecked unnoticed.
  ASSERT_NE(spec, nullptr) << "no neighbour keys of " << table << " for " << handler_;
  const std::string text = spec;
  for (size_t at = 0; at < text.size();) {  // key lists apart by ';'
    // The last list has no ';' after it, so find gives npos and min cuts it to the length; at then
    // passes the end and the loop stops.
    const size_t end = std::min(text.find(';', at), text.size());
    SeedKeys(def, table, ParseColumns(text.substr(at, end - at)));
    at = end + 1;
  }
}

// Plants one row for each key, equal to the wanted row in all other keys and different in that
// one. A statement that forgets a key in its WHERE then hits the row planted for that key.
void NeighbourRows::SeedKeys(const CopyDef* def, const std::string& table, const std::vector<CopyColumn>& keys) {
  db::Connection& target = DatabaseConnection(target_);
  const std::vector<DeclaredColumn> declared = DeclaredColumns(target, table);
  const std::vector<Row> held = Rows(target.Query("SELECT * FROM " + table));
  // Gives declared.size() for an unknown column, which the assertion below turns into a failure.
  auto position = [&declared](const std::string& name) {
    size_t at = 0;
    while (at < declared.size() && !SameText(declared[at].name, name)) ++at;
    return at;
  };

  // What the keys find: the trigger's keys, and a row key as the first row
  // a write into the table reads holds it (else the first target row of the
  // trigger's keys).
  std::map<size_t, std::string> want;
  bool row_keys = false;
  for (const CopyColumn& k : keys) {
    ASSERT_LT(position(k.source), declared.size()) << "no column " << k.source;
    if (k.origin == CopyColumn::Origin::kTrigger)
      want[position(k.source)] = def ? KeyText(*def, k.value) : keys_.at(k.value);
    else
      row_keys = true;
  }
  // Tests only the keys known so far: the trigger's at first, and the row keys as well once they
  // are filled in below.
  auto finds = [&](const Row& row) {
    for (const auto& [at, value] : want)
      if (!SameKeyValue(row.at(at), value)) return false;
    return true;
  };
  // The source is asked first, since the target may not hold the row yet; the target serves tables
  // that no write fills or whose read gives nothing. Cells are put in the target's column order,
  // so that positions in want fit both.
  if (row_keys) {
    std::optional<Row> from;
    for (const CopyInsert& ins : def ? def->writes.inserts : std::vector<CopyInsert>()) {
      if (from || !SameText(Bare(ins.table), table)) continue;
      db::Connection& source = DatabaseConnection(def->source);
      const db::ResultSet rs =
          source.Query(CopyReadSQL(*def, def->sources.reads.at(ins.read), source.dialect(), Trigger(*def)));
      if (rs.RowCount() == 0) continue;
      Row row(declared.size());
      for (size_t c = 0; c < declared.size(); ++c)
        for (size_t s = 0; s < rs.ColumnCount(); ++s)
          if (SameText(rs.Columns()[s], declared[c].name) && !rs.Get(0, s).IsNull()) row[c] = rs.Get(0, s).AsString();
      from = row;
    }
    for (const Row& row : held)
      if (!from && finds(row)) from = row;
    if (!from) return;  // nothing the keys find
    for (const CopyColumn& k : keys)
      if (k.origin == CopyColumn::Origin::kRow) want[position(k.source)] = from->at(position(k.source)).value_or("");
  }

  // The columns a replace-when condition reads keep what the found row holds.
  std::optional<Row> found;
  // Searched again with the row keys now in want, so this is the row that the whole key list
  // finds.
  for (const Row& row : held)
    if (!found && finds(row)) found = row;
  std::string when;
  if (def)
    for (const CopyInsert& ins : def->writes.inserts)
      if (SameText(Bare(ins.table), table)) when += ins.when + " ";

  // Columns that are not keys get plain numbers, 910004 for position 4. Those that a replace
  // condition reads copy the found row, so that the neighbour meets the condition whenever that
  // row does and only its key keeps it from being replaced.
  std::vector<std::pair<std::string, Cell>> base;
  for (size_t c = 0; c < declared.size(); ++c) {
    const std::string& name = declared[c].name;
    if (SameText(name, "RecID")) continue;
    Cell value = IntToStr(910000 + static_cast<int64_t>(c));
    if (auto it = want.find(c); it != want.end())
      value = it->second;
    else if (Names(when, name) && found)
      value = found->at(c);
    base.emplace_back(name, value);
  }
  for (const auto& [at, value] : want) {
    Seeded n{.table = table, .changed = declared[at].name, .values = {}};
    std::string columns, values;
    for (const auto& [name, cell] : base) {
      std::string v = cell.value_or("");
      // A number key moves by 1000, so 12 becomes 1012; a text gets "~" added, so "A" becomes
      // "A~". Either way the row no longer has the wanted key.
      if (SameText(name, declared[at].name) && IsNumberType(declared[at].type))
        v = FloatToStr(Number(Cell(v)) + 1000);
      else if (SameText(name, declared[at].name))
        v += "~";
      // NULL goes into the row but not into n.values, since ExpectUntouched compares with = and
      // would not find the row by it.
      if (!cell && !SameText(name, declared[at].name)) {
        columns += (columns.empty() ? "[" : ", [") + name + "]";
        values += std::string(values.empty() ? "" : ", ") + "NULL";
        continue;
      }
      n.values.emplace_back(name, v);
      columns += (columns.empty() ? "[" : ", [") + name + "]";
      values += (values.empty() ? "" : ", ") + QuotedStr(v);
    }
    std::string sql = "INSERT INTO " + table;
    sql.append(" (").append(columns).append(") VALUES (").append(values).append(")");
    target.ExecuteBatch(sql);
    seeded_.push_back(std::move(n));
  }
}

// Call it after the copy. Exactly one row must match all stored values: none means that the
// neighbour was deleted or changed, and more than one that it was written again.
void NeighbourRows::ExpectUntouched() const {
  for (const Seeded& n : seeded_) {
    db::Connection& target = DatabaseConnection(target_);
    const int64_t count =
        target.Query("SELECT COUNT(*) AS n FROM " + n.table + " WHERE " + WhereEqual(n.values)).Get(0, "n").AsInteger();
    std::string text;
    for (const auto& [column, value] : n.values) text += (text.empty() ? "" : "|") + value;
    EXPECT_EQ(count, 1) << handler_ << ": the row of " << n.table << " with another " << n.changed
                        << " did not come through whole:\n  " << text;
  }
}

}  // namespace tarvo::test
