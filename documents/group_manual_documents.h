// Manual debtor documents between the companies of the group (copy
// definitions of the copy engine).
//
// DebminUploadDef (store "DEBMIN", debmin_Upload_ManualDoc): uploads one
// manual debtor document (DEBDocHdr, first row, with its DEBDocSplitGL rows;
// none of either fails the row) of a sister-company debtor (DEBMaster of the
// trigger's own CO and Branch: InterCompany "Y", ICCompanyCode, ICBranchCode
// and ICCrdAccount filled) to head office, with the GSMCRI row for the sister
// company in the same head-office transaction. A document head office holds
// already with the same date, amount and splits is a success without
// writing (no second copy, no second GSMCRI row); with other content the
// store issued it again: the row is refused naming both. A debtor read error
// fails the row with the database's reason.
//
// DebdocDownloadDef (head office "GSMMIN" / "GSMMCR", debdoc_Create_ManualDoc):
// copies the head-office document of the trigger's keys into the store as
// "DEBMIN" / "DEBMCR", open ("O"), stamped with the server date and the local
// time, and sets Status "9" itself. Once only (CheckBooked,
// documents/group_accounts.h): this document copied already is a success
// without writing; a store document of its keys keeps of its source the
// date, amount and reference. Read errors show the System
// Error window and are left in ReturnMsg too.
#pragma once

#include "core/copy/copy_engine.h"

namespace tarvo {

CopyDef DebminUploadDef();
CopyDef DebdocDownloadDef();

}  // namespace tarvo
