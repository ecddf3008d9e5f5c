// Offline-till triggers: OTLSVR rows for every offline till of a branch.
//
// A download that changes what a till sells (when branch parameter 134 is
// "Y") calls otltrig_Clear, fills OtlTrigRequest and calls otltrig_Write,
// which adds one OTLSVR row to the store's SVRTrig per offline till
// (POSTillMaster.OfflineTill = "Y"), the till number in both TillNo and Text3
// (the request's own TillNo and Text3 are not written). With AllBranches "Y"
// every branch of the company whose category is not "H" gets rows.
//
// Each branch's rows are one unit of work on the store (RunUnitOfWork: one
// transaction, the store's error file, LastError, the modal message); a
// failed branch does not stop the later ones. The SQL batches are not used.
//
// Result: false when the request is incomplete (the reason in ErrorText and
// SessionContext.LastError, nothing written) and also when a read or an
// insert batch failed, so a caller must not answer its download as processed
// on false. True when every branch's rows were written (or there were none).
#pragma once

#include <functional>

#include "core/globals.h"  // TOtlTrigRequest, OtlTrigRequest

namespace tarvo {

// Empties CO and Branch, TxTp "OTLSVR", AllBranches "N", empties StockCode to
// Text3, RetryCnt 0, empties ErrorText.
void otltrig_Clear();
bool otltrig_Write();

// Writes the OTLSVR rows of a committed change when branch parameter 134 is
// "Y": the request is cleared, given the login company and branch, and fill()
// completes it. A refused or failed request fails row with "[" + TxTp + "] -
// Offline Till Triggers NOT written : " + the reason (log level 2, direction
// 1); true otherwise.
bool SendOfflineTills(TTriggerRecord& row, const std::function<void(TOtlTrigRequest&)>& fill);

}  // namespace tarvo
