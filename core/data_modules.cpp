/*
 * Owns the connections to the common, store and head-office databases and runs units of work on
 * them. The connect routines open a connection and bind the module's named queries to it; StoreDB,
 * HeadOfficeDB and CommonDB then hand it out or raise a lost link. ExecPartsInTransaction runs a
 * ready list of parts in one transaction, while PartsTransaction takes them one at a time and
 * keeps a compact record in case the error file is needed. Both roll back on failure, save the
 * parts and set LastError. The server date routines read from the common connection.
 */
#include "core/data_modules.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "core/clock.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/machine_config.h"
#include "core/strings.h"

namespace tarvo {

namespace {
std::unique_ptr<TcData> g_cdata;
std::unique_ptr<TgData> g_gdata;
}  // namespace

// Expects a local named conn where the query list is expanded.
#define TARVO_BIND(name) name.SetConnection(conn);

TcData::TcData() = default;
TgData::TgData() = default;

// The queries receive a raw pointer to the connection, so they must be bound again whenever the
// connection object is replaced.
void TcData::BindQueries() {
  db::Connection* conn = CorvalaCommon.get();
  TARVO_COMMON_QUERIES(TARVO_BIND)
}

void TgData::BindStoreQueries() {
  db::Connection* conn = Corvala.get();
  TARVO_STORE_QUERIES(TARVO_BIND)
}

void TgData::BindRemoteQueries() {
  db::Connection* conn = RemoteDB.get();
  TARVO_REMOTE_QUERIES(TARVO_BIND)
}

#undef TARVO_BIND

// Creates the module on first use, so callers need no null check. The reference ends with
// ResetDataModules.
TcData& cData() {
  if (!g_cdata) g_cdata = std::make_unique<TcData>();
  return *g_cdata;
}

TgData& gData() {
  if (!g_gdata) g_gdata = std::make_unique<TgData>();
  return *g_gdata;
}

namespace {
// SuccessCount of the common connection when an outage was last shown.
std::optional<uint64_t> g_outage_shown_at;
}  // namespace

// Each module declares its connections ahead of its queries, so the queries are destroyed first,
// while the connections they point to still exist.
void ResetDataModules() {
  g_cdata.reset();
  g_gdata.reset();
  g_outage_shown_at.reset();
  db::OutageLatch::Reset();
}

// An outage is shown once per value of SuccessCount. If the count is 12 at the first outage, a
// second one still at 12 stays quiet; after one more success the count has moved and the next
// outage shows. The mark starts empty, which differs from 0, so an outage before the first success
// shows as well.
bool ShowCommonError(const std::exception& e) {
  if (!db::IsOutage(e)) return true;
  const db::Connection* conn = cData().CorvalaCommon.get();
  const uint64_t answered = conn ? conn->SuccessCount() : 0;
  if (g_outage_shown_at == answered) return false;
  g_outage_shown_at = answered;
  return true;
}

// ---- connections -------------------------------------------------------------

bool ConnectDB_CommonSpec(const db::ConnectSpec& spec) {
  TcData& c = cData();
  if (c.CorvalaCommon && c.CorvalaCommon->IsOpen()) c.CorvalaCommon->Close();
  c.CommonSpec = spec;
  if (c.CommonSpec.program_folder.empty()) c.CommonSpec.program_folder = SessionContext.ProgramFolder;
  // The count belongs to the connection being replaced and says nothing about the new one.
  g_outage_shown_at.reset();
  try {
    c.CorvalaCommon = db::CreateConnection(spec.connector);
    c.CorvalaCommon->SetRole(db::ConnectionRole::kCommon);
    // Opens from the stored copy, since only that one has the program folder filled in.
    c.CorvalaCommon->Open(c.CommonSpec);
  } catch (const std::exception& e) {
    throw std::runtime_error("DataUCMN.CommonConnect - Failed to connect to database [" + spec.database +
                             "]. Reason: " + e.what());
  }
  // Local failover: the common connection reconnects by itself.
  c.CorvalaCommon->EnableFailover(c.CommonSpec);
  c.BindQueries();
  return c.CorvalaCommon->IsOpen();
}

bool ConnectDB_Common() {
  const auto& m = MachineConfig;
  return ConnectDB_CommonSpec(
      MakeConnectSpec(m.CommonConnector, m.CommonHost, m.CommonDBName, m.CommonUser, m.CommonPswd));
}

void CloseDB_Common() {
  // The connection object stays, so the queries bound to it keep a valid pointer.
  if (cData().CorvalaCommon) cData().CorvalaCommon->Close();
}

void Close_Query_Common() {
#define TARVO_CLOSE(name) cData().name.Close();
  TARVO_COMMON_QUERIES(TARVO_CLOSE)
}

namespace {
void ConnectOne(std::unique_ptr<db::Connection>& conn, db::ConnectionRole role, const std::string& connector,
                const std::string& host, const std::string& database, const std::string& user,
                const std::string& password) {
  // The old connection is closed before the new values are checked, so a bad service row leaves
  // the role disconnected.
  if (conn && conn->IsOpen()) conn->Close();
  const std::string prefix = role == db::ConnectionRole::kStore ? "LocDB" : "RemDB";
  // Turns a setting's key into the service row's column: for the store, "Host" becomes LocDBHost
  // and "DBName" becomes LocDBDBase.
  const std::string problem = ConnectValuesProblem(connector, host, database, [&prefix](const std::string& key) {
    return prefix + (key == "DBName" ? std::string("DBase") : key);
  });
  if (!problem.empty())
    throw std::runtime_error("Service row " + ServiceContext.ServiceCO + "/" + ServiceContext.ServiceBranch +
                             " of vcServicesTV: " + problem);
  try {
    db::ConnectSpec spec = MakeConnectSpec(connector, host, database, user, password);
    spec.program_folder = SessionContext.ProgramFolder;
    conn = db::CreateConnection(connector);
    conn->SetRole(role);
    conn->Open(spec);
  } catch (const std::exception& e) {
    throw std::runtime_error("DataUZEL.CorvalaConnect - Failed to connect to database [" + database +
                             "]. Reason: " + e.what());
  }
}
}  // namespace

bool ConnectDB_ZEL(const std::string& xDBConnector, const std::string& xHost, const std::string& xDBase,
                   const std::string& xUser, const std::string& xPswd, const std::string&) {
  TgData& g = gData();
  ConnectOne(g.Corvala, db::ConnectionRole::kStore, xDBConnector, xHost, xDBase, xUser, xPswd);
  g.BindStoreQueries();
  return g.Corvala->IsOpen();
}

bool ConnectDB_Remote(const std::string& xDBConnector, const std::string& xHost, const std::string& xDBase,
                      const std::string& xUser, const std::string& xPswd, const std::string&) {
  TgData& g = gData();
  ConnectOne(g.RemoteDB, db::ConnectionRole::kHeadOffice, xDBConnector, xHost, xDBase, xUser, xPswd);
  g.BindRemoteQueries();
  return g.RemoteDB->IsOpen();
}

void CloseDB_ZEL() {
  if (gData().Corvala) {
    // Rolls back first, so that the fate of uncommitted work does not depend on how the driver
    // treats a close.
    gData().Corvala->Rollback();
    gData().Corvala->Close();
  }
}
void Disconnect_ZEL() { CloseDB_ZEL(); }
void CloseDB_Remote() {
  if (gData().RemoteDB) {
    gData().RemoteDB->Rollback();
    gData().RemoteDB->Close();
  }
}

#define TARVO_CLOSE_G(name) gData().name.Close();
void Close_Query_ZEL() { TARVO_STORE_QUERIES(TARVO_CLOSE_G) }
void Close_Query_Remote(){TARVO_REMOTE_QUERIES(TARVO_CLOSE_G)}

// Unlike CommonDB, this does not count on a reconnect: a closed store connection raises at once,
// and the error carries the store role.
db::Connection& StoreDB() {
  if (!gData().Corvala || !gData().Corvala->IsOpen())
    db::RaiseLinkLost("The store database is not connected", db::ConnectionRole::kStore);
  return *gData().Corvala;
}
db::Connection& HeadOfficeDB() {
  if (!gData().RemoteDB || !gData().RemoteDB->IsOpen())
    db::RaiseLinkLost("The head-office database is not connected", db::ConnectionRole::kHeadOffice);
  return *gData().RemoteDB;
}
db::Connection& CommonDB() {
  const auto& c = cData().CorvalaCommon;
  // With failover on, a closed connection reconnects on its next call.
  if (!c || (!c->IsOpen() && !c->FailoverEnabled()))
    db::RaiseLinkLost("The common database is not connected", db::ConnectionRole::kCommon);
  return *c;
}

// Store and head-office names come from the service context, the common one from the spec last
// given to the connect routine.
std::string DatabaseNamed(db::ConnectionRole role) {
  auto named = [](const char* what, const std::string& host, const std::string& database) {
    return std::string("[") + what + "] " + host + " " + database;
  };
  const TServiceContext& s = ServiceContext;
  switch (role) {
    case db::ConnectionRole::kStore:
      return named("store", s.StoreHost, s.StoreDatabase);
    case db::ConnectionRole::kHeadOffice:
      return named("head office", s.HQHost, s.HQDatabase);
    case db::ConnectionRole::kCommon:
      return named("common", cData().CommonSpec.host, cData().CommonSpec.database);
    case db::ConnectionRole::kUntagged:
      break;
  }
  return {};
}

std::string OutageLine(const db::DbError& e) {
  // The first matching test decides, and whatever matches none is called a lost link, so this is
  // meant for outages only. A full disk at table T of the store gives "Disk full on [store] host
  // database, table T" before the fixed ending.
  std::string what = e.Full()        ? "Disk full"
                     : e.Transient() ? "Lock wait or time-out"
                     : e.Cancelled() ? "Statement time-out or cancel"
                                     : "Lost link";
  const std::string database = DatabaseNamed(e.Role());
  if (!database.empty()) what += " on " + database;
  if (!e.Table().empty()) what += ", table " + e.Table();
  return what + " - the pass ends, its open rows wait for the next pass\r" + e.what();
}

void WithStoreQuery(const std::string& name,
                    const std::function<std::vector<std::string>(const std::string& nolock)>& lines,
                    const std::function<void(const db::TQuery&)>& use) {
  // Raises before lines is called when the store is not connected, since the dialect comes from
  // the connection. The query is local to this call, so use must not keep a reference to it.
  db::Connection& conn = StoreDB();
  db::TQuery q(name);
  q.SetConnection(&conn);
  for (const std::string& line : lines(conn.dialect().NoLock())) q.Add(line);
  q.Open();
  use(q);
  q.Close();
}

// ---- batches -----------------------------------------------------------------

std::string CommonErrorFile() { return SessionContext.ProgramFolder + "CMNSQLError.TXT"; }
std::string StoreErrorFile() { return SessionContext.ProgramFolder + "SQL/SQLError-Corvala.TXT"; }
std::string RemoteErrorFile() { return SessionContext.ProgramFolder + "SQL/SQLError-RemoteDB.TXT"; }

void WriteErrorFile(const std::string& path, const std::string& text) {
  try {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    // A stream that cannot open does not raise by default, so that failure passes as quietly as
    // those caught below.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  } catch (...) {
    // The batch has failed already; a missing error file must not hide that.
  }
}

bool ExecPartsInTransaction(db::Connection* conn, const std::vector<std::string>& parts, const std::string& error_file,
                            bool tell_operator, size_t* failed_part,
                            const std::function<void(size_t part)>& after_part) {
  return ExecPartsInTransaction(conn, parts, error_file, tell_operator, failed_part, after_part, {});
}

namespace {
// LastError and the modal message of a failed unit of work.
void ReportFailedUnit(const std::exception& e, bool tell_operator) {
  // Set before the message is shown, which displays this same text.
  SessionContext.LastError = std::string("SQL Error") + "\r" + e.what();
  if (tell_operator) ShowErrorMessage(SessionContext.LastError);
}
}  // namespace

bool ExecPartsInTransaction(db::Connection* conn, const std::vector<std::string>& parts, const std::string& error_file,
                            bool tell_operator, size_t* failed_part, const std::function<void(size_t part)>& after_part,
                            const std::vector<const db::Params*>& bound) {
  return ExecPartsInTransaction(conn, parts, error_file, tell_operator, failed_part, after_part, bound, {});
}

// Statements A and B give "A ;", a line break and "B ;". SentText::RenderPart writes the same
// layout, so the two must change together.
std::string BoundPartText(const std::vector<db::Statement>& statements) {
  std::string out;
  for (size_t i = 0; i < statements.size(); ++i) {
    if (i) out += "\r\n";
    statements[i].RenderTo(out);
    out += " ;";
  }
  return out;
}

bool ExecPartsInTransaction(db::Connection* conn, const std::vector<std::string>& parts, const std::string& error_file,
                            bool tell_operator, size_t* failed_part, const std::function<void(size_t part)>& after_part,
                            const std::vector<const db::Params*>& bound,
                            const std::vector<const std::vector<db::Statement>*>& statements) {
  size_t current = 0;
  // A list shorter than parts counts as unset for the rest, so callers may pass an empty one.
  auto statements_of = [&](size_t i) { return i < statements.size() ? statements[i] : nullptr; };
  try {
    // A closed connection is accepted when failover is on, because it can reconnect itself.
    if (!conn || (!conn->IsOpen() && !conn->FailoverEnabled())) db::RaiseLinkLost("Connection is not open");
    // Lives inside the try block, so it is gone, and the work rolled back, before the handler
    // writes the file and perhaps waits on a modal message.
    db::Transaction t(*conn);
    for (current = 0; current < parts.size(); ++current) {
      // Statements take precedence over bound parameters, and those over a plain batch.
      if (const auto* list = statements_of(current))
        conn->Execute(*list);
      else if (current < bound.size() && bound[current])
        conn->Query(parts[current], *bound[current]);
      else
        conn->ExecuteBatch(parts[current]);
      // An exception from the callback fails the unit at this part, just as a database error
      // would.
      if (after_part) after_part(current);
    }
    // After three parts the loop leaves current at 3, which is no part; this puts it back to 2.
    current = parts.empty() ? 0 : parts.size() - 1;  // a failed commit counts against the last part
    t.Commit();
    return true;
  } catch (const std::exception& e) {
    std::string all;
    // Saves the whole unit, including parts after the failing one that never ran. A part with
    // bound parameters appears as its text without the values.
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i) all += "\r\n";
      if (const auto* list = statements_of(i))
        all += BoundPartText(*list);
      else
        all += parts[i];
    }
    WriteErrorFile(error_file, all);
    ReportFailedUnit(e, tell_operator);
    if (failed_part) *failed_part = current;
    return false;
  }
}

