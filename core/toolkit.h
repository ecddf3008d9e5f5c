// The handler toolkit: what a trigger handler composes, reads, reports and
// runs with. A handler includes this header and the records it fills.
//
// Databases. Database names one of the three connections; DatabaseConnection
// gives it open (db::DbError "... is not connected" when it is not).
//
// Composer. A SqlRow is one row of a statement: its columns as the statement
// spells them (kBracketed writes each as [name]) and their values as SQL text.
// Text() quotes with QuotedStr; Int() and Float() write IntToStr / FloatToStr
// and quote that; Flag() writes -1 or 0 unquoted; Field() reads a result field
// as a Reading says (NULL gives "" or 0). The Append routines write at the end
// of out, in place:
//   AppendInsert      "INSERT INTO t ( c1, c2 ) VALUES ( v1,v2)"; every
//                     composed INSERT goes through db::AppendInsert
//   AppendWhere       " WHERE k1 = v1" + and + "k2 = v2" ... (and is
//                     kAlignedAnd "   AND " or kPlainAnd " AND "; a Compare
//                     item writes its own operator); WhereSql gives it as a
//                     string
//   AppendUpdate      "UPDATE t SET c1 = v1,c2 = v2" [+ "," + more] + where
//   AppendDelete      "DELETE FROM t" + where
//   AppendUpsert      the dialect's update-or-insert of one row by its keys
//   UpsertSQL         the same as a statement of its own
//   AppendInsertIfMissing  the dialect's insert of a row its keys do not find
//
// Read or fail. ReadOrFail runs one query and gives its rows. A statement
// error is reported as the ReadFailure says and gives false (with .raise it is
// raised again after the report, and the pass fails the row with it). An
// outage (a lost link or a transient error, db::IsOutage) is neither reported
// nor turned into false: it goes up unchanged, the pass ends and the row stays
// open. ReadOrReport is the same with a report routine of the caller's.
// A Select's read runs with its values bound (Select::Bound), through the
// connection's kept statements. ReadOrFail with params runs its statement
// through the kept statements too (QueryPrepared): for reads whose text is
// the same on every call, the values bound as :Name parameters (a Select's
// values are then written as literals). StreamOrReport opens a streamed read
// (db::RowCursor) under the same rules; null after a reported error.
//
// Field readers. TextOf, WholeOf, FloatOf and FlagOf read one field of a
// result as db::Field reads it (NULL as "", 0, 0.0, false); ResultRow reads
// the fields of one row the same way. Handlers read result fields with these
// only.
//
// Select composer. A Select is one read: what, from which table (and joined
// tables), the dialect's no-lock hint and row limit, the WHERE of a SqlRow of
// keys (with Compare items) and further Conditions (AnyOf: an OR group in
// parentheses; AllOf; NULL tests), GROUP BY / ORDER BY tails, and the
// spacing the statement's text has. It is a SqlFor. Every value goes through
// a SqlRow and WhereSql; the composer quotes nothing itself.
//
// Errors of a step. RunOrReport runs a step and reports what it raises, an
// outage excepted; CallOrFail is ReadOrFail for a stored procedure;
// RaiseOutageMet raises an outage a call answered with false. A handler
// names no outage and catches no db::DbError itself.
//
// FailRow puts a text into the log and the row's ReturnMsg and gives false.
//
// Offline tills: SendOfflineTills (core/records/otltrig.h), built on FailRow.
//
// Unit of work. RunUnitOfWork runs parts (each a batch of statements written
// "statement ;" one per line, as AddSQL1 writes them) as one transaction on one
// database, through ExecPartsInTransaction. It is the one routine every batch
// runs through: a handler adds its statements to a local WorkPart and runs it
// here; zel_ExecSQL / rem_ExecSQL / cmn_ExecSQL run their batch as one part. Empty parts are skipped; nothing
// to run is true without a transaction. after_part(i) is called when part i
// has run, before the commit. On failure: rolled back, every part's text in
// the database's error file, LastError "SQL Error" + CR + the message, the
// modal message (store and head office; not the common database), false, and
// the failing part in *failed_part. A part with params runs its one statement
// with them (WorkPart::params).
//
// StreamedWork is the same unit of work with its parts handed over one by one
// while they are composed (db::PartsTransaction): Run(part) runs it at once,
// false once the unit failed (then reported as above, the error file holding
// the parts handed over); Commit ends it; FailedPart is the index of the
// failing part among those handed over, empty ones counted (a failed commit
// counts against the last one that ran). Abandon, or the end of the object,
// rolls an unfinished unit back without a report.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/connection.h"
#include "core/globals.h"

