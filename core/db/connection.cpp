/*
 * Carries each database call of a connection through Connection::Run, which passes the fault seam,
 * applies the failover rule, and stamps any DbError with role and table before noting it in the
 * outage latch. The engines supply the Do... methods that Run wraps, while Begin, Commit and
 * Rollback keep the transaction flag that decides whether a lost link may be repaired. Results
 * come back either whole, as a ResultSet handing out Field views into its own storage, or row by
 * row through a RowCursor registered with its connection. Closing a connection has to end those
 * cursors first, because each side holds a plain pointer to the other. The latch and the fault
 * plan are shared by the whole process.
 */
#include "core/db/connection.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <type_traits>

#include "core/strings.h"

namespace tarvo::db {

bool IsEmbeddedConnector(const std::string& connector) { return SameText(Trim(connector), "SQLite"); }

// ---- Field -----------------------------------------------------------------

const std::string& Field::Name() const {
  // Static because a reference is returned and must stay valid after the call.
  static const std::string kNoName;
  return name_ ? *name_ : kNoName;
}

std::string Field::AsString() const { return IsNull() ? std::string() : **value_; }

int64_t Field::AsInteger() const {
  if (IsNull()) return 0;
  const std::string& s = **value_;
  // Blank text counts as zero, like NULL, and is not a conversion error.
  if (Trim(s).empty()) return 0;
  // Whole numbers skip the double below, which cannot hold every integer above 2^53:
  // 9007199254740993 would come back as 9007199254740992.
  if (IsWholeNumber(s)) return StrToInt(s);
  try {
    double d = StrToFloat(s);
    return static_cast<int64_t>(std::trunc(d));
  } catch (const std::invalid_argument&) {
    throw ConversionError("'" + s + "' is not a valid integer value for field '" + Name() + "'");
  }
}

double Field::AsFloat() const {
  if (IsNull()) return 0;
  const std::string& s = **value_;
  if (Trim(s).empty()) return 0;
  try {
    return StrToFloat(s);
  } catch (const std::invalid_argument&) {
    throw ConversionError("'" + s + "' is not a valid floating point value for field '" + Name() + "'");
  }
}

bool Field::AsBoolean() const {
  if (IsNull()) return false;
  std::string s = UpperCase(Trim(**value_));
  // Any other text, "YES" and "2" included, reads as false without an error.
  return s == "1" || s == "-1" || s == "TRUE" || s == "Y" || s == "T";
}

// ---- ResultSet -------------------------------------------------------------

ResultSet::ResultSet(std::vector<std::string> columns, std::vector<std::vector<std::optional<std::string>>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

namespace {

// Folds ASCII letters alone, whatever the locale. Hash and comparison must fold alike, or equal
// names would start at different slots and miss each other.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// FNV-1a of the name's upper-cased letters.
uint32_t NoCaseHash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(UpperAscii(c))) * 16777619u;
  return h;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

}  // namespace

// Builds the name index on the first look-up, then probes from the name's hash slot until a match
// or an empty slot. Returns -1 for an unknown name.
int ResultSet::ColumnIndex(std::string_view name) const {
  if (columns_.empty()) return -1;
  if (index_.empty()) {
    // A power of two, so that size - 1 works as a mask, and at least twice the column count: 5
    // columns give 16 slots. At most half the slots fill up, so every probe meets an empty one and
    // ends.
    size_t size = 8;
    while (size < 2 * columns_.size()) size *= 2;
    index_.assign(size, 0);
    for (size_t c = 0; c < columns_.size(); ++c) {
      for (size_t at = NoCaseHash(columns_[c]) & (size - 1);; at = (at + 1) & (size - 1)) {
        if (index_[at] == 0) {
          index_[at] = static_cast<uint32_t>(c + 1);
          break;
        }
        // With columns "ID" and "Id" the second gets no slot; it can still be read by position.
        if (SameNoCase(columns_[index_[at] - 1], columns_[c])) break;  // the first one wins
      }
    }
  }
  const size_t mask = index_.size() - 1;
  for (size_t at = NoCaseHash(name) & mask; index_[at] != 0; at = (at + 1) & mask)
    if (SameNoCase(columns_[index_[at] - 1], name)) return static_cast<int>(index_[at] - 1);
  return -1;
}

bool ResultSet::HasColumn(std::string_view name) const { return ColumnIndex(name) >= 0; }

Field ResultSet::Get(size_t row, std::string_view column) const {
  int c = ColumnIndex(column);
  if (c < 0) throw DbError("Field '" + std::string(column) + "' not found");
  // An unknown row raises std::out_of_range, not DbError. The column offset within the row is
  // unchecked, so each row must hold a value for every column.
  return Field(&rows_.at(row)[static_cast<size_t>(c)], &columns_[static_cast<size_t>(c)]);
}

Field ResultSet::Get(size_t row, size_t column) const { return Field(&rows_.at(row).at(column), &columns_.at(column)); }

// ---- RowCursor -----------------------------------------------------------------

RowCursor::~RowCursor() {
  // A cursor that outlives its connection's Close has no owner left and must not touch the list.
  if (!owner_) return;
  auto& open = owner_->cursors_;
  for (size_t i = 0; i < open.size(); ++i)
    if (open[i] == this) {
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

// Scans the names on each call, and Get by name goes through here, so a long read does better to
// look the position up once.
size_t RowCursor::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (SameText(columns_[i], name)) return i;
  throw DbError("Field '" + name + "' not found");
}

bool RowCursor::Next() {
  // Set at the end and after a DbError, so later calls give false and do not reach Fetch on a
  // released statement.
  if (done_) return false;
  try {
    // Raised inside the try so that it too is given the role and noted in the latch.
    if (!owner_) throw DbError("The connection of the read is closed", DbErrorKind::kLinkLost);
    FaultInjector::CheckFetch(role_);
    if (Fetch()) return true;
    done_ = true;
    return false;
  } catch (DbError& e) {
    done_ = true;
    // Without an owner the statement was already released by EndCursors.
    if (owner_) Release();
    e.Place(role_, "");
    OutageLatch::Note(e);
    throw;
  }
}

// ---- outages -------------------------------------------------------------------

bool IsOutage(const std::exception& e) {
  const auto* d = dynamic_cast<const DbError*>(&e);
  return d && d->IsOutage();
}

namespace {
// The kind doubles as the tripped flag: a kStatement error here means no outage has been noted.
DbError g_outage("");
std::string g_outage_message;
bool g_outage_told = false;
}  // namespace

void OutageLatch::Reset() {
  g_outage = DbError("");
  g_outage_message.clear();
  g_outage_told = false;
}
void OutageLatch::Note(const DbError& e) {
  if (!e.IsOutage()) return;
  g_outage = e;
  g_outage_message = e.what();
}
bool OutageLatch::Tripped() { return g_outage.IsOutage(); }
DbErrorKind OutageLatch::Kind() { return g_outage.Kind(); }
const std::string& OutageLatch::Message() { return g_outage_message; }
const DbError& OutageLatch::Error() { return g_outage; }
bool OutageLatch::FirstNotice() {
  // Note leaves the told flag alone, so a second outage before Reset gives no second notice.
  if (!Tripped() || g_outage_told) return false;
  g_outage_told = true;
  return true;
}

void RaiseLinkLost(const std::string& message, ConnectionRole role) {
  DbError e(message, DbErrorKind::kLinkLost);
  // Placed before Note, because the latch keeps a copy.
  e.Place(role, "");
  OutageLatch::Note(e);
  throw e;
}

namespace {
struct Word {
  std::string upper, text;
};

// The words of sql (upper-cased and as written), brackets and double quotes
// dropped from names; string literals skipped.
std::vector<Word> Words(const std::string& sql) {
  std::vector<Word> words;
  Word word;
  auto flush = [&] {
    if (!word.text.empty()) words.push_back(word);
    word = Word{};
  };
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'') {
      flush();
      for (++i; i < sql.size(); ++i) {
        if (sql[i] != '\'') continue;
        // A doubled quote is a quote inside the literal: 'it''s' is skipped as one string.
        if (i + 1 < sql.size() && sql[i + 1] == '\'') {
          ++i;
          continue;
        }
        break;
      }
      continue;
    }
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '#' || c == '@') {
      word.text.push_back(c);
      word.upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    } else if (c != '[' && c != ']' && c != '"') {
      flush();
    }
  }
  flush();
  return words;
}
}  // namespace

