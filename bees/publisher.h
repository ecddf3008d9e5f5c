// The frame of the BEES publishers and their one send step.
//
// A publisher serves the store triggers of one entity family. The store pass
// creates it per row, calls Process() once and frees it. TBeesPublisher gives
// the common chain; a publisher names its trigger codes (each with the
// client operation it sends and the texts of its two failures), reads its
// source rows and builds one payload per code:
//
//   1. The row's TxTp must equal one of Codes() exactly (letter case
//      included); any other type fails with "[" + TxTp + "] - Transaction
//      Type not served by " + Name() + " (" + the codes + ")", nothing read or
//      sent.
//   2. Serve(code, op), by default:
//      a. GetSourceData(); false ends the chain (its text in ReturnMsg).
//      b. BuildPayload(code, payload); false ends the chain.
//      c. SendToPlatform with the code's operation and texts.
//      A publisher that sends more than once (or writes texts of its own)
//      replaces Serve.
//   3. Serve true: Status "9", true. CloseQueries() runs in every case.
//
// SendToPlatform, the send step of every publisher (and of the order
// exchange): reads SYS 199 (root address), 200 (client id), 201 (client
// secret) and 202 (country) from ModuleParams at every call, makes a fresh
// TBeesAPI, asks for a token and calls the operation.
//   token failure: ReturnMsg = texts.token_failure + LastErrorMessage, logged
//     ("! ", "<- "), false;
//   send failure: ReturnMsg = texts.send_failure + LastErrorMessage, logged
//     the same way, false;
//   success: ReturnMsg = "Trace #Id:" + TraceId, APIRequest = JsonText of the
//     payload (not the envelope), APIResponse = the reply body, true.
// A failure leaves APIRequest and APIResponse as they were. The client
// secret and the bearer token never reach ReturnMsg, APIRequest,
// APIResponse or the log.
//
// ReadSource, the source step's read: one statement on the store database
// (a Select, or any SqlFor), through the toolkit's ReadOrFail. A statement error: ReturnMsg = read_error
// + the database message, logged, false; no row: ReturnMsg = not_found,
// logged, false. A lost link or a lock wait (an outage) is raised on: it is
// not the row's fault and the pass leaves the row open. An empty not_found
// lets a read find no row. ReadPublisherSource is the same read for code
// outside a publisher class.
//
// WhenGiven adds column = value to the keys of a read when the value is not
// blank after trimming (a trigger column left empty reads every row).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bees/bees_api.h"
#include "core/db/connection.h"
#include "core/toolkit.h"
#include "core/triggers/handlers.h"

namespace tarvo::bees {

struct SendTexts {
  std::string token_failure;  // e.g. "Failed to Generate Access Token for Items: "
  std::string send_failure;   // e.g. "Items Creation Failed: "
};

bool SendToPlatform(const BeesOperation& op, const Json& payload, const SendTexts& texts, TTriggerRecord& row);

bool ReadPublisherSource(const SqlFor& sql, const std::string& read_error, const std::string& not_found,
                         db::ResultSet& rows, TTriggerRecord& row);

void WhenGiven(SqlRow& keys, std::string_view column, const std::string& value);

// One trigger code of a publisher.
struct PublisherCode {
  std::string txtp;       // compared exactly
  std::string operation;  // name in BeesOperations()
  SendTexts texts;
};

class TBeesPublisher : public TPublisher {
 public:
  bool Process(TTriggerRecord& row) override;

 protected:
  // The row being served; valid during Process.
  TTriggerRecord& Row() const { return *row_; }

  virtual std::string Name() const = 0;
  virtual const std::vector<PublisherCode>& Codes() const = 0;
  virtual bool GetSourceData() = 0;
  virtual bool BuildPayload(const PublisherCode& code, Json& payload) = 0;
  virtual void CloseQueries() {}
  // The steps of the matched code (2. above).
  virtual bool Serve(const PublisherCode& code, const BeesOperation& op);

  bool ReadSource(const SqlFor& sql, const std::string& read_error, const std::string& not_found, db::ResultSet& rows);

 private:
  TTriggerRecord* row_ = nullptr;
};

}  // namespace tarvo::bees