namespace tarvo {

// ---- databases -------------------------------------------------------------------

enum class Database { kStore, kHeadOffice, kCommon };

db::Connection& DatabaseConnection(Database database);
// The most values one statement on the database may bind (its dialect's; the
// smallest of the engines' when it is not connected).
size_t MaxBoundValues(Database database);

// ---- shared branches -------------------------------------------------------------

// A branch's shared branch of a module: shared without its trailing blanks
// (a CHAR column's padding, which the database's comparisons ignore), own
// where that leaves it empty.
std::string SharedBranch(std::string_view shared, std::string_view own);
// The branch that keeps the login company's stock rows (items, balances,
// prices, kits): the login branch's SysBRShare SHSTK, the login branch where
// it shares none (no row, or an SHSTK empty or of blanks). Every read or
// write of those rows for the login company takes it, unless the row itself
// names another branch.
std::string StockBranch();
// The branch that keeps the login company's debtor rows: SHDEB, likewise.
std::string DebtorBranch();

// ---- composer --------------------------------------------------------------------

// How a result field is read and written.
enum class Reading {
  kText,     // text, NULL -> '' ; quoted
  kInteger,  // whole number, NULL -> 0 ; quoted digits
  kFloat,    // number, NULL -> 0 ; quoted general decimal form
  kFlag      // Boolean, NULL -> false ; -1 / 0 without quotes
};

// The readings by their short names, for tables of columns
// (`using namespace readings;`).
namespace readings {
inline constexpr Reading kText = Reading::kText;
inline constexpr Reading kInteger = Reading::kInteger;
inline constexpr Reading kFloat = Reading::kFloat;
inline constexpr Reading kFlag = Reading::kFlag;
}  // namespace readings

// The field as statement text before quoting: the text, IntToStr, FloatToStr,
// or "-1" / "0".
std::string FieldText(const db::Field& field, Reading reading);

inline constexpr std::string_view kAlignedAnd = "   AND ";
inline constexpr std::string_view kPlainAnd = " AND ";

class SqlRow {
 public:
  enum Spelling { kAsGiven, kBracketed };
  explicit SqlRow(Spelling spelling = kAsGiven, std::string_view column_separator = ", ")
      : spelling_(spelling), separator_(column_separator) {}
  // A row whose column names are written in brackets.
  static SqlRow Bracketed() { return SqlRow(kBracketed); }

  SqlRow& Text(std::string_view column, std::string_view value);
  SqlRow& Int(std::string_view column, int64_t value);
  SqlRow& Float(std::string_view column, double value);
  SqlRow& Flag(std::string_view column, bool value);
  SqlRow& Field(std::string_view column, const db::Field& value, Reading reading);
  // A value that is SQL text already (a QuotedStr result).
  SqlRow& Sql(std::string_view column, std::string_view sql);
  // A value of kind given as it is bound (Text, Int, Float, Flag write these).
  SqlRow& Typed(std::string_view column, db::ValueKind kind, std::string_view value);
  // Item i of other, value or SQL text, under column.
  SqlRow& ItemOf(std::string_view column, const SqlRow& other, size_t i);
  // A condition other than equality for AppendWhere: column op 'value' (op
  // such as "<>", ">"); only for WHERE rows.
  SqlRow& Compare(std::string_view column, std::string_view op, std::string_view value);

  size_t Size() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  std::string_view Column(size_t i) const;
  std::string_view Value(size_t i) const;
  std::string_view Operator(size_t i) const;  // "=" unless set by Compare
  // True when item i is a value (Text, Int, Float, Flag, Field), not SQL text.
  bool IsValue(size_t i) const { return items_.at(i).kind >= 0; }
  db::ValueKind KindOf(size_t i) const { return static_cast<db::ValueKind>(items_.at(i).kind); }
  // The value of item i as it is bound (unquoted).
  std::string_view Bound(size_t i) const;
  const std::string& Columns() const { return columns_; }  // "c1, c2" (the column separator between)
  const std::string& Values() const { return values_; }    // "v1,v2"
  void Clear();

 private:
  // Adds the column; the value is then appended to values_.
  std::string& Begin(std::string_view column);
  void End();
  // Adds a value of kind: quoted (a flag bare) in values_, as it is in raw_.
  void AddValue(std::string_view column, db::ValueKind kind, std::string_view value);

