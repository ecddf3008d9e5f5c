// Sales document upload: svexa_possale_Process, the store upload of the
// "POSA" types.
//
// Copies one sales document of the store to head office through the document
// records (core/records): its DOCHeader row (the trigger's CO, SourceBranch =
// Branch, Account, TxTp and DocNo), its DOCDetails and DOCSerials rows (CO,
// the header's Branch, TxTp and DocNo, in LineNo order; none of either is no
// fault). Every column goes as stored but ServerStatus, ServerDate, ServerTime
// and EMail, which go empty (and a serial's DispatchNo, which goes 0).
//
// When the document's debtor (DEBMaster of the login company, SHDEB and the
// trigger's Account, which must exist) is a sister company, the GSMGRV row for
// it is the last statement of the document's one head-office transaction, so
// neither reaches head office without the other. A sister company is a debtor
// marked InterCompany (any value but "N") with ICCompanyCode and ICBranchCode
// both filled (the row goes to those, as stored), or a group account
// (InterCompany "N", GroupCode equal to CO 64 trimmed, neither blank; the row
// goes to company and branch = the Account).
//
// Once only: a document head office holds already (same CO, SourceBranch,
// Account, TxTp and DocNo) is a success without writing anything. The store
// rows are never changed. Success sets Status "9"; every failure writes
// nothing and leaves its text in the row's ReturnMsg (a failed transaction:
// the pass's "[type] - " + LastError).
#pragma once

namespace tarvo {

struct TTriggerRecord;

bool svexa_possale_Process(TTriggerRecord& row);

}  // namespace tarvo