// Collects the distinct tables written and the first one read. "INSERT INTO A SELECT x FROM B"
// gives A, since a write outranks a read; "UPDATE A SET x = 1; DELETE FROM B" writes two tables
// and gives an empty string.
std::string StatementTable(const std::string& sql) {
  const std::vector<Word> words = Words(sql);
  std::vector<std::string> written;
  std::string read;
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    const std::string& w = words[i].upper;
    const std::string& next = words[i + 1].upper;
    std::string table;
    if ((w == "INSERT" || w == "MERGE" || w == "DELETE") && (next == "INTO" || next == "FROM") && i + 2 < words.size())
      table = words[i + 2].text;
    else if (w == "UPDATE")
      table = words[i + 1].text;
    if (!table.empty()) {
      const bool seen =
          std::any_of(written.begin(), written.end(), [&](const std::string& t) { return SameText(t, table); });
      // The FROM of a DELETE names a written table, already collected. In "FROM (SELECT x FROM T)"
      // the outer FROM is passed over and the inner one supplies T.
      if (!seen) written.push_back(table);
    } else if (w == "FROM" && read.empty() && (i == 0 || words[i - 1].upper != "DELETE") && next != "SELECT") {
      read = words[i + 1].text;
    }
  }
  if (written.size() == 1) return written[0];
  return written.empty() ? read : std::string();
}

