/*
 * Composes SQL from rows of columns and values, and runs reads and units of work on one of three
 * databases picked by a Database value. A SqlRow keeps a value both as a finished literal and as
 * raw bytes, so the same row can become plain text or a statement with ? placeholders. For the
 * second form the parts are first written with marks, the dialect arranges them, and Resolve then
 * pushes the values in the order the marks appear. Reads pass through ReadOrReportWith, which
 * reports statement errors but lets outages rise. Writes are gathered in WorkParts and run in one
 * transaction, by RunUnitOfWork all at once or by StreamedWork part by part.
 */
#include "core/toolkit.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/data_modules.h"
#include "core/error_messages.h"
#include "core/log.h"
#include "core/params.h"
#include "core/strings.h"

namespace tarvo {

// ---- databases -------------------------------------------------------------------

namespace {

// What the toolkit needs of each database.
struct DatabaseInfo {
  // May set up the connection and gives a reference, while connection below just hands over the
  // pointer as it stands.
  db::Connection& (*open)();
  db::Connection* (*connection)();  // null or closed when not connected
  std::string (*error_file)();
  bool tell_operator;  // a failed unit of work shows the modal message
};

// The enum value is the index into the table and is not range-checked, so a new database needs its
// row at the matching position.
const DatabaseInfo& Info(Database database) {
  static const DatabaseInfo kInfo[] = {
      // in Database order
      {&StoreDB, [] { return gData().Corvala.get(); }, &StoreErrorFile, true},
      {&HeadOfficeDB, [] { return gData().RemoteDB.get(); }, &RemoteErrorFile, true},
      {&CommonDB, [] { return cData().CorvalaCommon.get(); }, &CommonErrorFile, false},
  };
  return kInfo[static_cast<size_t>(database)];
}

}  // namespace

db::Connection& DatabaseConnection(Database database) { return Info(database).open(); }

// Asks for the current pointer and not for open(), so sizing a batch does not itself connect. With
// no connection the dialect is unknown, and the smaller of SQL Server's limit and 999 is given.
size_t MaxBoundValues(Database database) {
  const db::Connection* conn = Info(database).connection();
  return conn ? conn->dialect().MaxBoundValues() : std::min(db::SqlServer().MaxBoundValues(), size_t{999});
}

// ---- shared branches -------------------------------------------------------------

std::string SharedBranch(std::string_view shared, std::string_view own) {
  // Trailing blanks are cut before the test: "01  " gives "01". An empty or all-blank shared value
  // finds no such character, and own is then returned untrimmed.
  const size_t end = shared.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? own : shared.substr(0, end + 1));
}

std::string StockBranch() { return SharedBranch(SessionContext.SHSTK, SessionContext.Branch); }

std::string DebtorBranch() { return SharedBranch(SessionContext.SHDEB, SessionContext.Branch); }

// ---- composer --------------------------------------------------------------------

std::string FieldText(const db::Field& field, Reading reading) {
  // A null number is written as 0 and a null flag as "0", so the text of these readings is never
  // empty. A text reading has no null test here and takes what AsString gives.
  switch (reading) {
    case Reading::kInteger:
      return IntToStr(field.IsNull() ? 0 : field.AsInteger());
    case Reading::kFloat:
      return FloatToStr(field.IsNull() ? 0.0 : field.AsFloat());
    case Reading::kFlag:
      // True is written as -1, the same form SqlRow::Flag uses, so flags from fields and from the
      // program match.
      return (!field.IsNull() && field.AsBoolean()) ? "-1" : "0";
    case Reading::kText:
      break;
  }
  return field.AsString();
}

// Starts an item and returns values_ so that the caller appends the value there. End must follow
// before the next Begin, because it measures the value up to the current end of values_. Positions
// are kept as offsets since both strings may move as they grow. With brackets and a "," separator,
// columns A and B give "[A],[B]", and B is noted at offset 4 with size 3.
std::string& SqlRow::Begin(std::string_view column) {
  if (!items_.empty()) {
    columns_ += separator_;
    values_ += ",";
  }
  // Taken after the separators are written, so that Column and Value give an item without its
  // leading comma. The operator starts as "=" and Compare may replace it.
  Item item{columns_.size(), 0, 0, 0, "="};
  if (spelling_ == kBracketed) columns_ += '[';
  columns_ += column;
  if (spelling_ == kBracketed) columns_ += ']';
  item.column_size = columns_.size() - item.column;
  item.value = values_.size();
  items_.push_back(item);
  return values_;
}

// The value is whatever was added to values_ since Begin noted its offset.
void SqlRow::End() { items_.back().value_size = values_.size() - items_.back().value; }

namespace {
// A value holding a NUL is refused with the column it was meant for.
void RefuseNul(std::string_view column, std::string_view value) {
  // The message shows at most 60 characters of the value, with the NUL made visible as \x00.
  if (value.find('\0') != std::string_view::npos)
    throw NulTextError("the text of " + std::string(column) +
                       " holds a NUL character: " + PrintableText(Utf8Left(value, 60)));
}
}  // namespace