// ---- parts handed over one by one --------------------------------------------------

// The parts handed to a unit, kept as they were handed over (a text, or
// bound statements with their values) and rendered only when the error file
// is written: each part's text, the parts joined by line breaks. Kept in
// memory up to kInMemory bytes, then in an unnamed file (in the error file's
// folder when it can be made there) that goes when the unit ends.
class PartsTransaction::SentText {
 public:
  explicit SentText(std::string folder) : folder_(std::move(folder)) {}
  ~SentText() {
    if (spill_) std::fclose(spill_);
  }

  void Append(const std::string& text) {
    // A text part is its tag, its size and its bytes. RenderPart reads the fields in this same
    // order.
    held_ += kTextPart;
    PutSize(text.size());
    held_ += text;
    Spill();
  }

  void Append(const std::vector<db::Statement>& statements) {
    // A statements part is its tag and the statement count, then for each statement a new text or
    // a repeat tag, followed by its value bytes.
    held_ += kStatementsPart;
    PutSize(statements.size());
    for (const db::Statement& st : statements) {
      // A statement of the same text as the one before (the rows of a
      // multi-row insert) keeps only its values.
      if (st.Text() == last_text_) {
        held_ += kSameText;
      } else {
        held_ += kNewText;
        PutSize(st.Text().size());
        held_ += st.Text();
        last_text_ = st.Text();
      }
      st.AppendValueBytes(held_);
    }
    // Called only once the part is complete, so what moves to the file ends on a part boundary.
    Spill();
  }

