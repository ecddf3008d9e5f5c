// The dispatch tables of the two trigger passes, as data.
//
// Each row is one test on a trigger's TxTp, made in table order for every row
// of the pass; every test is made, independently of the others. A matching
// test logs its line (if any), calls its handler by name through the registry
// (handlers.h) and, on a false result, marks the row "2" with the test's
// failure text.
//
// Text templates (log lines and failure texts) are expanded by
// ExpandTriggerText: {TxTp}, {StockCode}, {LinkCode}, {DocNo}, {Account}
// stand for the trigger record's field, {ReturnMsg} for the handler's text
// left in the record, {Reason} for a carriage return and that text (or, when
// the handler left none, the message of what failed during the row; nothing
// when neither is there), {Detail} for the row's item detail, {VarPromErrorText}
// and {RebateErrorText} for those handlers' own texts. "\r" is one character
// 13. An empty failure template means the handler's text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/triggers/handlers.h"
#include "core/triggers/trigger_record.h"

namespace tarvo {

enum class TxTpMatch {
  kFirstFive,  // first five characters equal the code (case-sensitive)
  kFirstFour,  // first four characters equal the code (case-sensitive)
  kTrimmed,    // TxTp without surrounding blanks equals the code
  kExact,      // TxTp as stored equals the code
  kNoCase,     // TxTp equals the code, letter case ignored
};

// True when txtp passes the test against any of codes.
bool MatchesTxTp(TxTpMatch match, const std::vector<std::string>& codes, const std::string& txtp);

// Rows are written with designated initialisers; what a row leaves out is
// empty (or false).
struct RemoteDispatchRow {
  TxTpMatch match = TxTpMatch::kExact;
  std::vector<std::string> codes{};
  std::string handler{};         // company parameter 65 not "G" (or always, without a global one)
  std::string global_handler{};  // company parameter 65 "G"; empty: none, `handler` runs whatever 65 says
  bool detail = false;           // composes the item detail of the success text
  std::string log_line{};        // logged before the call (level 0, direction 2); empty: none
  std::string failure{};         // failure text, parameter 65 not "G"
  std::string global_failure{};  // failure text, parameter 65 "G"
};

enum class LocalAction {
  kMarkProcessed,  // no handler: the dispatcher sets "9"
  kUpload,         // a store upload: Boolean function by name
  kPublisher,      // a BEES publisher: object made per row, Process() once
};

struct LocalDispatchRow {
  TxTpMatch match = TxTpMatch::kExact;
  std::vector<std::string> codes{};
  LocalAction action = LocalAction::kMarkProcessed;
  std::string handler{};   // handler or publisher name
  std::string log_line{};  // logged before the call (level 0, direction 2); empty: none
  std::string failure{};   // failure text; empty: the handler's text
};

const std::vector<RemoteDispatchRow>& RemoteDispatchTable();
const std::vector<LocalDispatchRow>& LocalDispatchTable();

// Every handler and publisher name the two tables call, once each in table
// order, with the kind its table calls it as: head-office rows kHeadOffice,
// store uploads kStoreUpload, publishers kPublisher.
struct DispatchedHandler {
  std::string name;
  HandlerKind kind;
};
std::vector<DispatchedHandler> DispatchedHandlers();

// True when company parameter 65 selects the global stock handlers.
bool UseGlobalStock();

// The template with its placeholders replaced (single pass: values are not
// expanded again).
std::string ExpandTriggerText(std::string_view tmpl, const TTriggerRecord& trigger, const std::string& detail = "");

// " - Stock Code : " + StockCode [+ " [" + LinkCode + "]"].
std::string ItemDetail(const TTriggerRecord& trigger);

}  // namespace tarvo
