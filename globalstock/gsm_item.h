// Global stock item download: head-office triggers whose type begins "STKMS"
// for a company whose CO 65 is "G" ("STKMSD" too: global downloads only add
// and update).
//
// svexa_gsmms_Process reads StockCode of its trigger row (TxTp and LinkCode
// only label its texts) and copies every head-office GSMMaster row of the
// stock code into the store, whatever its link code: a store row of the same
// StockCode and LinkCode is updated (it keeps its keys, its item type and 21
// branch columns, among them the list costs, the bin location and the notes;
// the other costs follow head office), a missing one is inserted. A kit row
// (StockType "K", KitFunction "1") brings the item's GSMKitMaster lines, a
// split-code row (SplitCodeItem "Y") its GSMMstSplitCodes rows, each updated
// or inserted by its keys; nothing is ever deleted. Everything is read first;
// the item rows, kit lines, split codes and one GSM/GSMMST audit row then
// commit in one unit of work on the store, so a failed download writes nothing and
// a second run gives the same rows. No balances, sizes, kit costs or
// offline-till rows.
//
// True when the batch committed. False leaves its reason in ReturnMsg:
// "Source Data NOT FOUND" when head office has no row of the stock code; a
// read error of the items, kit lines or split codes names the table and the
// keys, then a carriage return and the database message; a failed batch
// leaves the batch's own text (LastError) for the pass. An outage is raised.
#pragma once

#include "core/globals.h"  // TTriggerRecord

namespace tarvo {

bool svexa_gsmms_Process(TTriggerRecord& row);

}  // namespace tarvo