// Stores the value twice: O'Brien goes into values_ as 'O''Brien' for literal SQL and into raw_
// unchanged for binding. Flags are the one kind written without quotes.
void SqlRow::AddValue(std::string_view column, db::ValueKind kind, std::string_view value) {
  // Comes before Begin, so a refused value leaves the row as it was and not with a column that has
  // no value.
  RefuseNul(column, value);
  std::string& values = Begin(column);
  if (kind == db::ValueKind::kFlag)
    values += value;
  else
    AppendQuotedStr(values, value);
  End();
  Item& item = items_.back();
  item.kind = static_cast<int>(kind);
  item.raw = raw_.size();
  item.raw_size = value.size();
  raw_ += value;
}

SqlRow& SqlRow::Typed(std::string_view column, db::ValueKind kind, std::string_view value) {
  AddValue(column, kind, value);
  return *this;
}

// Copies an item under another column name. A value stays a value and can still be bound, and SQL
// text stays SQL text. The operator is not carried over: the new item starts with "=".
SqlRow& SqlRow::ItemOf(std::string_view column, const SqlRow& other, size_t i) {
  return other.IsValue(i) ? Typed(column, other.KindOf(i), other.Bound(i)) : Sql(column, other.Value(i));
}

SqlRow& SqlRow::Text(std::string_view column, std::string_view value) {
  AddValue(column, db::ValueKind::kText, value);
  return *this;
}

SqlRow& SqlRow::Int(std::string_view column, int64_t value) {
  AddValue(column, db::ValueKind::kInteger, IntToStr(value));
  return *this;
}

SqlRow& SqlRow::Float(std::string_view column, double value) {
  AddValue(column, db::ValueKind::kFloat, FloatToStr(value));
  return *this;
}

SqlRow& SqlRow::Flag(std::string_view column, bool value) {
  AddValue(column, db::ValueKind::kFlag, value ? "-1" : "0");
  return *this;
}

// The reading decides both the text and the kind the value is bound as. Through FieldText a null
// number or flag is stored as 0, not as NULL.
SqlRow& SqlRow::Field(std::string_view column, const db::Field& value, Reading reading) {
  switch (reading) {
    case Reading::kFlag:
      AddValue(column, db::ValueKind::kFlag, FieldText(value, reading));
      break;
    case Reading::kInteger:
      AddValue(column, db::ValueKind::kInteger, FieldText(value, reading));
      break;
    case Reading::kFloat:
      AddValue(column, db::ValueKind::kFloat, FieldText(value, reading));
      break;
    case Reading::kText: {
      const std::string text = value.AsString();
      AddValue(column, db::ValueKind::kText, text);
      break;
    }
  }
  return *this;
}

// The text goes into the statement exactly as given, without quoting or a NUL test, and is never
// turned into a placeholder. It must therefore be finished SQL, such as a function call or another
// column.
SqlRow& SqlRow::Sql(std::string_view column, std::string_view sql) {
  Begin(column) += sql;
  End();
  return *this;
}

// Adds the value as text, then changes the operator of the item just added. The operator shows in
// a WHERE; an assignment list writes " = " whatever it is.
SqlRow& SqlRow::Compare(std::string_view column, std::string_view op, std::string_view value) {
  Text(column, value);
  items_.back().op = op;
  return *this;
}

std::string_view SqlRow::Operator(size_t i) const { return items_.at(i).op; }

// The view points into the row's own string, as those of Value and Bound do, so it must not be
// kept past the next added item or Clear.
std::string_view SqlRow::Column(size_t i) const {
  return std::string_view(columns_).substr(items_.at(i).column, items_[i].column_size);
}

std::string_view SqlRow::Value(size_t i) const {
  return std::string_view(values_).substr(items_.at(i).value, items_[i].value_size);
}

std::string_view SqlRow::Bound(size_t i) const {
  return std::string_view(raw_).substr(items_.at(i).raw, items_[i].raw_size);
}

// Empties the items but keeps the spelling and the separator, so the row can be filled again in
// the same style. All four must be cleared together because the items hold offsets into the three
// strings.
void SqlRow::Clear() {
  columns_.clear();
  values_.clear();
  raw_.clear();
  items_.clear();
}

namespace {

// The parts of a bound statement are written with a mark of their own where
// each value goes (the dialect places them); Resolve then turns every mark
// into a ? and adds the part's next value. A part written twice (the WHERE
// of an update-or-insert) gives its values again.
// kNoMark writes the values as literals.
constexpr char kNoMark = '\0', kKeysMark = '\x01', kSetMark = '\x02', kInsertMark = '\x03';

// The value of item i as a mark, or the item's SQL text (or literal).
void AppendMarked(std::string& out, const SqlRow& row, size_t i, char mark) {
  // An SQL item is written out even in a bound statement, so a row with one value and one
  // GETDATE() item gives a mark, a comma and GETDATE().
  if (mark != kNoMark && row.IsValue(i))
    out += mark;
  else
    out += row.Value(i);
}

void AppendMarkedValues(std::string& out, const SqlRow& row, char mark) {
  for (size_t i = 0; i < row.Size(); ++i) {
    if (i) out += ",";
    AppendMarked(out, row, i, mark);
  }
}

// With no keys nothing is written, not even the keyword, and a statement built on it then applies
// to the whole table. The leading blank belongs to " WHERE ", so callers add none.
void AppendMarkedWhere(std::string& out, const SqlRow& keys, std::string_view and_sep, char mark) {
  for (size_t i = 0; i < keys.Size(); ++i) {
    out += i == 0 ? std::string_view(" WHERE ") : and_sep;
    out += keys.Column(i);
    out += ' ';
    out += keys.Operator(i);
    out += ' ';
    AppendMarked(out, keys, i, mark);
  }
}

void AppendMarkedAssignments(std::string& out, const SqlRow& set, char mark) {
  for (size_t i = 0; i < set.Size(); ++i) {
    if (i) out += ",";
    out += set.Column(i);
    out += " = ";
    AppendMarked(out, set, i, mark);
  }
}

// The values of one row in the order of its marks, again from the first
// once the last is given.
class RowValues {
 public:
  // A null row is accepted because the pointer is first followed in Next. Statements without a SET
  // or INSERT part rely on this.
  explicit RowValues(const SqlRow* row) : row_(row) {}
  // Skips SQL items, which have no mark. Call it only for a mark that was written from this row:
  // the search for a value has no other end, so the row must hold at least one.
  void Next(db::Statement& out) {
    while (!row_->IsValue(at_)) Step();
    out.PushValue(row_->KindOf(at_), row_->Bound(at_));
    Step();
  }

