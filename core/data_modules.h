// The data modules: the common database (TcData) and the store and
// head-office databases (TgData), with their long-lived named queries. The
// batch routines that run SQLMemo1 / SQLMemo2 as one transaction
// (zel_ExecSQL, rem_ExecSQL, cmn_ExecSQL) are in core/toolkit.h: each batch is
// one part of a unit of work run by RunUnitOfWork.
//
// Connect routines raise std::runtime_error with the database named, never the
// connection string or password. The connections carry their role (common,
// store, head office); the common one has local failover: outside a unit of
// work a lost link reconnects once, a statement runs again and a query still
// reports its error, so the next call works once the server is back. Batch routines never raise: on failure they
// return false, leave "SQL Error" + CR + the database message in LastError and
// save the batch text to their error file; the store and head-office routines
// also tell the operator with a modal message, the common one does not.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/query.h"

namespace tarvo {

#define TARVO_COMMON_QUERIES(X) \
  X(vcUpdSQL) X(vcLoadQuery1) X(vcQuery1) X(vcQuery2) X(vcQuery3) X(qryServices) X(vcImages) X(vcUpdTemplate)

// clang-format off
#define TARVO_STORE_QUERIES(X) \
  X(vUpdSQL) X(vQryTrig) X(vLoadQuery1) X(vLoadQuery2) X(vQuery1) X(vQuery2) X(vQuery3) X(vQuery4) \
  X(vQuery5) X(vQuery6) X(vQuery7) X(vQuery8) X(vQuery9) X(vQuery10) X(vQuery11) X(vQuery12) \
  X(vQuery13) X(vQuery14) X(vQuery15) X(vMstQuery1) X(vMstQuery2) X(vDebMstQuery) X(vDebBalQuery) \
  X(vQrySerials) X(vUpdTemplate) X(qryCO) X(qryBranch) X(qryPostGL) X(qryBulk) X(qryPreAudit) \
  X(qryPostAudit) X(qryImages) X(qryRebMst) X(qryRebDet) X(qryRebDept) X(qryRebProd) X(qryRebBrch) \
  X(qryRebVariant) X(qryRebCategory) X(qryDealStructHdr) X(qryDealFixedHdr) X(qryDealTallyHdr) \
  X(qryDealStructDet) X(qryDealFixedDet) X(qryDealTallyDet) X(qryDealProd) X(qryDealVariant) \
  X(qryDealDept) X(qryDealCategory) X(qryDealTallyProd) X(qrySTKBalFix) X(qryInfinity) X(cds01) \
  X(cds02) X(cds03) X(cds04) X(cds05) X(DozQuery3)

#define TARVO_REMOTE_QUERIES(X) \
  X(remUpdSQL) X(remQryTrig) X(remLoadQuery1) X(remQuery1) X(remQuery2) X(remQuery3) X(remQuery4) \
  X(remQuery5) X(remQuery6) X(remQuery7) X(remQuery8) X(remQuery9) X(remQuery10) X(remQuery11) \
  X(remQuery12) X(remQueryImages)
// clang-format on

#define TARVO_DECLARE_QUERY(name) db::TQuery name{#name};

class TcData {
 public:
  TcData();
  std::unique_ptr<db::Connection> CorvalaCommon;
  db::ConnectSpec CommonSpec;  // in memory only
  TARVO_COMMON_QUERIES(TARVO_DECLARE_QUERY)
  void BindQueries();
};

class TgData {
 public:
  TgData();
  std::unique_ptr<db::Connection> Corvala;
  std::unique_ptr<db::Connection> RemoteDB;
  TARVO_STORE_QUERIES(TARVO_DECLARE_QUERY)
  TARVO_REMOTE_QUERIES(TARVO_DECLARE_QUERY)
  void BindStoreQueries();
  void BindRemoteQueries();
};

#undef TARVO_DECLARE_QUERY

TcData& cData();
TgData& gData();
// Closes every connection and resets both data modules and the outage latch
// (tests).
void ResetDataModules();

// Common database. ConnectDB_Common takes the Common section of the machine
// configuration; ConnectDB_CommonSpec connects from explicit values.
bool ConnectDB_Common();
bool ConnectDB_CommonSpec(const db::ConnectSpec& spec);
void CloseDB_Common();
void Close_Query_Common();

// Store (Corvala) and head-office (RemoteDB) databases. Values that cannot
// be used (ConnectValuesProblem) raise a message naming the service row and
// its column (LocDBHost, RemDBConnector...) before any connection is tried.
bool ConnectDB_ZEL(const std::string& xDBConnector, const std::string& xHost, const std::string& xDBase,
                   const std::string& xUser, const std::string& xPswd, const std::string& xAzure);
bool ConnectDB_Remote(const std::string& xDBConnector, const std::string& xHost, const std::string& xDBase,
                      const std::string& xUser, const std::string& xPswd, const std::string& xAzure);
void CloseDB_ZEL();
void Disconnect_ZEL();
void CloseDB_Remote();
void Close_Query_ZEL();
void Close_Query_Remote();
std::string ZEL_GetSPID();

// Runs each part as one command, all in one transaction on conn;
// after_part(i), when given, is called once part i has run (before the
// commit). On failure: rollback, the parts joined by line breaks saved to
// error_file, LastError "SQL Error" + CR + the message, the modal message when
// tell_operator, the index of the failing part in *failed_part, and false.
// Never raises; an outage it meets stays noted in the outage latch.
bool ExecPartsInTransaction(db::Connection* conn, const std::vector<std::string>& parts, const std::string& error_file,
                            bool tell_operator, size_t* failed_part = nullptr,
                            const std::function<void(size_t part)>& after_part = {});
// The same, where a part with bound parameters (bound[i] set) is one
// statement run with them, so that a binary value never enters the text.
bool ExecPartsInTransaction(db::Connection* conn, const std::vector<std::string>& parts, const std::string& error_file,
                            bool tell_operator, size_t* failed_part, const std::function<void(size_t part)>& after_part,
                            const std::vector<const db::Params*>& bound);
// The same, where a part with statements (statements[i] set) runs each of
// them with its values bound; the error file holds them rendered.
bool ExecPartsInTransaction(db::Connection* conn, const std::vector<std::string>& parts, const std::string& error_file,
                            bool tell_operator, size_t* failed_part, const std::function<void(size_t part)>& after_part,
                            const std::vector<const db::Params*>& bound,
                            const std::vector<const std::vector<db::Statement>*>& statements);
// Statements as a part's text: each rendered and ended " ;", one per line.
std::string BoundPartText(const std::vector<db::Statement>& statements);

// Parts run in one transaction on conn as they are handed over, for work
// composed while it runs (a streamed copy). The first part with text begins
// the transaction; Run gives false once the unit has failed, and a failed
// unit runs nothing more. On failure, as ExecPartsInTransaction: rollback,
// the error file (the parts handed over, the failing one last), LastError,
// the modal message when tell_operator. The parts handed over are kept as
// they came (bound statements with their values, not rendered) in memory up
// to a bound, beyond it in an unnamed temporary file next to the error file,
// and rendered only when the error file is written. Abandon (and the
// destructor) roll an unfinished unit back without a report. Never raises.
class PartsTransaction {
 public:
  PartsTransaction(db::Connection* conn, std::string error_file, bool tell_operator);
  ~PartsTransaction();
  PartsTransaction(const PartsTransaction&) = delete;
  PartsTransaction& operator=(const PartsTransaction&) = delete;