  // Replaces path with the text; never raises.
  void SaveTo(const std::string& path) {
    try {
      std::filesystem::path p(path);
      if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      // These two pass from the file loop to the memory loop: parts in memory follow those in the
      // file, and may repeat the last text read there.
      bool first = true;
      std::string last_text;
      if (spill_) {
        // The stream was last written to, and C stdio needs a flush or a seek before it is read.
        std::fflush(spill_);
        std::rewind(spill_);
        std::string buffer;
        // The view lasts only until the next call, which reuses buffer. RenderPart therefore uses
        // up or copies each piece before it reads another.
        auto from_file = [&](size_t n) {
          buffer.resize(n);
          if (std::fread(buffer.data(), 1, n, spill_) != n) throw std::runtime_error("short read");
          return std::string_view(buffer);
        };
        while (std::ungetc(std::getc(spill_), spill_) != EOF) RenderPart(out, from_file, first, last_text);
        // Puts the position back at the end, where further parts would be written.
        std::fseek(spill_, 0, SEEK_END);
      }
      size_t at = 0;
      auto from_memory = [&](size_t n) {
        const std::string_view b = std::string_view(held_).substr(at, n);
        at += n;
        return b;
      };
      while (at < held_.size()) RenderPart(out, from_memory, first, last_text);
    } catch (...) {
      // The unit has failed already; a missing error file must not hide that.
    }
  }