 private:
  // Wraps to the first item after the last. With keys A and B in a WHERE that appears twice, the
  // values come out as A, B, A, B.
  void Step() { at_ = at_ + 1 < row_->Size() ? at_ + 1 : 0; }
  const SqlRow* row_;
  size_t at_ = 0;
};

// Appends marked to out's text, each mark a ? with its row's next value;
// each mark is noted in *order when given. Marks inside quoted literals of
// SQL items are their own text.
void Resolve(db::Statement& out, std::string_view marked, const SqlRow* keys, const SqlRow* set, const SqlRow* insert,
             std::string* order = nullptr) {
  // Each row has its own position, so the dialect may place the parts in whatever order it likes.
  // From "SET A = \x02 WHERE K = \x01" the set value is pushed first and the key second, as their
  // ? stand in the text.
  RowValues k(keys), s(set), v(insert);
  std::string& text = out.Text();
  // A mark and its ? are one byte each, so the result is exactly as long as the marked text.
  text.reserve(text.size() + marked.size());
  // The length is given explicitly: the quote and the three marks are the characters that stop the
  // copying.
  constexpr std::string_view kStops("'\x01\x02\x03", 4);
  const size_t n = marked.size();
  for (size_t i = 0; i < n;) {
    const size_t stop = std::min(marked.find_first_of(kStops, i), n);
    text.append(marked.substr(i, stop - i));
    if (stop == n) break;
    const char c = marked[stop];
    if (c == '\'') {
      // A doubled quote needs no case of its own: 'it''s' is read as the literal 'it' followed at
      // once by 's', and both are copied unchanged.
      size_t end = marked.find('\'', stop + 1);
      // A literal that is never closed runs to the end of the text, which also ends the loop.
      if (end == std::string_view::npos) end = n - 1;
      text.append(marked.substr(stop, end + 1 - stop));
      i = end + 1;
    } else {
      text += '?';
      (c == kKeysMark ? k : c == kSetMark ? s : v).Next(out);
      // Notes the mark and not the value, so that BindKept can later supply other values for the
      // same text.
      if (order) *order += c;
      i = stop + 1;
    }
  }
}

// The values of a kept shape in the order of its marks.
void BindKept(db::Statement& out, std::string_view order, const SqlRow* keys, const SqlRow* set, const SqlRow* insert) {
  // Replays the noted marks without scanning the text. This holds only for rows with values and
  // SQL items at the same positions as the row that made the shape, which the shape's key ensures.
  RowValues k(keys), s(set), v(insert);
  for (const char c : order) (c == kKeysMark ? k : c == kSetMark ? s : v).Next(out);
}

// A piece of a shape's key: its size, then its bytes.
void AppendKeyPiece(std::string& key, std::string_view piece) {
  // The size in front keeps neighbouring pieces apart: without it "AB" then "C" would give the
  // same key as "A" then "BC".
  const auto n = static_cast<uint32_t>(piece.size());
  key.append(reinterpret_cast<const char*>(&n), sizeof n);
  key.append(piece);
}

// What of row the text depends on: its columns, and each item's operator
// and SQL text where it is not "=" and a value.
void AppendRowShape(std::string& key, const SqlRow* row) {
  // A missing row and an empty one get different letters, so they never share a key.
  if (!row) {
    key += 'n';
    return;
  }
  key += 'r';
  AppendKeyPiece(key, row->Columns());
  const auto n = static_cast<uint32_t>(row->Size());
  key.append(reinterpret_cast<const char*>(&n), sizeof n);
  for (uint32_t i = 0; i < n; ++i) {
    const bool value = row->IsValue(i);
    // A plain value becomes a mark whatever it holds, so it adds nothing to the key and rows
    // differing just in such values share one text. For A as a value and B as GETDATE(), the key
    // gets the columns, the count 2, then index 1 with "=", 's' and the SQL text.
    if (value && row->Operator(i) == "=") continue;
    // The index ties the exception to its item; without it an SQL item in first or second place
    // could look alike.
    key.append(reinterpret_cast<const char*>(&i), sizeof i);
    AppendKeyPiece(key, row->Operator(i));
    key += value ? 'v' : 's';
    if (!value) AppendKeyPiece(key, row->Value(i));
  }
}

// An update-or-insert (or insert-if-missing) of row, its values written with
// the marks given.
void AppendKeyedMarked(std::string& out, const db::Dialect& dialect, const KeyedRow& row, bool upsert, char keys_mark,
                       char set_mark, char insert_mark) {
  // The composed pieces are locals that outlive the dialect call below, since parts refers to
  // them. A null set leaves the assignments empty.
  std::string where, assignments, values;
  AppendMarkedWhere(where, row.keys, row.and_sep, keys_mark);
  if (row.set) AppendMarkedAssignments(assignments, *row.set, set_mark);
  if (insert_mark != kNoMark) AppendMarkedValues(values, row.insert, insert_mark);
  // Literal mode takes the row's own value list, already quoted and comma-separated, instead of
  // composing it again.
  const std::string& insert_values = insert_mark == kNoMark ? row.insert.Values() : values;
  const db::UpsertParts parts{.table = row.table,
                              .insert_table = row.insert_table,
                              .probe = row.probe,
                              .where = where,
                              .assignments = assignments,
                              .columns = row.insert.Columns(),
                              .values = insert_values,
                              .single_row = row.single_row};
  if (upsert)
    dialect.AppendUpdateOrInsert(out, parts);
  else
    dialect.AppendInsertIfMissing(out, parts);
}

}  // namespace