  struct Item {
    size_t column, column_size, value, value_size;
    std::string op = "=";
    int kind = -1;  // a db::ValueKind, or -1 for SQL text
    size_t raw = 0, raw_size = 0;
  };
  Spelling spelling_;
  std::string separator_;
  std::string columns_, values_, raw_;
  std::vector<Item> items_;
};

void AppendInsert(std::string& out, std::string_view table, const SqlRow& row);
void AppendWhere(std::string& out, const SqlRow& keys, std::string_view and_sep = kAlignedAnd);
// The same WHERE as a string of its own.
std::string WhereSql(const SqlRow& keys, std::string_view and_sep = kAlignedAnd);
void AppendUpdate(std::string& out, std::string_view table, const SqlRow& set, std::string_view where,
                  std::string_view more = {});
void AppendDelete(std::string& out, std::string_view table, std::string_view where);

// One keyed row for the dialect's conditional statements.
struct KeyedRow {
  std::string_view table{};     // existence test and update
  const SqlRow& keys;           // the row's WHERE
  const SqlRow& insert;         // the insert's columns and values
  const SqlRow* set = nullptr;  // the update's assignments (upsert only)
  std::string_view and_sep = kAlignedAnd;
  std::string_view probe = "[RecID]";
  std::string_view insert_table{};  // empty: table
  // The keys find one row at most and probe is the row key (db::UpsertParts).
  bool single_row = false;
};
void AppendUpsert(std::string& out, const db::Dialect& dialect, const KeyedRow& row);
void AppendInsertIfMissing(std::string& out, const db::Dialect& dialect, const KeyedRow& row);
// AppendUpsert of one row as a statement of its own; single_row as in KeyedRow.
std::string UpsertSQL(const db::Dialect& dialect, std::string_view table, const SqlRow& keys, const SqlRow& set,
                      const SqlRow& insert, bool single_row = false);

// The same statements with their values bound (db::Statement): the text as
// above with a ? marker where each value was (SQL items written as they are),
// the values in marker order. Rendered, each reads as the string form does.
void AppendInsert(db::Statement& out, std::string_view table, const SqlRow& row);
void AppendUpdate(db::Statement& out, std::string_view table, const SqlRow& set, const SqlRow& keys,
                  std::string_view and_sep = kAlignedAnd);
void AppendDelete(db::Statement& out, std::string_view table, const SqlRow& keys,
                  std::string_view and_sep = kAlignedAnd);
void AppendUpsert(db::Statement& out, const db::Dialect& dialect, const KeyedRow& row);
void AppendInsertIfMissing(db::Statement& out, const db::Dialect& dialect, const KeyedRow& row);
db::Statement UpsertStatement(const db::Dialect& dialect, std::string_view table, const SqlRow& keys, const SqlRow& set,
                              const SqlRow& insert, bool single_row = false);

// A whole INSERT of text values, each through QuotedStr (record classes);
// separator goes between the columns.
struct InsertColumn {
  std::string_view column{};
  std::string value{};
};
std::string InsertSQL(std::string_view table, std::initializer_list<InsertColumn> columns,
                      std::string_view separator = ", ");

// ---- field readers -------------------------------------------------------------------

// A field of a result as db::Field reads it: NULL as "", 0, 0.0 or false; a
// text that is no number raises db::ConversionError; a column the result does
// not have raises db::DbError naming it.
std::string TextOf(const db::ResultSet& rows, size_t row, std::string_view column);
int64_t WholeOf(const db::ResultSet& rows, size_t row, std::string_view column);  // a decimal truncated
double FloatOf(const db::ResultSet& rows, size_t row, std::string_view column);
bool FlagOf(const db::ResultSet& rows, size_t row, std::string_view column);  // "1", "-1", "Y", "T", "TRUE"

// One row of a result, read with the same readers.
class ResultRow {
 public:
  ResultRow(const db::ResultSet& rows, size_t row) : rows_(&rows), row_(row) {}
  std::string Text(std::string_view column) const { return TextOf(*rows_, row_, column); }
  int64_t Whole(std::string_view column) const { return WholeOf(*rows_, row_, column); }
  double Float(std::string_view column) const { return FloatOf(*rows_, row_, column); }
  bool Flag(std::string_view column) const { return FlagOf(*rows_, row_, column); }
  db::Field Get(std::string_view column) const { return rows_->Get(row_, column); }

