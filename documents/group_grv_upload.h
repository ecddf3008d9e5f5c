// Goods-received voucher and return upload (a copy definition of the copy
// engine).
//
// GrvUploadDef (store "STKGRV" / "STKRTD", svexa_stkgrv_UploadGRV): copies the
// store's voucher of the trigger's company, creditor account, type and number
// (DocNo, the GRVNo), kept under the login's stock branch, with all its rows
// (STKGRVHead, first row; its lines, which must exist; line claims, rebates
// and serial numbers; header charges, discounts and supplier documents) to
// head office, keyed there by the trigger's branch (the store), unless head
// office holds that voucher already (then a success without writing). For a
// return the store's creditor (CRDMaster of the login company and SHCRD) must
// exist; when it is a sister company (GroupCode = CO 64 trimmed, neither
// blank) the GSMCRN row for it (CO = Branch = the creditor account) is the
// last statement of the voucher's one head-office transaction, so neither
// reaches head office without the other. The store rows are never changed.
#pragma once

#include "core/copy/copy_engine.h"

namespace tarvo {

CopyDef GrvUploadDef();

}  // namespace tarvo
