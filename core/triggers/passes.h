// The two trigger passes: head office (RemoteDB) and store (Corvala).
//
// Each reads the open rows (Status "0", type other than "OTLSVR") of
// ServiceContext's company and branch in RecID order, copies each into
// RemoteTrigger / LocalTrigger, makes every test of its dispatch table
// (dispatch.h) and writes the outcome back into the row, in a transaction of
// its own. Neither raises: a failure reading the trigger table is logged and
// ends the pass, leaving the unanswered rows open.
//
// Before each row both SQL batches, LastError, the outage latch and the
// record's ReturnMsg are emptied (a text of an earlier run is never the
// handler's).
//
// Outages: a lost link or a lock wait met while a row is worked on (raised,
// or seen by the outage latch where a handler turned it into a false result)
// rolls back the row's work, leaves the row open ("0", no write-back) and ends
// the pass with the "SQL Error reading SVRTrig" line; the next pass tries
// again. So a locked database costs one busy time-out per pass.
//
// A cancelled statement (its time-out or a cancel: DbErrorKind::kCancelled)
// is such an outage too, but it is counted for the row (cancel_counts.h, a
// file of the program folder, so a restart goes on counting): the line
// "SvrTrig [RecID] [TxTp] - statement time-out or cancel n of 3: the row
// stays open" comes before the pass's end. In the kCancelsToFail-th pass
// ("... 3 of 3: the row fails") the row is answered "2" with "[type] -
// Statement time-out or cancel in 3 passes: " and the database's reason,
// and the pass goes on with the rows behind it. A row answered drops its
// count. Lock waits, lost links and full disks are never counted.
//
// One row's failure never blocks the others: any other exception raised while
// a row is dispatched rolls back any open transaction on the store and
// head-office connections, empties SQLMemo1/SQLMemo2 and writes the row back
// "2" with the error text. A "2" row always says why: without a text of the
// handler's own it gets "[type] - " and the LastError of this row (a failed
// batch's "SQL Error" + CR + message), else "[type] - failed without a
// message".
//
// Head-office pass: at most 200 rows are dispatched per pass; rows whose Text1
// holds "SCHEDULED: yyyy/mm/dd hh:mm:ss" wait, open, until that date and time
// and do not count against the 200 (the read pages past them by RecID). The
// server date is read once per pass for them; a row scheduled for a later day
// costs no log line of its own (each page logs "Records Scheduled for a Later
// Day : " and their number).
// Store pass: no limit; with SYS 198 "Y" the "BEEOD" rows come last.
//
// Write-backs: Status, the first 200 characters of the outcome, APIRequest,
// APIResponse and the processing stamps (head office also SAPRetnCode = the
// program version and ProcessMacID). A failed write-back is logged, its
// statement saved to the error file ("SQL/SQLError-RemoteDB.TXT" head office,
// "SQL/SQLError-SVRTrig.TXT" store) and retried once as a reduced update
// (API texts cut to 200 characters, local date) so the row can close; only
// when that also fails is the operator told and the row left open. An outage
// of the trigger table's own connection is not retried.
//
// Handler work and write-back commit separately (often in different
// databases), so a crash between the two runs the row again on the next pass.
#pragma once

#include <cstdint>
#include <string>

#include "core/db/dialect.h"
#include "core/db/statement.h"

namespace tarvo {

void ProcessRemoteTriggers();
void ProcessLocalTriggers();

// Dispatch the rows that the Process routine opened in remQryTrig / vQryTrig.
void DispatchRemoteTriggers();
void DispatchLocalTriggers();

// True when the outcome was committed (in full or reduced form).
bool UpdateRemoteTrigger(const std::string& status, const std::string& outcome, int64_t recID,
                         const std::string& apiRequest, const std::string& apiResponse);
bool UpdateLocalTrigger(const std::string& status, const std::string& outcome, int64_t recID,
                        const std::string& apiRequest, const std::string& apiResponse);

// The statements of the passes, for ServiceContext's company and branch.
// after_recid > 0 reads the page after that row.
std::string RemoteTriggerReadSQL(const db::Dialect& dialect, int64_t after_recid);
std::string LocalTriggerReadSQL(const db::Dialect& dialect, bool orders_last);
// reduced: the fallback form (API texts cut to 200 characters, local date,
// no SAPRetnCode / ProcessMacID); it needs no database to compose. The
// statement has its values bound; the SQL form is its text rendered.
db::Statement TriggerWriteBack(bool head_office, bool reduced, const std::string& status, const std::string& outcome,
                               int64_t recID, const std::string& apiRequest, const std::string& apiResponse);
std::string TriggerWriteBackSQL(bool head_office, bool reduced, const std::string& status, const std::string& outcome,
                                int64_t recID, const std::string& apiRequest, const std::string& apiResponse);

}  // namespace tarvo