void AppendInsert(std::string& out, std::string_view table, const SqlRow& row) {
  db::AppendInsert(out, table, row.Columns(), row.Values());
}

void AppendWhere(std::string& out, const SqlRow& keys, std::string_view and_sep) {
  AppendMarkedWhere(out, keys, and_sep, kNoMark);
}

std::string WhereSql(const SqlRow& keys, std::string_view and_sep) {
  std::string where;
  AppendWhere(where, keys, and_sep);
  return where;
}

// where is appended as it is and must bring its own " WHERE ", as WhereSql gives it; an empty one
// updates the whole table. set needs at least one item even when more is given, because a comma is
// written in front of more.
void AppendUpdate(std::string& out, std::string_view table, const SqlRow& set, std::string_view where,
                  std::string_view more) {
  out += "UPDATE ";
  out += table;
  out += " SET ";
  AppendMarkedAssignments(out, set, kNoMark);
  if (!more.empty()) {
    out += ",";
    out += more;
  }
  out += where;
}

void AppendDelete(std::string& out, std::string_view table, std::string_view where) {
  out += "DELETE FROM ";
  out += table;
  out += where;
}

namespace {
void AppendKeyed(std::string& out, const db::Dialect& dialect, const KeyedRow& row, bool upsert) {
  AppendKeyedMarked(out, dialect, row, upsert, kNoMark, kNoMark, kNoMark);
}
}  // namespace

void AppendUpsert(std::string& out, const db::Dialect& dialect, const KeyedRow& row) {
  AppendKeyed(out, dialect, row, true);
}

void AppendInsertIfMissing(std::string& out, const db::Dialect& dialect, const KeyedRow& row) {
  AppendKeyed(out, dialect, row, false);
}

std::string UpsertSQL(const db::Dialect& dialect, std::string_view table, const SqlRow& keys, const SqlRow& set,
                      const SqlRow& insert, bool single_row) {
  std::string sql;
  AppendUpsert(sql, dialect, {.table = table, .keys = keys, .insert = insert, .set = &set, .single_row = single_row});
  return sql;
}

// ---- bound statements ------------------------------------------------------------

void AppendInsert(db::Statement& out, std::string_view table, const SqlRow& row) {
  // The values go through marks and not straight to ?, so that Resolve can tell them from SQL
  // items and from a ? inside a quoted literal.
  std::string values;
  AppendMarkedValues(values, row, kInsertMark);
  std::string marked;
  db::AppendInsert(marked, table, row.Columns(), values);
  Resolve(out, marked, nullptr, nullptr, &row);
}

void AppendUpdate(db::Statement& out, std::string_view table, const SqlRow& set, const SqlRow& keys,
                  std::string_view and_sep) {
  // SET stands before WHERE in the text, so its values are pushed first; the separate marks see to
  // that, not the order of Resolve's arguments.
  std::string marked = "UPDATE ";
  marked.append(table).append(" SET ");
  AppendMarkedAssignments(marked, set, kSetMark);
  AppendMarkedWhere(marked, keys, and_sep, kKeysMark);
  Resolve(out, marked, &keys, &set, nullptr);
}

void AppendDelete(db::Statement& out, std::string_view table, const SqlRow& keys, std::string_view and_sep) {
  std::string marked = "DELETE FROM ";
  marked.append(table);
  AppendMarkedWhere(marked, keys, and_sep, kKeysMark);
  Resolve(out, marked, &keys, nullptr, nullptr);
}

