// Selling price download: head-office triggers whose type begins "STKSP".
//
// svexa_stksp_Process copies the STKPrice row of its trigger row's CO, Branch,
// StockCode, LinkCode and PriceCode from head office into the store. With
// server parameter SVR 1 exactly "N" a price the store already holds is kept
// (nothing written, true); otherwise the store's rows of the key are replaced
// by the first head-office row. The delete, the insert and the audit row
// (FormCode "STKPRC", the head-office row's stamp) run as one unit of work.
// After a committed price, BRANCH 134 "Y" adds OTLSVR rows ("STKSPA") for the
// offline tills; when they cannot be written the download fails.
//
// Failure texts go to the log and the row's ReturnMsg: "[SysSTKPrice -
// stksp_GetSourceData] : Selling Price NOT FOUND on Global DB" for a missing
// head-office row, "SQL Error reading STKPRICE" + CR + message for a read
// error. A failed batch leaves ReturnMsg as it was.
#pragma once

#include "core/globals.h"  // TTriggerRecord

namespace tarvo {

bool svexa_stksp_Process(TTriggerRecord& row);

}  // namespace tarvo
