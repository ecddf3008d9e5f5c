#include "core/db/connection.h"

#include <cmath>
#include <mutex>
#include <type_traits>

#include "core/db/odbc/odbc_connection.h"
#include "core/db/sqlite/sqlite_connection.h"
#include "core/strings.h"

namespace tarvo::db {

bool IsEmbeddedConnector(const std::string& connector) { return SameText(Trim(connector), "SQLite"); }

// ---- Field -----------------------------------------------------------------

const std::string& Field::Name() const {
  static const std::string kNoName;
  return name_ ? *name_ : kNoName;
}

std::string Field::AsString() const { return IsNull() ? std::string() : **value_; }

int64_t Field::AsInteger() const {
  if (IsNull()) return 0;
  const std::string& s = **value_;
  if (Trim(s).empty()) return 0;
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
  return s == "1" || s == "-1" || s == "TRUE" || s == "Y" || s == "T";
}

// ---- ResultSet -------------------------------------------------------------

ResultSet::ResultSet(std::vector<std::string> columns, std::vector<std::vector<std::optional<std::string>>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {
  for (size_t i = 0; i < columns_.size(); ++i) index_.emplace(UpperCase(columns_[i]), i);  // first one wins
}

int ResultSet::ColumnIndex(const std::string& name) const {
  auto it = index_.find(UpperCase(name));
  return it == index_.end() ? -1 : static_cast<int>(it->second);
}

bool ResultSet::HasColumn(const std::string& name) const { return ColumnIndex(name) >= 0; }

Field ResultSet::Get(size_t row, const std::string& column) const {
  int c = ColumnIndex(column);
  if (c < 0) throw DbError("Field '" + column + "' not found");
  return Field(&rows_.at(row)[static_cast<size_t>(c)], &columns_[static_cast<size_t>(c)]);
}

Field ResultSet::Get(size_t row, size_t column) const { return Field(&rows_.at(row).at(column), &columns_.at(column)); }

// ---- RowCursor -----------------------------------------------------------------

RowCursor::~RowCursor() {
  if (!owner_) return;
  auto& open = owner_->cursors_;
  for (size_t i = 0; i < open.size(); ++i)
    if (open[i] == this) {
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

size_t RowCursor::ColumnIndex(const std::string& name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (SameText(columns_[i], name)) return i;
  throw DbError("Field '" + name + "' not found");
}

bool RowCursor::Next() {
  if (done_) return false;
  try {
    if (!owner_) throw DbError("The connection of the read is closed", DbErrorKind::kLinkLost);
    FaultInjector::CheckFetch(role_);
    if (Fetch()) return true;
    done_ = true;
    return false;
  } catch (const DbError& e) {
    done_ = true;
    if (owner_) Release();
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
DbErrorKind g_outage_kind = DbErrorKind::kStatement;
std::string g_outage_message;
}  // namespace

void OutageLatch::Reset() {
  g_outage_kind = DbErrorKind::kStatement;
  g_outage_message.clear();
}
void OutageLatch::Note(const DbError& e) {
  if (!e.IsOutage()) return;
  g_outage_kind = e.Kind();
  g_outage_message = e.what();
}
bool OutageLatch::Tripped() { return g_outage_kind != DbErrorKind::kStatement; }
DbErrorKind OutageLatch::Kind() { return g_outage_kind; }
const std::string& OutageLatch::Message() { return g_outage_message; }

void RaiseLinkLost(const std::string& message) {
  DbError e(message, DbErrorKind::kLinkLost);
  OutageLatch::Note(e);
  throw e;
}

// ---- FaultInjector -----------------------------------------------------------

namespace {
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
    case DbErrorKind::kStatement:
      break;
  }
  return "injected fault";
}
}  // namespace

void FaultInjector::Arm(const FaultPlan& plan) {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  g_plan = plan;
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
  Check(role);
}
bool FaultInjector::Failing(ConnectionRole role) {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  return g_plan.at > 0 && g_plan.persistent && Aimed(role) && g_calls >= g_plan.at;
}

// ---- Connection --------------------------------------------------------------

template <typename Call>
auto Connection::Run(bool rerun, Call call) -> decltype(call()) {
  using Result = decltype(call());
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
    if (failover_ && !IsOpen()) Reconnect();
    try {
      return once();
    } catch (const DbError& e) {
      if (!failover_ || !e.ConnectionLost() || in_transaction_) throw;
      Reconnect();
      if (!rerun) throw;
    }
    return once();
  } catch (const DbError& e) {
    OutageLatch::Note(e);
    throw;
  }
}

void Connection::Reconnect() {
  try {
    Close();
    Open(*failover_);
  } catch (const std::exception& e) {
    throw DbError(std::string("The connection is lost and could not be made again: ") + e.what(),
                  DbErrorKind::kLinkLost);
  }
}

void Connection::Begin() {
  if (in_transaction_) throw DbError("a transaction is already active");
  Run(true, [&] { DoBegin(); });
  in_transaction_ = true;
}

void Connection::Commit() {
  if (!in_transaction_) throw DbError("no transaction is active");
  try {
    Run(false, [&] { DoCommit(); });
  } catch (...) {
    Rollback();
    throw;
  }
  in_transaction_ = false;
}

void Connection::Rollback() {
  if (!in_transaction_) return;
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
  Run(true, [&] { DoExecuteBatch(sql); });
}

ResultSet Connection::Query(const std::string& sql, const Params& params) {
  return Run(false, [&] { return DoQuery(sql, params); });
}

ResultSet Connection::CallProcedure(const std::string& name, const Params& params) {
  return Run(false, [&] { return DoCallProcedure(name, params); });
}

ResultSet Connection::QueryPrepared(const std::string& sql, const Params& params) {
  return Run(false, [&] { return DoQueryPrepared(sql, params); });
}

std::unique_ptr<RowCursor> Connection::OpenCursor(const std::string& sql, const Params& params) {
  std::unique_ptr<RowCursor> cursor = Run(false, [&] { return DoOpenCursor(sql, params); });
  cursor->owner_ = this;
  cursor->role_ = role_;
  cursors_.push_back(cursor.get());
  return cursor;
}

void Connection::EndCursors() {
  std::vector<RowCursor*> open;
  open.swap(cursors_);
  for (RowCursor* c : open) {
    c->Release();
    c->owner_ = nullptr;
  }
}

namespace {
// The rows of a fully fetched result, one at a time.
class FetchedCursor final : public RowCursor {
 public:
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

Transaction::Transaction(Connection& connection) : connection_(connection) { connection_.Begin(); }

Transaction::~Transaction() {
  if (!done_) connection_.Rollback();
}

void Transaction::Commit() {
  done_ = true;
  connection_.Commit();
}

std::unique_ptr<Connection> CreateConnection(const std::string& connector) {
  if (IsEmbeddedConnector(connector)) return CreateSqliteConnection();
  return CreateOdbcConnection();
}

}  // namespace tarvo::db