namespace {
// The text of each shape is composed once per dialect and kept there.
void AppendKeyed(db::Statement& out, const db::Dialect& dialect, const KeyedRow& row, bool upsert) {
  // The key must cover whatever AppendKeyedMarked reads besides the values. A new KeyedRow field
  // that changes the text has to be added here too, or two different statements would share one
  // kept text.
  std::string key(upsert ? "u" : "i");
  key += row.single_row ? '1' : '0';
  AppendKeyPiece(key, row.table);
  AppendKeyPiece(key, row.insert_table);
  AppendKeyPiece(key, row.probe);
  AppendKeyPiece(key, row.and_sep);
  AppendRowShape(key, &row.keys);
  AppendRowShape(key, row.set);
  AppendRowShape(key, &row.insert);
  // The shared pointer keeps the shape alive while its text and order are in use. On a hit nothing
  // is composed or scanned; just the values are bound.
  if (const std::shared_ptr<const db::KeptShape> kept = dialect.FindShape(key)) {
    out.Text() += kept->text;
    BindKept(out, kept->order, &row.keys, row.set, &row.insert);
    return;
  }
  std::string marked;
  AppendKeyedMarked(marked, dialect, row, upsert, kKeysMark, kSetMark, kInsertMark);
  auto shape = std::make_shared<db::KeptShape>();
  // Resolved into a statement of its own because out may already hold text that must not end up in
  // the kept shape. The values pushed here are dropped, and BindKept adds them to out as on a hit.
  db::Statement own;
  Resolve(own, marked, &row.keys, row.set, &row.insert, &shape->order);
  shape->text = own.Text();
  out.Text() += shape->text;
  BindKept(out, shape->order, &row.keys, row.set, &row.insert);
  // Comes last, since key and shape are moved away and shape is still needed for the binding
  // above.
  dialect.KeepShape(std::move(key), std::move(shape));
}
}  // namespace

void AppendUpsert(db::Statement& out, const db::Dialect& dialect, const KeyedRow& row) {
  AppendKeyed(out, dialect, row, true);
}

void AppendInsertIfMissing(db::Statement& out, const db::Dialect& dialect, const KeyedRow& row) {
  AppendKeyed(out, dialect, row, false);
}

db::Statement UpsertStatement(const db::Dialect& dialect, std::string_view table, const SqlRow& keys, const SqlRow& set,
                              const SqlRow& insert, bool single_row) {
  db::Statement st;
  AppendUpsert(st, dialect, {.table = table, .keys = keys, .insert = insert, .set = &set, .single_row = single_row});
  return st;
}

std::string InsertSQL(std::string_view table, std::initializer_list<InsertColumn> columns, std::string_view separator) {
  // Column names go in without added brackets. The separator stands between the column names
  // alone; the values are still parted by ",".
  SqlRow row(SqlRow::kAsGiven, separator);
  for (const InsertColumn& c : columns) row.Text(c.column, c.value);
  std::string sql;
  AppendInsert(sql, table, row);
  return sql;
}

// ---- field readers -------------------------------------------------------------------

std::string TextOf(const db::ResultSet& rows, size_t row, std::string_view column) {
  // These readers do not test for null; unlike FieldText they pass on what the field itself gives.
  return rows.Get(row, column).AsString();
}
int64_t WholeOf(const db::ResultSet& rows, size_t row, std::string_view column) {
  return rows.Get(row, column).AsInteger();
}
double FloatOf(const db::ResultSet& rows, size_t row, std::string_view column) {
  return rows.Get(row, column).AsFloat();
}
bool FlagOf(const db::ResultSet& rows, size_t row, std::string_view column) {
  return rows.Get(row, column).AsBoolean();
}

// ---- read or fail ------------------------------------------------------------------

ReadFailure SqlReadError(std::string_view table, TTriggerRecord& row) {
  // Keeps the address of row, so the row must live as long as the returned failure is in use.
  return {.text = "SQL Error Reading : " + std::string(table), .row = &row};
}

namespace {

// Runs read on the database's connection: a statement error goes to report
// and gives false; an outage goes up unchanged.
template <typename Read>
bool ReadOrReportWith(Database database, const std::function<void(const db::DbError&)>& report, Read read) {
  // Getting the connection is inside the try as well, so a DbError raised there is sorted the same
  // way. Other exceptions, such as NulTextError from composing, pass through unreported.
  try {
    read(DatabaseConnection(database));
    return true;
  } catch (const db::DbError& e) {
    // Nobody's fault: the pass leaves the row open.
    if (e.IsOutage()) throw;
    report(e);
    return false;
  }
}

std::function<void(const db::DbError&)> Reporter(const ReadFailure& failure) {
  // Holds failure by reference, so the function must not outlive it. The readers here use it
  // within a single call.
  return [&failure](const db::DbError& e) {
    std::string text = failure.with_message ? failure.text + failure.separator + e.what() : failure.text;
    // An error number takes precedence: the failure is then shown through ShowSystemError, and
    // LogNote is not called here even when log is set.
    if (!failure.error_no.empty())
      ShowSystemError(failure.error_no, text, failure.program, failure.routine);
    else if (failure.log)
      LogNote(text, failure.level, failure.direction);
    if (failure.row) failure.row->ReturnMsg = text;
    if (failure.also) *failure.also = text;
    // Rethrows the DbError being handled, which works because the report is called from inside the
    // catch block. It stands last so that ReturnMsg and also are already filled when the error
    // leaves.
    if (failure.raise) throw;
  };
}

// A Select as a SqlFor: its text in a dialect, and the Select itself for the
// reads that bind its values.
struct SelectRead {
  Select select;
  // Gives the text with its values as literals, for callers that treat the Select like any other
  // SqlFor.
  std::string operator()(const db::Dialect& dialect) const { return select.Sql(dialect); }
};

}  // namespace

bool ReadOrReport(Database database, const SqlFor& sql, db::ResultSet& rows,
                  const std::function<void(const db::DbError&)>& report) {
  return ReadOrReportWith(database, report, [&](db::Connection& conn) {
    // Finds a Select by the type stored in the function and binds its values. A Select wrapped in
    // a lambda is not recognised and is sent as plain text.
    if (const auto* read = sql.target<SelectRead>())
      rows = conn.Query(read->select.Bound(conn.dialect()));
    else
      rows = conn.Query(sql(conn.dialect()));
  });
}

