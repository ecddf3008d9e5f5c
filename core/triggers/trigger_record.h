// The process-wide trigger records: the head-office row (RemoteTrigger) and
// the store row (LocalTrigger) being dispatched.
//
// A dispatcher copies every column of the row it has just read into its
// record before anything else happens to that row and hands the record to
// the handler, which reads its keys there, reports through its Boolean
// result and leaves its text in ReturnMsg (store handlers also set Status "9"
// on success).
#pragma once

#include <array>
#include <string>

// TTriggerRecord, RemoteTrigger and LocalTrigger live with the other
// process-wide records.
#include "core/globals.h"

namespace tarvo {

// The SvrTrig text columns a trigger record carries from CO to Text3, in the
// table's order, with the record's field of each.
struct TriggerColumn {
  const char* name;
  std::string TTriggerRecord::*field;
};
inline constexpr std::array<TriggerColumn, 13> kTriggerColumns = {{
    {"CO", &TTriggerRecord::CO},
    {"Branch", &TTriggerRecord::Branch},
    {"TxTp", &TTriggerRecord::TxTp},
    {"StockCode", &TTriggerRecord::StockCode},
    {"LinkCode", &TTriggerRecord::LinkCode},
    {"Description1", &TTriggerRecord::Description1},
    {"PriceCode", &TTriggerRecord::PriceCode},
    {"Account", &TTriggerRecord::Account},
    {"SubAccount", &TTriggerRecord::SubAccount},
    {"DocNo", &TTriggerRecord::DocNo},
    {"Text1", &TTriggerRecord::Text1},
    {"Text2", &TTriggerRecord::Text2},
    {"Text3", &TTriggerRecord::Text3},
}};

}  // namespace tarvo
