// Fault sweep and trigger-row helpers for tests of the trigger passes and of
// the handlers they call.
//
// SweepDatabaseFaults: runs a unit of work once with each of its database
// calls failing in turn. For n = 1, 2, ...: setup() builds a fresh fixture,
// the fault seam is armed with plan so that the n-th database call (of the
// plan's target connection) fails, once or from then on, with the plan's
// kind; run() does the work, the seam is disarmed and verify(n) checks what
// the failed run left behind (typically: nothing claims work that is
// missing, and a clean rerun finishes the job). The sweep ends after the
// first run in which the n-th call was never reached, i.e. the work completed
// without a fault, and returns that n; it fails the test when limit runs
// were not enough.
//
// FaultKinds: the plans the sweeps of the passes run, one per fault kind and
// connection, each with a name for the test's trace.
//
// InsertTrigger / ReadTrigger: put an SvrTrig row into a database and read
// back what a pass wrote into it.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/db/connection.h"

namespace tarvo {
struct TTriggerRecord;
}

namespace tarvo::test {

int64_t SweepDatabaseFaults(const std::function<void()>& setup, const std::function<void()>& run,
                            const std::function<void(int64_t n)>& verify, int64_t limit = 1000,
                            const db::FaultPlan& plan = {});

struct NamedFault {
  const char* name;
  db::FaultPlan plan;  // at is set by the sweep
};
// A statement error (any connection), then lock waits and lost links aimed at
// the store, head-office and common connections, one-time and persistent.
const std::vector<NamedFault>& FaultKinds();
void PrintTo(const NamedFault& fault, std::ostream* os);
// The name without blanks and dashes, for test names.
std::string FaultTestName(const NamedFault& fault);
// True when the plan's faults are outages (never the row's fault).
inline bool IsOutagePlan(const db::FaultPlan& plan) { return plan.kind != db::DbErrorKind::kStatement; }

struct TriggerRow {
  std::string TxTp;
  std::string StockCode = "S1";
  std::string LinkCode = "";
  std::string DocNo = "D1";
  std::string Account = "AC1";
  std::string Text1 = "";
  std::string APIRequest = "";
  std::string APIResponse = "";
  std::string ReturnMsg = "";
  std::string CO = "A";
  std::string Branch = "01";
  std::string Status = "0";
};

// Inserts the row (values quoted) and returns its RecID.
int64_t InsertTrigger(db::Connection& connection, const TriggerRow& row);

// A row of type txtp with the keys of t (StockCode, LinkCode, DocNo,
// Account); the rest as TriggerRow has it.
TriggerRow TriggerRowOf(const std::string& txtp, const TTriggerRecord& t);

struct StoredTrigger {
  std::string Status, TxTp, StockCode, ReturnMsg, APIRequest, APIResponse, SAPRetnCode, ProcessDate, ProcessTime,
      ProcessUser, ProcessMacID;
};
StoredTrigger ReadTrigger(db::Connection& connection, int64_t recID);
// RecIDs of the rows whose Status is status, in RecID order.
std::vector<int64_t> TriggersWithStatus(db::Connection& connection, const std::string& status);

}  // namespace tarvo::test