bool ReadOrFail(Database database, const SqlFor& sql, const db::Params& params, db::ResultSet& rows,
                const ReadFailure& failure) {
  return ReadOrReportWith(database, Reporter(failure),
                          [&](db::Connection& conn) { rows = conn.QueryPrepared(sql(conn.dialect()), params); });
}

// Gives null when opening fails with a reported statement error. The report covers the opening
// alone; an error while rows are fetched later reaches the caller directly. A Select is sent here
// with its values as literals.
std::unique_ptr<db::RowCursor> StreamOrReport(Database database, const SqlFor& sql,
                                              const std::function<void(const db::DbError&)>& report) {
  std::unique_ptr<db::RowCursor> cursor;
  ReadOrReportWith(database, report, [&](db::Connection& conn) { cursor = conn.OpenCursor(sql(conn.dialect())); });
  return cursor;
}

bool ReadOrFail(Database database, const SqlFor& sql, db::ResultSet& rows, const ReadFailure& failure) {
  return ReadOrReport(database, sql, rows, Reporter(failure));
}

// ---- select composer -------------------------------------------------------------

namespace {

// The conditions of the keys' WHERE without its keyword, their values bound,
// at the end of out.
void AppendConditions(db::Statement& out, const SqlRow& keys, std::string_view and_sep) {
  // Reuses AppendMarkedWhere and cuts off its first 7 characters, so conditions are spelled the
  // same everywhere. No keys leave the marked text empty, and nothing is added.
  constexpr std::string_view kWhere = " WHERE ";
  std::string marked;
  AppendMarkedWhere(marked, keys, and_sep, kKeysMark);
  if (marked.size() < kWhere.size()) return;
  Resolve(out, std::string_view(marked).substr(kWhere.size()), &keys, nullptr, nullptr);
}

// Adds a condition to a WHERE (and_sep before it, or the keyword when there
// is none yet).
void AppendCondition(db::Statement& where, const Condition& condition, std::string_view and_sep) {
  // Skipping an empty condition avoids an AND with nothing after it.
  if (condition.Empty()) return;
  where.Text() += where.Text().empty() ? std::string_view(" WHERE ") : and_sep;
  where.Append(condition.Bound());
}

}  // namespace

// The count tells AnyOf whether the text joins several conditions and needs brackets.
Condition::Condition(const SqlRow& keys) : count_(keys.Size()) { AppendConditions(bound_, keys, kPlainAnd); }

Condition Condition::IsNull(std::string_view column) {
  Condition c;
  c.bound_.Text().append(column).append(" IS NULL");
  c.count_ = 1;
  return c;
}

Condition Condition::NotNull(std::string_view column) {
  Condition c;
  c.bound_.Text().append(column).append(" IS NOT NULL");
  c.count_ = 1;
  return c;
}

// The expression is copied as SQL with nothing bound. It counts as one condition, so an expression
// with an OR of its own must bring its brackets.
Condition Condition::Expression(std::string_view column, std::string_view op, std::string_view expression) {
  Condition c;
  c.bound_.Text().append(column).append(" ").append(op).append(" ").append(expression);
  c.count_ = 1;
  return c;
}

// Joins without brackets and adds up the counts, which makes AnyOf bracket the result when it is
// used as an alternative.
Condition Condition::AllOf(std::initializer_list<Condition> conditions) {
  Condition all;
  for (const Condition& c : conditions) {
    if (c.Empty()) continue;
    if (!all.Empty()) all.bound_.Text() += kPlainAnd;
    all.bound_.Append(c.bound_);
    all.count_ += c.count_;
  }
  return all;
}

Condition Condition::AnyOf(std::initializer_list<Condition> conditions) {
  return AnyOf(std::span<const Condition>(conditions.begin(), conditions.size()));
}

// Brackets the whole, and also each alternative made of several conditions: A = 1 beside B = 2 AND
// C = 3 gives "(A = ? OR (B = ? AND C = ?))".
Condition Condition::AnyOf(std::span<const Condition> conditions) {
  Condition any;
  any.bound_.Text() = "(";
  bool first = true;
  for (const Condition& c : conditions) {
    if (c.Empty()) continue;
    if (!first) any.bound_.Text() += " OR ";
    first = false;
    if (c.count_ > 1) {
      any.bound_.Text() += "(";
      any.bound_.Append(c.bound_);
      any.bound_.Text() += ")";
    } else {
      any.bound_.Append(c.bound_);
    }
  }
  // With no usable alternative the result is empty and not a lone "(". Select::And drops it, so it
  // restricts nothing and does not mean that no row matches.
  if (first) return Condition();
  any.bound_.Text() += ")";
  // The outer brackets make it a single condition, so nesting it adds no second pair.
  any.count_ = 1;
  return any;
}

// For aliases A and B and the column ID the item pairs A.[ID] with B.[ID]. It is added as SQL so
// that the right side is a column and not a quoted text.
SqlRow SameColumns(std::string_view alias, std::string_view other, std::initializer_list<std::string_view> columns) {
  SqlRow row;
  for (std::string_view c : columns) {
    const std::string name = ".[" + std::string(c) + "]";
    row.Sql(std::string(alias) + name, std::string(other) + name);
  }
  return row;
}