 private:
  const db::ResultSet* rows_;
  size_t row_;
};

// ---- read or fail ------------------------------------------------------------------

// The statement of a read in the dialect of its database.
using SqlFor = std::function<std::string(const db::Dialect&)>;

// How a statement error of a read is reported: text + separator (CR unless
// set) + the database message (text alone without with_message).
struct ReadFailure {
  std::string text{};
  bool with_message = true;
  bool log = true;  // a log line of level and direction
  int level = 0;
  int direction = 0;
  TTriggerRecord* row = nullptr;  // its ReturnMsg takes the report
  std::string* also = nullptr;    // takes the report too
  // Set: the System Error window of this number (program, routine) instead
  // of the log line.
  std::string error_no{};
  std::string program{};
  std::string routine{};
  bool raise = false;            // raised again after the report
  std::string separator = "\r";  // between text and the database message
};

// "SQL Error Reading : " + table + CR + message, logged and left in ReturnMsg.
ReadFailure SqlReadError(std::string_view table, TTriggerRecord& row);

bool ReadOrFail(Database database, const SqlFor& sql, db::ResultSet& rows, const ReadFailure& failure);
bool ReadOrReport(Database database, const SqlFor& sql, db::ResultSet& rows,
                  const std::function<void(const db::DbError&)>& report);
bool ReadOrFail(Database database, const SqlFor& sql, const db::Params& params, db::ResultSet& rows,
                const ReadFailure& failure);
std::unique_ptr<db::RowCursor> StreamOrReport(Database database, const SqlFor& sql,
                                              const std::function<void(const db::DbError&)>& report);

// ---- select composer -------------------------------------------------------------

// A condition of a WHERE beside the keys of a SqlRow: the items of a SqlRow
// (each column op value, joined by AND), a column's NULL test, or a group of
// conditions joined by AND (AllOf) or OR (AnyOf). An AnyOf is written in
// parentheses; an AllOf of more than one condition is written in parentheses
// inside an AnyOf. A condition keeps its text as composed when it is made.
class Condition {
 public:
  Condition(const SqlRow& keys);  // its items joined by AND
  static Condition IsNull(std::string_view column);
  static Condition NotNull(std::string_view column);
  // column op expression: an expression of the statement's own that holds no
  // value (a bound parameter, a function), never a value spliced in.
  static Condition Expression(std::string_view column, std::string_view op, std::string_view expression);
  static Condition AllOf(std::initializer_list<Condition> conditions);
  static Condition AnyOf(std::initializer_list<Condition> conditions);
  static Condition AnyOf(std::span<const Condition> conditions);

  // The condition with its values as literals, and as bound values.
  std::string Text() const { return bound_.Render(); }
  const db::Statement& Bound() const { return bound_; }
  bool Empty() const { return bound_.Text().empty(); }

 private:
  Condition() = default;
  db::Statement bound_;
  size_t count_ = 0;  // conditions joined by AND at its top (an AnyOf counts one)
};

// The ON conditions of a join where alias's columns equal other's:
// "alias.[c] = other.[c]" for each column, in order.
SqlRow SameColumns(std::string_view alias, std::string_view other, std::initializer_list<std::string_view> columns);

// The keys' WHERE with further conditions, each after and_sep, as a string
// (for AppendUpdate and AppendDelete).
std::string WhereSql(const SqlRow& keys, std::initializer_list<Condition> more, std::string_view and_sep = kAlignedAnd);

// The texts around the tables of an INNER JOIN.
struct JoinText {
  std::string_view join = " INNER JOIN ";
  std::string_view on = " ON ";
  std::string_view and_sep = kPlainAnd;  // between the ON conditions
};

// One read: "SELECT " + [row limit] + what + " FROM " + table + [hint], each
// joined table as join + table + [hint] + on + its conditions, then gap, the
// WHERE of the keys with each further condition after and_sep, and the GROUP
// BY / ORDER BY tails in the order given (+ the row limit's suffix). The hint
// is the dialect's no-lock hint (NoLock) after every table unless
// WithoutNoLock; the row limit the dialect's TopPrefix / LimitSuffix. Every
// value is in a SqlRow and goes out through WhereSql; the composer quotes
// nothing itself. The parts are composed when they are given; Bound() adds
// the dialect's texts and gives the read with a ? where each value of its
// SqlRows goes (db::Statement), Sql() the same read written with literals. A
// Select is a SqlFor (ReadOrFail and its kin take it); ReadOrFail and
// ReadOrReport run a Select's read with its values bound, through the
// connection's kept statements.
class Select {
 public:
  explicit Select(std::string_view what = "*");
  Select& From(std::string_view table);  // with its alias, if any ("STKMaster T0")
  Select& Join(std::string_view table, const SqlRow& on, const JoinText& text = {});
  // Written between the tables and the WHERE (a space where the text has two).
  Select& Gap(std::string_view gap);
  Select& Where(const SqlRow& keys, std::string_view and_sep = kAlignedAnd);
  Select& And(const Condition& condition);
  Select& GroupBy(std::string_view columns);  // " GROUP BY " + columns
  Select& OrderBy(std::string_view columns);  // " ORDER BY " + columns
  Select& Top(int rows);
  Select& WithoutNoLock();

