#include "bees/publisher.h"

#include <stdexcept>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace {

void Fail(const std::string& text) {
  LocalTrigger.ReturnMsg = text;
  LogNote(text, 2, 1);
}

// The plain read of the source step.
db::ResultSet QueryStore(const std::string& sql) { return StoreDB().Query(sql); }

}  // namespace

bool SendToPlatform(const BeesOperation& op, const Json& payload, const SendTexts& texts) {
  TBeesAPI api;
  api.SetBaseURL(ModuleParams.Get("SYS", 199));
  api.SetClientID(ModuleParams.Get("SYS", 200));
  api.SetClientSecret(ModuleParams.Get("SYS", 201));
  api.SetCountry(ModuleParams.Get("SYS", 202));
  if (!api.GenerateToken()) {
    Fail(texts.token_failure + api.LastErrorMessage());
    return false;
  }
  if (!api.Upload(op, payload)) {
    Fail(texts.send_failure + api.LastErrorMessage());
    return false;
  }
  LocalTrigger.ReturnMsg = "Trace #Id:" + api.TraceId();
  LocalTrigger.APIRequest = api.Scrub(JsonText(payload));
  LocalTrigger.APIResponse = api.LastResponse();
  return true;
}

bool TBeesPublisher::Process() {
  const PublisherCode* code = nullptr;
  std::string known;
  for (const PublisherCode& c : Codes()) {
    if (c.txtp == LocalTrigger.TxTp) code = &c;
    known += (known.empty() ? "" : ", ") + c.txtp;
  }
  if (code == nullptr) {
    Fail("[" + LocalTrigger.TxTp + "] - Transaction Type not served by " + Name() + " (" + known + ")");
    return false;
  }
  const BeesOperation* op = FindBeesOperation(code->operation);
  if (op == nullptr) throw std::logic_error(Name() + ": no platform operation " + code->operation);

  struct CloseOnExit {
    TBeesPublisher* p;
    ~CloseOnExit() { p->CloseQueries(); }
  } close_on_exit{this};

  Json payload;
  if (!GetSourceData() || !BuildPayload(*code, payload) || !SendToPlatform(*op, payload, code->texts)) return false;
  LocalTrigger.Status = "9";
  return true;
}

bool TBeesPublisher::ReadSource(const std::string& sql, const std::string& read_error, const std::string& not_found,
                                db::ResultSet& rows) {
  try {
    rows = QueryStore(sql);
  } catch (const db::DbError& e) {
    if (e.IsOutage()) throw;
    Fail(read_error + e.what());
    return false;
  }
  if (rows.Empty()) {
    Fail(not_found);
    return false;
  }
  return true;
}

}  // namespace tarvo::bees