// ---- FaultInjector -----------------------------------------------------------

namespace {
// Guards the plan and the counter together; Aimed reads the plan and expects its caller to hold
// the lock.
std::mutex g_fault_mutex;
FaultPlan g_plan;
int64_t g_calls = 0;

bool Aimed(ConnectionRole role) { return !g_plan.target || *g_plan.target == role; }

const char* FaultText(DbErrorKind kind) {
  switch (kind) {
    case DbErrorKind::kLinkLost:
      return "injected lost connection";
    case DbErrorKind::kTransient:
      return "injected lock wait";
    case DbErrorKind::kFull:
      return "injected full disk";
    case DbErrorKind::kCancelled:
      return "injected statement time-out";
    case DbErrorKind::kStatement:
      break;
  }
  return "injected fault";
}
}  // namespace

void FaultInjector::Arm(const FaultPlan& plan) {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  g_plan = plan;
  // Counting restarts with each plan, so "at" is relative to the last Arm or Disarm.
  g_calls = 0;
}
void FaultInjector::Arm(int64_t fail_at) { Arm(FaultPlan{.at = fail_at}); }
void FaultInjector::ArmLostConnection(int64_t fail_at) {
  Arm(FaultPlan{.at = fail_at, .kind = DbErrorKind::kLinkLost});
}
void FaultInjector::Disarm() { Arm(FaultPlan{}); }
int64_t FaultInjector::Calls() {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  return g_calls;
}
void FaultInjector::Check(ConnectionRole role) {
  DbErrorKind kind;
  {
    std::lock_guard<std::mutex> lock(g_fault_mutex);
    if (!Aimed(role)) return;
    int64_t n = ++g_calls;
    // With at = 3, calls 1 and 2 pass and call 3 fails; call 4 fails only under a persistent plan.
    // With at = 0 calls are counted but none fails.
    if (g_plan.at <= 0 || n < g_plan.at || (n > g_plan.at && !g_plan.persistent)) return;
    kind = g_plan.kind;
  }
  throw DbError(FaultText(kind), kind);
}
void FaultInjector::CheckFetch(ConnectionRole role) {
  {
    std::lock_guard<std::mutex> lock(g_fault_mutex);
    if (!g_plan.fetches) return;
  }
  // Called after the lock is released, since Check takes the same non-recursive mutex.
  Check(role);
}
bool FaultInjector::Failing(ConnectionRole role) {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  return g_plan.at > 0 && g_plan.persistent && Aimed(role) && g_calls >= g_plan.at;
}

// ---- Connection --------------------------------------------------------------

template <typename Call>
auto Connection::Run(bool rerun, const std::string* sql, Call call) -> decltype(call()) {
  using Result = decltype(call());
  // One attempt. The fault check sits inside it, so a rerun counts as another call: a one-time
  // fault on call N hits the first attempt and lets the rerun, call N + 1, through.
  auto once = [&]() -> Result {
    FaultInjector::Check(role_);
    if constexpr (std::is_void_v<Result>) {
      call();
      ++successes_;
    } else {
      Result result = call();
      ++successes_;
      return result;
    }
  };
  try {
    // Inside the outer try, so a failed reconnection is also placed and noted.
    if (failover_ && !IsOpen()) Reconnect();
    try {
      return once();
    } catch (const DbError& e) {
      // Within a unit of work the lost session took the earlier statements with it; carrying on
      // over a new link would commit just the remainder.
      if (!failover_ || !e.ConnectionLost() || in_transaction_) throw;
      Reconnect();
      // The link is renewed before the error goes up, so the next call finds it working.
      if (!rerun) throw;
    }
    return once();
  } catch (DbError& e) {
    e.Place(role_, sql ? StatementTable(*sql) : std::string());
    OutageLatch::Note(e);
    throw;
  }
}

void Connection::Reconnect() {
  try {
    Close();
    Open(*failover_);
  } catch (const std::exception& e) {
    // Whatever kind of error Open raised, the caller sees a lost link, which counts as an outage.
    throw DbError(std::string("The connection is lost and could not be made again: ") + e.what(),
                  DbErrorKind::kLinkLost);
  }
}

