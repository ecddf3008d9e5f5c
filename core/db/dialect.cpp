/*
 * Composes the SQL text that differs from engine to engine: inserts, update-or-inserts, row limits
 * and procedure calls. The Append functions add to a string the caller owns and never clear it, so
 * several pieces can be built up in one buffer, and they paste each part exactly as given. For
 * PostgreSQL, Render is a second step: one pass from left to right over a finished statement that
 * rewrites bracketed names and LIKE. The three dialects are single const objects handed out by
 * reference, so the shapes they keep are shared between callers and guarded by a mutex.
 */
#include "core/db/dialect.h"

#include <cctype>
#include <string>

namespace tarvo::db {

void AppendInsertHead(std::string& out, std::string_view table, std::string_view columns) {
  out += "INSERT INTO ";
  out += table;
  out += " ( ";
  out += columns;
  out += " ) VALUES ";
}

void AppendInsert(std::string& out, std::string_view table, std::string_view columns, std::string_view values) {
  AppendInsertHead(out, table, columns);
  AppendInsertRowOpen(out, true);
  out += values;
  out += ")";
}

namespace {

std::string_view InsertTable(const UpsertParts& row) { return row.insert_table.empty() ? row.table : row.insert_table; }

// "SELECT probe FROM table" + hint + where
void AppendProbe(std::string& out, const UpsertParts& row, std::string_view hint) {
  out += "SELECT ";
  out += row.probe;
  out += " FROM ";
  out += row.table;
  // No blank is written around the hint or the condition, so both must bring their own leading
  // one, as " WITH (NOLOCK)" and " WHERE ..." do.
  out += hint;
  out += row.where;
}

// "IF [NOT ]EXISTS ( SELECT probe FROM table WITH (NOLOCK) where ) "
void AppendExistsTest(std::string& out, std::string_view test, const UpsertParts& row, std::string_view hint) {
  out += test;
  out += row.sep;
  AppendProbe(out, row, hint);
  out += row.sep;
  out += ")";
  out += row.sep;
}

void AppendUpdate(std::string& out, const UpsertParts& row) {
  out += "UPDATE ";
  out += row.table;
  out += " SET ";
  out += row.assignments;
  out += row.where;
}

// "INSERT INTO t ( cols ) SELECT vals WHERE NOT EXISTS (SELECT probe FROM t where)"
void AppendInsertWhereMissing(std::string& out, const UpsertParts& row) {
  out += "INSERT INTO ";
  out += InsertTable(row);
  out += " ( ";
  out += row.columns;
  // The values come from a SELECT without a table, which yields one row; the WHERE after it then
  // keeps or drops that row. A VALUES list could not carry such a condition.
  out += " ) SELECT ";
  out += row.values;
  out += " WHERE NOT EXISTS (";
  AppendProbe(out, row, "");
  out += ")";
}

}  // namespace

std::string SqlServerDialect::TopPrefix(int n) const { return "TOP(" + std::to_string(n) + ") "; }

// With table T, where " WHERE [k] = 1", assignments "[a] = 2", columns "[k], [a]", values "1,2"
// and the default sep, the text is: IF EXISTS ( SELECT [RecID] FROM T WITH (NOLOCK) WHERE [k] = 1
// ) UPDATE T SET [a] = 2 WHERE [k] = 1 ELSE INSERT INTO T ( [k], [a] ) VALUES ( 1,2).
void SqlServerDialect::AppendUpdateOrInsert(std::string& out, const UpsertParts& row) const {
  AppendExistsTest(out, "IF EXISTS (", row, NoLock());
  AppendUpdate(out, row);
  out += row.sep;
  out += "ELSE";
  out += row.sep;
  AppendInsert(out, InsertTable(row), row.columns, row.values);
}

void SqlServerDialect::AppendInsertIfMissing(std::string& out, const UpsertParts& row) const {
  AppendExistsTest(out, "IF NOT EXISTS (", row, NoLock());
  AppendInsert(out, InsertTable(row), row.columns, row.values);
}

std::string SqlServerDialect::ExecProcedure(const std::string& name, const std::vector<std::string>& params) const {
  std::string sql = "EXEC " + name;
  for (size_t i = 0; i < params.size(); ++i) sql += (i ? ", :" : " :") + params[i];
  return sql;
}

std::string StandardDialect::LimitSuffix(int n) const { return " LIMIT " + std::to_string(n); }

void StandardDialect::AppendUpdateOrInsert(std::string& out, const UpsertParts& row) const {
  // Both must hold: single_row is the caller's promise about the keys, row_key_upsert_ the
  // engine's ability to number a NULL key. Were several rows to match, the subquery would still
  // give one key and only that row would be updated.
  if (row.single_row && row_key_upsert_) {
    // The found row's key makes the insert conflict with it, which updates it;
    // no row found gives a NULL key, and the engine a new one.
    out += "INSERT INTO ";
    out += InsertTable(row);
    out += " ( ";
    out += row.probe;
    out += ", ";
    out += row.columns;
    out += " ) VALUES ( (";
    AppendProbe(out, row, "");
    out += "),";
    out += row.values;
    out += ") ON CONFLICT ( ";
    out += row.probe;
    out += " ) DO UPDATE SET ";
    out += row.assignments;
    return;
  }
  // The update touches the row when it exists; the insert adds it only when
  // it does not.
  AppendUpdate(out, row);
  // The parts stand in another order in each form: here assignments, where, values, where; in the
  // single statement above where, values, assignments. Parts that hold markers need their values
  // supplied in that order, those of where twice here.
  out += " ;";
  out += row.sep;
  AppendInsertWhereMissing(out, row);
}

void StandardDialect::AppendInsertIfMissing(std::string& out, const UpsertParts& row) const {
  AppendInsertWhereMissing(out, row);
}

std::string StandardDialect::ExecProcedure(const std::string& name, const std::vector<std::string>& params) const {
  std::string sql = "CALL " + name + "(";
  for (size_t i = 0; i < params.size(); ++i) sql += (i ? ", :" : ":") + params[i];
  return sql + ")";
}

// The defaults of the base constructor apply: no row key upsert, so an update-or-insert is always
// an update followed by an insert, and 2100 bound values at most.
PostgresServerDialect::PostgresServerDialect()
    : StandardDialect("PostgreSQL", "SELECT to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS') as SDate",
                      "SELECT pg_backend_pid() AS SPID") {}

std::string PostgresServerDialect::ExecProcedure(const std::string& name,
                                                 const std::vector<std::string>& params) const {
  std::string sql = "SELECT * FROM " + name + "(";
  for (size_t i = 0; i < params.size(); ++i) sql += (i ? ", :" : ":") + params[i];
  return sql + ")";
}

namespace {

// Since '$' belongs to a name, the "$$" in a$$b is copied with the name and opens no function
// body. The cast is needed because isalnum is undefined for a negative char.
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// True when sql holds the word (letter case ignored) at i.
bool WordAt(const std::string& sql, size_t i, std::string_view word) {
  if (i + word.size() > sql.size() || (i > 0 && NameChar(sql[i - 1]))) return false;
  if (i + word.size() < sql.size() && NameChar(sql[i + word.size()])) return false;
  // Only the letters of sql are raised, so word must be passed in upper case.
  for (size_t k = 0; k < word.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
  return true;
}

}  // namespace

// SELECT [RecID] FROM T WHERE x LIKE 'A%' becomes SELECT "recid" FROM T WHERE x COLLATE "C" ILIKE
// 'A%'. Literals, comments and function bodies are tested first and copied whole, so that a
// bracket or a LIKE inside them stays as it is.
std::string PostgresServerDialect::Render(const std::string& sql) const {
  std::string out;
  out.reserve(sql.size() + 16);
  const size_t n = sql.size();
  size_t i = 0;
  auto copy_through = [&](size_t end) {
    out.append(sql, i, end - i);
    i = end;
  };
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      const size_t end = sql.find(c, i + 1);  // a doubled quote reads as two literals
      copy_through(end == std::string::npos ? n : end + 1);
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      copy_through(end == std::string::npos ? n : end);
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      copy_through(end == std::string::npos ? n : end + 2);
    } else if (c == '$' && i + 1 < n && sql[i + 1] == '$') {
      const size_t end = sql.find("$$", i + 2);  // a function body
      copy_through(end == std::string::npos ? n : end + 2);
    } else if (c == '[') {
      const size_t end = sql.find(']', i + 1);
      if (end == std::string::npos) {
        copy_through(n);
        break;
      }
      out += '"';
      for (size_t k = i + 1; k < end; ++k) {
        const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(sql[k])));
        out += ch;
        // A double quote within the name has to be doubled now that double quotes enclose it:
        // [a"B] becomes "a""b".
        if (ch == '"') out += '"';
      }
      out += '"';
      i = end + 1;
    } else if (WordAt(sql, i, "LIKE")) {
      // "x NOT LIKE p" becomes "x COLLATE "C" NOT ILIKE p".
      size_t back = out.size();
      while (back > 0 && out[back - 1] == ' ') --back;
      // NOT has already been copied, so it is looked for in out and not in sql. With out at "x NOT
      // ", back is 5 and the word is tested at 2; cutting out to 2 leaves "x ", and COLLATE then
      // follows its operand directly.
      const bool negated = back >= 3 && WordAt(out, back - 3, "NOT");
      if (negated) out.resize(back - 3);
      out += negated ? "COLLATE \"C\" NOT ILIKE" : "COLLATE \"C\" ILIKE";
      i += 4;
    } else if (NameChar(c)) {
      size_t end = i;
      while (end < n && NameChar(sql[end])) ++end;
      copy_through(end);
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The caller shares ownership of the shape, so one it holds stays valid when another thread's
// KeepShape empties the map.
std::shared_ptr<const KeptShape> Dialect::FindShape(std::string_view key) const {
  const std::lock_guard<std::mutex> lock(shapes_mutex_);
  auto it = shapes_.find(key);
  return it == shapes_.end() ? nullptr : it->second;
}

void Dialect::KeepShape(std::string key, std::shared_ptr<const KeptShape> shape) const {
  const std::lock_guard<std::mutex> lock(shapes_mutex_);
  // The size is tested before the key is looked at, so with 256 shapes kept even replacing one of
  // them drops the rest.
  if (shapes_.size() >= kKeptShapes) shapes_.clear();
  shapes_.insert_or_assign(std::move(key), std::move(shape));
}

const Dialect& SqlServer() {
  static const SqlServerDialect d;
  return d;
}

const Dialect& SqliteDialect() {
  static const StandardDialect d("SQLite", "SELECT datetime('now','localtime') as SDate", "SELECT 0 AS SPID", true,
                                 SqliteHostParameterLimit());
  return d;
}

const Dialect& PostgresDialect() {
  static const PostgresServerDialect d;
  return d;
}

}  // namespace tarvo::db