  db::Statement Bound(const db::Dialect& dialect) const;
  std::string Sql(const db::Dialect& dialect) const;
  operator SqlFor() const;  // the statement in a dialect

 private:
  struct Joined {
    std::string join, table;
    db::Statement on;
  };
  std::string what_, table_, gap_, and_sep_ = std::string(kAlignedAnd), tail_;
  db::Statement where_;
  std::vector<Joined> joins_;
  int top_ = 0;
  bool hint_ = true;
};

// ---- errors of a step -------------------------------------------------------------

// A handler catches only what is the row's fault. An outage (a lost link, a
// lock wait or time-out, a full disk: db::IsOutage) always goes up unchanged:
// the pass ends and the row stays open.
//   RunOrReport runs step and gives true; an error it raises goes to report
//   while it is being handled (a `throw;` there raises it again) and gives
//   false. caught says which: any std::exception, or only a statement error
//   (db::DbError; other errors go up).
//   CallOrFail calls a stored procedure and gives its first result, under
//   ReadOrFail's rules.
//   RaiseOutageMet raises the outage that a call met and answered with false
//   (db::OutageLatch): a handler's loop ends there as the pass would.
enum class Caught { kAnyError, kStatementError };
bool RunOrReport(const std::function<void()>& step, const std::function<void(const std::exception&)>& report,
                 Caught caught = Caught::kAnyError);
bool CallOrFail(Database database, const std::string& procedure, const db::Params& params, db::ResultSet& rows,
                const ReadFailure& failure);
void RaiseOutageMet();

// ---- failing a row ---------------------------------------------------------------

bool FailRow(TTriggerRecord& row, const std::string& text, int level = 2, int direction = 1);

// ---- unit of work ---------------------------------------------------------------------

struct WorkPart {
  int stage = 0;  // the caller's label
  std::string text{};
  size_t statements = 0;
  // Set: the part is one statement run with these parameters (a binary value
  // bound as a parameter, never written into the text or the error file).
  db::Params params{};
  // Set: the part is these statements, each run with its values bound (the
  // text is unused); its text is their rendering, each ended " ;", one per
  // line (Sql()).
  std::vector<db::Statement> bound{};

  void Add(std::string_view statement);
  void Add(db::Statement statement);
  // In place: a new bound statement to write at the end; Close() ends it.
  db::Statement& OpenBound();
  // In place: Open() gives the text to write one statement at its end, Close() ends it.
  std::string& Open();
  void Close();
  // The part as text: text, or the bound statements rendered.
  std::string Sql() const;
  // What the part weighs: its text and values.
  size_t Bytes() const;

  size_t bound_bytes = 0;  // of the bound statements before the last (OpenBound keeps it)
};

bool RunUnitOfWork(Database database, const std::vector<WorkPart>& parts, size_t* failed_part = nullptr,
                   const std::function<void(size_t part)>& after_part = {});

// The batch routines: SQLMemo1 (xMemoNo 1) or SQLMemo2, emptied, run as one
// part on the store, the head office or (SQLMemo1) the common database.
bool zel_ExecSQL(int xMemoNo);
bool rem_ExecSQL(int xMemoNo);
bool cmn_ExecSQL();

class PartsTransaction;

class StreamedWork {
 public:
  explicit StreamedWork(Database database);
  ~StreamedWork();
  StreamedWork(const StreamedWork&) = delete;
  StreamedWork& operator=(const StreamedWork&) = delete;

  bool Run(const WorkPart& part);
  bool Commit();
  void Abandon();
  size_t FailedPart() const { return failed_; }

 private:
  std::unique_ptr<PartsTransaction> unit_;
  size_t handed_ = 0;    // parts handed over
  size_t last_ran_ = 0;  // the last one with statements
  size_t failed_ = 0;
};

}  // namespace tarvo