  // Runs one part: a batch, or with bound its one statement with them.
  bool Run(const std::string& text, const db::Params* bound = nullptr);
  // Runs a part of statements with bound values (rendered in the error file).
  bool Run(const std::vector<db::Statement>& statements);
  // Commits what ran; true when nothing ran.
  bool Commit();
  void Abandon();
  bool Failed() const { return failed_; }

 private:
  class SentText;
  // The transaction, begun on the first part; a closed link raises.
  void Begin();
  void Fail(const std::exception& e);

  db::Connection* conn_;
  std::string error_file_;
  bool tell_operator_;
  std::unique_ptr<SentText> sent_;
  std::optional<db::Transaction> transaction_;
  bool failed_ = false;
};

// The open connections (raise a lost-link DbError when not connected; the
// common one is handed out closed when it will reconnect itself).
db::Connection& StoreDB();
db::Connection& HeadOfficeDB();
db::Connection& CommonDB();

// Runs the statement that lines(nolock) gives (one line each; nolock is the
// store dialect's NoLock()) on a query of its own named name on the store
// database, hands the open query to use and closes it. Errors raise.
void WithStoreQuery(const std::string& name,
                    const std::function<std::vector<std::string>(const std::string& nolock)>& lines,
                    const std::function<void(const db::TQuery&)>& use);

// The database of a connection role for messages: "[store] host database",
// "[head office] host database", "[common] host database" (never a
// password); empty for an untagged connection.
std::string DatabaseNamed(db::ConnectionRole role);
// The line of an outage that ends a pass: what happened ("Lost link",
// "Lock wait or time-out", "Disk full", "Statement time-out or cancel"), on
// which database, the statement's
// table where known, that the open rows wait for the next pass, then a
// carriage return and the database's message.
std::string OutageLine(const db::DbError& e);

// True when a System Error window should show for an error of the common
// database: always for a statement error; for an outage only the first time
// until the common database has answered again.
bool ShowCommonError(const std::exception& e);

// Error files of the batch routines.
std::string CommonErrorFile();
std::string StoreErrorFile();
std::string RemoteErrorFile();
// Replaces path with text; never raises.
void WriteErrorFile(const std::string& path, const std::string& text);

// Server date and the change stamp (one query on the common database each).
std::string GetServerTimestamp();
std::string GetServerDate(int days);
std::string GetDTOFields();

}  // namespace tarvo
