#include "core/db/connection.h"

#include <atomic>
#include <cmath>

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

// ---- FaultInjector -----------------------------------------------------------

namespace {
std::atomic<int64_t> g_fail_at{0};
std::atomic<int64_t> g_calls{0};
std::atomic<bool> g_lost{false};
}  // namespace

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

void FaultInjector::Arm(int64_t fail_at) {
  g_calls = 0;
  g_lost = false;
  g_fail_at = fail_at;
}
void FaultInjector::ArmLostConnection(int64_t fail_at) {
  Arm(fail_at);
  g_lost = true;
}
void FaultInjector::Disarm() { Arm(0); }
int64_t FaultInjector::Calls() { return g_calls; }
void FaultInjector::Check() {
  int64_t n = ++g_calls;
  if (g_fail_at > 0 && n == g_fail_at) throw DbError(g_lost ? "injected lost connection" : "injected fault",
                  g_lost ? DbErrorKind::kLinkLost : DbErrorKind::kStatement);
}

// ---- Connection --------------------------------------------------------------

namespace {
// Runs call; an outage it raises is noted in the latch on its way up.
template <typename Call>
auto Noting(Call call) -> decltype(call()) {
  try {
    return call();
  } catch (const DbError& e) {
    OutageLatch::Note(e);
    throw;
  }
}
}  // namespace

void Connection::Begin() {
  if (in_transaction_) throw DbError("a transaction is already active");
  Noting([&] {
    FaultInjector::Check();
    DoBegin();
  });
  in_transaction_ = true;
}

void Connection::Commit() {
  if (!in_transaction_) throw DbError("no transaction is active");
  try {
    Noting([&] {
      FaultInjector::Check();
      DoCommit();
    });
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
    DoRollback();
  } catch (...) {
    // The unit of work is over either way; a failed rollback leaves nothing committed.
  }
}

void Connection::ExecuteBatch(const std::string& sql) {
  Noting([&] {
    FaultInjector::Check();
    DoExecuteBatch(sql);
  });
}

ResultSet Connection::Query(const std::string& sql, const Params& params) {
  return Noting([&] {
    FaultInjector::Check();
    return DoQuery(sql, params);
  });
}

ResultSet Connection::CallProcedure(const std::string& name, const Params& params) {
  return Noting([&] {
    FaultInjector::Check();
    return DoCallProcedure(name, params);
  });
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