std::string WhereSql(const SqlRow& keys, std::initializer_list<Condition> more, std::string_view and_sep) {
  std::string where = WhereSql(keys, and_sep);
  for (const Condition& c : more) {
    if (c.Empty()) continue;
    where += where.empty() ? std::string_view(" WHERE ") : and_sep;
    where += c.Text();
  }
  return where;
}

Select::Select(std::string_view what) : what_(what) {}

Select& Select::From(std::string_view table) {
  table_ = table;
  return *this;
}

// text.on begins the join condition and the conditions of on follow it. Their values stay with
// this join, so Bound can place them ahead of those of the WHERE.
Select& Select::Join(std::string_view table, const SqlRow& on, const JoinText& text) {
  Joined& j =
      joins_.emplace_back(Joined{std::string(text.join), std::string(table), db::Statement(std::string(text.on))});
  AppendConditions(j.on, on, text.and_sep);
  return *this;
}

Select& Select::Gap(std::string_view gap) {
  gap_ = gap;
  return *this;
}

// Replaces all earlier conditions, those of And included, so it has to come before And. The
// separator is kept for the And calls that follow.
Select& Select::Where(const SqlRow& keys, std::string_view and_sep) {
  where_.Clear();
  AppendConditions(where_, keys, and_sep);
  if (!where_.Text().empty()) where_.Text().insert(0, " WHERE ");
  and_sep_ = and_sep;
  return *this;
}

Select& Select::And(const Condition& condition) {
  AppendCondition(where_, condition, and_sep_);
  return *this;
}

// Goes into the same tail as OrderBy in the order of the calls, so GroupBy has to be called first.
Select& Select::GroupBy(std::string_view columns) {
  tail_.append(" GROUP BY ").append(columns);
  return *this;
}

Select& Select::OrderBy(std::string_view columns) {
  tail_.append(" ORDER BY ").append(columns);
  return *this;
}

// Zero or less means no limit, as Bound tests for a number above 0.
Select& Select::Top(int rows) {
  top_ = rows;
  return *this;
}

Select& Select::WithoutNoLock() {
  hint_ = false;
  return *this;
}

// Assembles the text from left to right, and the values with it: a ? is matched by position, so
// the joins must be appended before the WHERE. The lock hint follows the main table and each
// joined one.
db::Statement Select::Bound(const db::Dialect& dialect) const {
  const std::string hint = hint_ ? dialect.NoLock() : std::string();
  db::Statement st("SELECT ");
  // The dialect is asked for a prefix here and a suffix at the end, as the row limit may stand in
  // either place.
  if (top_ > 0) st.Text() += dialect.TopPrefix(top_);
  st.Text().append(what_).append(" FROM ").append(table_).append(hint);
  for (const Joined& j : joins_) {
    st.Text().append(j.join).append(j.table).append(hint);
    st.Append(j.on);
  }
  st.Text().append(gap_);
  st.Append(where_);
  st.Text().append(tail_);
  if (top_ > 0) st.Text() += dialect.LimitSuffix(top_);
  return st;
}

std::string Select::Sql(const db::Dialect& dialect) const { return Bound(dialect).Render(); }

// Copies the Select, so the function may outlive it, and keeps its type visible for ReadOrReport
// to bind the values.
Select::operator SqlFor() const { return SelectRead{*this}; }

// ---- errors of a step -------------------------------------------------------------

bool RunOrReport(const std::function<void()>& step, const std::function<void(const std::exception&)>& report,
                 Caught caught) {
  // The DbError handler must stay first: the general one would catch an outage too and report it
  // as a fault of the row. With kStatementError other exceptions pass through. False means the
  // error has been reported.
  try {
    step();
    return true;
  } catch (const db::DbError& e) {
    if (e.IsOutage()) throw;  // nobody's fault: the row stays open
    report(e);
  } catch (const std::exception& e) {
    if (caught == Caught::kStatementError) throw;
    report(e);
  }
  return false;
}

bool CallOrFail(Database database, const std::string& procedure, const db::Params& params, db::ResultSet& rows,
                const ReadFailure& failure) {
  return ReadOrReportWith(database, Reporter(failure),
                          [&](db::Connection& conn) { rows = conn.CallProcedure(procedure, params); });
}

// Raises the outage held by the latch, and does nothing while the latch is not tripped.
void RaiseOutageMet() {
  if (db::OutageLatch::Tripped()) throw db::OutageLatch::Error();
}

// ---- failing a row, offline tills --------------------------------------------------

bool FailRow(TTriggerRecord& row, const std::string& text, int level, int direction) {
  // The result is always false, so a caller can log, fill ReturnMsg and leave with one return
  // statement.
  LogNote(text, level, direction);
  row.ReturnMsg = text;
  return false;
}

// ---- unit of work ---------------------------------------------------------------------

void WorkPart::Add(std::string_view statement) {
  Open() += statement;
  Close();
}

void WorkPart::Add(db::Statement statement) {
  OpenBound() = std::move(statement);
  Close();
}