 private:
  // 1,048,576 bytes, tested after a part is added, so one large part can go past it before it is
  // moved out.
  static constexpr size_t kInMemory = 1 << 20;
  static constexpr char kTextPart = 'T', kStatementsPart = 'S', kNewText = 'N', kSameText = 'R';

  // A size in 7-bit groups, the low ones first.
  void PutSize(size_t n) {
    // The high bit marks that more bytes follow. 300 becomes 0xAC (44 with the high bit) and 0x02,
    // which reads back as 44 + 2 * 128. Sizes below 128 take one byte.
    for (; n >= 0x80; n >>= 7) held_ += static_cast<char>(0x80 | (n & 0x7f));
    held_ += static_cast<char>(n);
  }

  // The next part that read(n) gives (n bytes at a time), rendered into out.
  template <typename Read>
  static void RenderPart(std::ofstream& out, Read& read, bool& first, std::string& last_text) {
    // Undoes PutSize: each byte adds seven bits, and the first byte without the high bit ends the
    // number.
    auto size = [&] {
      size_t v = 0;
      for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(read(1)[0]);
        v |= static_cast<size_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return v;
      }
    };
    if (!first) out << "\r\n";
    first = false;
    const char kind = read(1)[0];
    if (kind == kTextPart) {
      out << read(size());
      return;
    }
    const size_t statements = size();
    std::string text;
    for (size_t s = 0; s < statements; ++s) {
      // On a repeat tag last_text is left alone and serves again.
      if (read(1)[0] == kNewText) last_text = read(size());
      db::Statement st{last_text};
      // The value bytes begin with eight bytes from which ValueBytesSize gives the length of the
      // rest; just that rest goes to the statement.
      st.SetValueBytes(read(db::Statement::ValueBytesSize(read(8))));
      text.clear();
      if (s) text += "\r\n";
      st.RenderTo(text);
      text += " ;";
      // Written statement by statement, so a part of many rows is never rendered in memory as a
      // whole.
      out << text;
    }
  }

  void Spill() {
    if (held_.size() < kInMemory) {
      // Reserves room for both the limit and a sizeable last part, sparing repeated regrowth as
      // small parts come in.
      if (held_.capacity() < kInMemory) held_.reserve(2 * kInMemory);  // grown once
      return;
    }
    if (!spill_) spill_ = OpenSpill();
    // The buffer is emptied only after a complete write. While no file can be made, the parts stay
    // in memory and the next one tries again.
    if (spill_ && std::fwrite(held_.data(), 1, held_.size(), spill_) == held_.size()) held_.clear();
  }

  std::FILE* OpenSpill() const {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    // O_TMPFILE makes a file without a name, so it vanishes when closed, even if the process dies,
    // and 0600 keeps it to the owner. An empty folder means the error file has no parent path,
    // hence the current directory.
    const int fd = ::open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0) {
      // On success the FILE owns the descriptor and fclose releases both; otherwise the descriptor
      // must be closed by hand.
      if (std::FILE* f = ::fdopen(fd, "w+b")) return f;
      ::close(fd);
    }
    return std::tmpfile();  // held in memory when even this fails
  }

  std::string folder_;
  std::string held_;
  std::string last_text_;  // of the last statement kept
  std::FILE* spill_ = nullptr;
};