void Connection::Begin() {
  if (in_transaction_) throw DbError("a transaction is already active");
  Run(true, nullptr, [&] { DoBegin(); });
  // Set after success, so a failed Begin leaves nothing to roll back.
  in_transaction_ = true;
}

void Connection::Commit() {
  if (!in_transaction_) throw DbError("no transaction is active");
  try {
    // The transaction flag is still set here, so a link lost during the commit is not repaired and
    // the commit not repeated. Rollback below needs the flag too.
    Run(false, nullptr, [&] { DoCommit(); });
  } catch (...) {
    Rollback();
    throw;
  }
  in_transaction_ = false;
}

void Connection::Rollback() {
  if (!in_transaction_) return;
  // Cleared first, so that a further Rollback does nothing whichever way this one ends.
  in_transaction_ = false;
  try {
    if (FaultInjector::Failing(role_)) throw DbError("injected rollback failure");
    DoRollback();
  } catch (...) {
    // The unit of work is over either way: ending the session leaves nothing
    // of it committed.
    try {
      Close();
    } catch (...) {
    }
  }
}

void Connection::ExecuteBatch(const std::string& sql) {
  // With failover on, a link lost outside a unit of work runs the batch again from its first
  // statement, so its statements must bear repeating.
  Run(true, &sql, [&] { DoExecuteBatch(sql); });
}

ResultSet Connection::Query(const std::string& sql, const Params& params) {
  return Run(false, &sql, [&] { return DoQuery(sql, params); });
}

ResultSet Connection::CallProcedure(const std::string& name, const Params& params) {
  return Run(false, nullptr, [&] { return DoCallProcedure(name, params); });
}

ResultSet Connection::QueryPrepared(const std::string& sql, const Params& params) {
  return Run(false, &sql, [&] { return DoQueryPrepared(sql, params); });
}

ResultSet Connection::Query(const Statement& statement) {
  // The text overload makes its own Run, so this returns before entering one and the call is
  // counted once.
  if (statement.ValueCount() == 0) return Query(statement.Text());
  return Run(false, &statement.Text(), [&] { return DoQueryBound(statement); });
}

void Connection::Execute(const Statement& statement) {
  Run(true, &statement.Text(), [&] { DoExecute(statement); });
}

void Connection::Execute(const std::vector<Statement>& statements) {
  std::string failed;  // the text of the statement that failed, for its table
  // Run reads the text through the pointer when it handles an error, after the lambda has filled
  // it in. A fault raised before any statement ran leaves it empty, and no table is named.
  Run(true, &failed, [&] {
    for (const Statement& s : statements) {
      try {
        DoExecute(s);
      } catch (...) {
        failed = s.Text();
        throw;
      }
    }
  });
}

std::unique_ptr<RowCursor> Connection::OpenCursor(const std::string& sql, const Params& params) {
  std::unique_ptr<RowCursor> cursor = Run(false, &sql, [&] { return DoOpenCursor(sql, params); });
  cursor->owner_ = this;
  cursor->role_ = role_;
  // The caller owns the cursor; the list holds a plain pointer that the cursor's destructor
  // removes.
  cursors_.push_back(cursor.get());
  return cursor;
}

void Connection::EndCursors() {
  std::vector<RowCursor*> open;
  open.swap(cursors_);
  for (RowCursor* c : open) {
    c->Release();
    // Makes a later Next raise a lost link and keeps the destructor away from this connection.
    c->owner_ = nullptr;
  }
}

namespace {
// The rows of a fully fetched result, one at a time.
class FetchedCursor final : public RowCursor {
 public:
  // The names are copied, because Release empties rows_ while Columns must go on answering.
  explicit FetchedCursor(ResultSet rows) : rows_(std::move(rows)) { columns_ = rows_.Columns(); }

 protected:
  bool Fetch() override {
    if (next_ >= rows_.RowCount()) return false;
    row_ = rows_.Row(next_++);
    return true;
  }
  void Release() override { rows_ = ResultSet(); }

 private:
  ResultSet rows_;
  size_t next_ = 0;
};
}  // namespace

std::unique_ptr<RowCursor> Connection::DoOpenCursor(const std::string& sql, const Params& params) {
  return std::make_unique<FetchedCursor>(DoQuery(sql, params));
}

// If Begin raises, the object is never constructed and its destructor does not run, so a
// transaction already active on the connection is not rolled back.
Transaction::Transaction(Connection& connection) : connection_(connection) { connection_.Begin(); }

Transaction::~Transaction() {
  if (!done_) connection_.Rollback();
}

void Transaction::Commit() {
  // Set before the commit, as Connection::Commit rolls back by itself when it fails.
  done_ = true;
  connection_.Commit();
}

}  // namespace tarvo::db
