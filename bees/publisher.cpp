/*
 * Carries one trigger row from its type code to the platform's answer. Process matches the code,
 * then Serve reads the source, builds the payload and sends it, each step running only if the one
 * before returned true. The row is shared throughout: results and failure texts are written into
 * it, and Process must set row_ before a step calls Row().
 */
#include "bees/publisher.h"

#include <stdexcept>

#include "bees/json_text.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

// Order matters: the client gets its address and credentials before GenerateToken, and the token
// is asked for before Upload. Trace, request and reply are stored only after both succeed.
bool SendToPlatform(const BeesOperation& op, const Json& payload, const SendTexts& texts, TTriggerRecord& row) {
  // A payload the platform cannot be sent fails before anything is sent.
  if (const std::string unsendable = UnsendableText(payload); !unsendable.empty())
    return FailRow(row, texts.send_failure + unsendable);
  TBeesAPI api;
  api.SetBaseURL(ModuleParams.Get("SYS", 199));
  api.SetClientID(ModuleParams.Get("SYS", 200));
  api.SetClientSecret(ModuleParams.Get("SYS", 201));
  api.SetCountry(ModuleParams.Get("SYS", 202));
  if (!api.GenerateToken()) {
    FailRow(row, texts.token_failure + api.LastErrorMessage());
    return false;
  }
  if (!api.Upload(op, payload)) {
    FailRow(row, texts.send_failure + api.LastErrorMessage());
    return false;
  }
  row.ReturnMsg = "Trace #Id:" + api.TraceId();
  row.APIRequest = api.Stored(JsonText(payload), "request");
  row.APIResponse = api.LastResponse();
  return true;
}

bool TBeesPublisher::Process(TTriggerRecord& row) {
  row_ = &row;
  const PublisherCode* code = nullptr;
  std::string known;
  // Runs on after a match, because known must list the codes for the failure text, as in "BEEXAA,
  // BEEXAD".
  for (const PublisherCode& c : Codes()) {
    if (c.txtp == row.TxTp) code = &c;
    known += (known.empty() ? "" : ", ") + c.txtp;
  }
  if (code == nullptr) {
    FailRow(row, "[" + row.TxTp + "] - Transaction Type not served by " + Name() + " (" + known + ")");
    return false;
  }
  const BeesOperation* op = FindBeesOperation(code->operation);
  // An operation name that is not found is a mistake in the code table, so it is raised and not
  // charged to the row.
  if (op == nullptr) throw std::logic_error(Name() + ": no platform operation " + code->operation);

  // The destructor runs CloseQueries on a false return and on an exception alike.
  struct CloseOnExit {
    TBeesPublisher* p;
    ~CloseOnExit() { p->CloseQueries(); }
  } close_on_exit{this};

  if (!Serve(*code, *op)) return false;
  row.Status = "9";
  return true;
}

bool TBeesPublisher::Serve(const PublisherCode& code, const BeesOperation& op) {
  Json payload;
  return GetSourceData() && BuildPayload(code, payload) && SendToPlatform(op, payload, code.texts, Row());
}

bool TBeesPublisher::ReadSource(const SqlFor& sql, const std::string& read_error, const std::string& not_found,
                                db::ResultSet& rows) {
  return ReadPublisherSource(sql, read_error, not_found, rows, Row());
}

// Trimming only decides whether the key is added; the value itself goes in untrimmed.
void WhenGiven(SqlRow& keys, std::string_view column, const std::string& value) {
  if (!Trim(value).empty()) keys.Text(column, value);
}

bool ReadPublisherSource(const SqlFor& sql, const std::string& read_error, const std::string& not_found,
                         db::ResultSet& rows, TTriggerRecord& row) {
  const ReadFailure failure{.text = read_error, .level = 2, .direction = 1, .row = &row, .separator = ""};
  if (!ReadOrFail(Database::kStore, sql, rows, failure)) return false;
  if (rows.Empty() && !not_found.empty()) return FailRow(row, not_found);
  return true;
}

}  // namespace tarvo::bees