// error_file has been moved from by the time sent_ is built, so the folder is taken from the
// member. This relies on error_file_ being declared before sent_.
PartsTransaction::PartsTransaction(db::Connection* conn, std::string error_file, bool tell_operator)
    : conn_(conn),
      error_file_(std::move(error_file)),
      tell_operator_(tell_operator),
      sent_(std::make_unique<SentText>(std::filesystem::path(error_file_).parent_path().string())) {}

// Defined here because SentText is complete only in this file, and the unique_ptr needs the full
// type to delete it.
PartsTransaction::~PartsTransaction() { Abandon(); }

// Dropping the transaction undoes its work. failed_ is not set, nothing is saved and no message
// appears.
void PartsTransaction::Abandon() { transaction_.reset(); }

void PartsTransaction::Fail(const std::exception& e) {
  failed_ = true;
  // Rolled back before the file is written and the operator told, so no transaction stays open
  // while a modal message waits.
  transaction_.reset();
  sent_->SaveTo(error_file_);
  ReportFailedUnit(e, tell_operator_);
}

// Does nothing when a transaction is already open, so every part joins the first one's. What it
// raises is caught in Run.
void PartsTransaction::Begin() {
  if (transaction_) return;
  if (!conn_ || (!conn_->IsOpen() && !conn_->FailoverEnabled())) db::RaiseLinkLost("Connection is not open");
  transaction_.emplace(*conn_);
}