// A part has two forms: plain text until the first bound statement, then a list of statements. The
// first call moves the text written so far into the list as one entry, so two text statements and
// one bound give statements = 3 but two entries. The reference is good until the next statement is
// opened.
db::Statement& WorkPart::OpenBound() {
  if (bound.empty() && !text.empty()) {
    // The statements written so far, as one statement without values.
    text.resize(text.size() - 2);  // its last " ;"
    bound.emplace_back(std::move(text));
    // A moved-from string has no certain content, and Bytes and the test above need it empty.
    text.clear();
  }
  // The caller fills a statement after this returns, so its size is known only when the next one
  // is opened. The 4 stands for " ;" and the line break; Bytes adds the last statement itself.
  if (!bound.empty()) bound_bytes += bound.back().Bytes() + 4;
  return bound.emplace_back();
}

// Once a part holds bound statements, plain ones go into the list too, which keeps their order.
// The caller appends to the string and then calls Close.
std::string& WorkPart::Open() {
  if (!bound.empty()) return OpenBound().Text();
  if (statements) text += "\r\n";
  return text;
}

void WorkPart::Close() {
  if (bound.empty()) text += " ;";
  ++statements;
}

std::string WorkPart::Sql() const { return bound.empty() ? text : BoundPartText(bound); }

size_t WorkPart::Bytes() const { return text.size() + bound_bytes + (bound.empty() ? 0 : bound.back().Bytes() + 4); }

// LastError is cleared so that what it holds afterwards comes from this unit. The connection is
// handed over as it stands, without being opened here.
StreamedWork::StreamedWork(Database database) {
  SessionContext.LastError.clear();
  const DatabaseInfo& info = Info(database);
  unit_ = std::make_unique<PartsTransaction>(info.connection(), info.error_file(), info.tell_operator);
}

StreamedWork::~StreamedWork() = default;

bool StreamedWork::Run(const WorkPart& part) {
  // Empty parts are counted too, so failed_ is in the caller's own numbering.
  const size_t index = handed_++;
  if (!part.statements) return !unit_->Failed();
  // Stops moving once the unit has failed. If part 2 fails and part 3 is still handed in,
  // last_ran_ stays 2 and the failure is charged to part 2.
  if (!unit_->Failed()) last_ran_ = index;
  const bool ran =
      part.bound.empty() ? unit_->Run(part.text, part.params.empty() ? nullptr : &part.params) : unit_->Run(part.bound);
  if (ran) return true;
  failed_ = last_ran_;
  return false;
}

bool StreamedWork::Commit() {
  if (unit_->Commit()) return true;
  // A failed commit belongs to no part, so the last one that ran is named.
  failed_ = last_ran_;
  return false;
}

void StreamedWork::Abandon() { unit_->Abandon(); }

bool RunUnitOfWork(Database database, const std::vector<WorkPart>& parts, size_t* failed_part,
                   const std::function<void(size_t part)>& after_part) {
  SessionContext.LastError.clear();
  std::vector<std::string> texts;
  // With parts 0 and 2 filled and part 1 empty this holds 0 and 2, so a failure at text 1 is
  // reported as part 2. The four lists must grow together, one entry per part that has statements.
  std::vector<size_t> index;  // part of each text
  std::vector<const db::Params*> bound;
  std::vector<const std::vector<db::Statement>*> statements;
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].statements) {
      // A bound part leaves its text empty, its statements going along in the last list; the entry
      // is still needed to keep the positions equal.
      texts.push_back(parts[i].bound.empty() ? parts[i].text : std::string());
      index.push_back(i);
      bound.push_back(parts[i].params.empty() ? nullptr : &parts[i].params);
      statements.push_back(parts[i].bound.empty() ? nullptr : &parts[i].bound);
    }
  // With nothing to run the result is true, and neither a transaction is started nor after_part
  // called.
  if (texts.empty()) return true;
  std::function<void(size_t)> ran;
  if (after_part) ran = [&](size_t t) { after_part(index[t]); };
  size_t failed = 0;
  const DatabaseInfo& info = Info(database);
  bool ok = ExecPartsInTransaction(info.connection(), texts, info.error_file(), info.tell_operator, &failed, ran, bound,
                                   statements);
  // failed_part is written on failure alone; after a success it keeps the caller's value.
  if (!ok && failed_part) *failed_part = index[failed];
  return ok;
}

// ---- batch routines ----------------------------------------------------------------

namespace {
// A batch of SQLMemo1 / SQLMemo2 as one unit of work; the batch is emptied
// before it runs.
bool RunMemo(Database database, std::vector<std::string>& batch) {
  WorkPart part;
  part.text = BatchText(batch);
  // Set by hand because the text was not built through Add. An empty batch gives 0, which
  // RunUnitOfWork skips and answers with true.
  part.statements = batch.size();
  // Done ahead of the run so that a failure or an exception leaves no old statements to be sent
  // with the next batch.
  batch.clear();
  return RunUnitOfWork(database, {part});
}
// Any number other than 1 picks SQLMemo2.
std::vector<std::string>& Memo(int xMemoNo) { return xMemoNo == 1 ? SQLMemo1 : SQLMemo2; }
}  // namespace

bool zel_ExecSQL(int xMemoNo) { return RunMemo(Database::kStore, Memo(xMemoNo)); }
bool rem_ExecSQL(int xMemoNo) { return RunMemo(Database::kHeadOffice, Memo(xMemoNo)); }
// Uses the same list as memo 1 of the other two routines, so statements for one database must be
// run before those for another are added.
bool cmn_ExecSQL() { return RunMemo(Database::kCommon, SQLMemo1); }

}  // namespace tarvo