bool PartsTransaction::Run(const std::string& text, const db::Params* bound) {
  if (failed_) return false;
  // Recorded before it runs, so the failing part is in the error file even when the transaction
  // could not begin. The record holds the text but not the values in bound.
  sent_->Append(text);
  try {
    Begin();
    if (bound)
      conn_->Query(text, *bound);
    else
      conn_->ExecuteBatch(text);
    return true;
  } catch (const std::exception& e) {
    Fail(e);
    return false;
  }
}

bool PartsTransaction::Run(const std::vector<db::Statement>& statements) {
  if (failed_) return false;
  sent_->Append(statements);
  try {
    Begin();
    conn_->Execute(statements);
    return true;
  } catch (const std::exception& e) {
    Fail(e);
    return false;
  }
}

// A commit that fails is reported like a failed part. After a good one the transaction is dropped,
// so the destructor has nothing to roll back.
bool PartsTransaction::Commit() {
  if (failed_) return false;
  if (!transaction_) return true;
  try {
    transaction_->Commit();
    transaction_.reset();
    return true;
  } catch (const std::exception& e) {
    Fail(e);
    return false;
  }
}

std::string ZEL_GetSPID() {
  try {
    // StoreDB is called inside the try block, so a missing connection is shown to the operator too
    // before it is raised again.
    db::ResultSet rs = StoreDB().Query(StoreDB().dialect().SpidQuery());
    return rs.Empty() ? std::string() : rs.Get(0, "SPID").AsString();
  } catch (const std::exception& e) {
    ShowSystemErrorWindow("999999", PrintableText(std::string("SQL Error on Table: SPID :-") + "\r" + e.what()), "Doz",
                          "ZEL_GetSPID");
    throw;
  }
}

// ---- server date ---------------------------------------------------------------

std::string GetServerTimestamp() {
  // Returned when the query gives no row. GetServerDate cannot parse it and raises, so the text
  // does not pass for a date there.
  std::string result = "Not Found";
  try {
    db::ResultSet rs = CommonDB().QueryPrepared(CommonDB().dialect().CurrentTimestampQuery());
    if (!rs.Empty()) {
      std::string ts = Trim(rs.Get(0, "SDate").AsString());
      // Engines give "yyyy-mm-dd hh:mm:ss[.fff]"; the date part in the
      // program's format is what callers use.
      std::string date = FirstWord(ts);
      for (char& c : date)
        if (c == '-') c = '/';
      // Despite the method's name only the date is returned: yyyy-mm-dd with a time behind it
      // becomes yyyy/mm/dd.
      result = date;
    }
  } catch (const std::exception& e) {
    // Limits the window alone; the error is raised again either way.
    if (ShowCommonError(e))
      ShowSystemErrorWindow("999999",
                            PrintableText("SQL Error reading the server date on " +
                                          DatabaseNamed(db::ConnectionRole::kCommon) + " :-\r" + e.what()),
                            "Doz", "");
    throw;
  }
  return result;
}

std::string GetServerDate(int days) {
  std::string ts = GetServerTimestamp();
  int y, m, d;
  if (!ParseDate(ts, y, m, d)) throw std::runtime_error("'" + ts + "' is not a valid date");
  return AddDays(y, m, d, days);
}

// Gives a comma-separated list of assignments with no comma at either end, so the caller adds one
// when joining it to others. The date needs the common database, and a failure there raises.
std::string GetDTOFields() {
  return "[DTODate]  = " + QuotedStr(GetServerDate(0)) + "," + "[DTOTime]  = " + QuotedStr(GetTimeStr()) + "," +
         "[DTOUser]  = " + QuotedStr(SessionContext.UserCode) + "," +
         "[DTOMacID] = " + QuotedStr(SessionContext.ComputerName);
}

}  // namespace tarvo
