/*
 * Announces store documents to the platform or withdraws one. GetSourceData loads the matching
 * SysFiles rows into zFiles for both codes, and BuildPayload turns each row into one announcement,
 * or for a withdrawal uses just the trigger's texts. One unreadable date fails the whole row, so
 * no partial list is sent.
 */
#include "bees/files.h"

#include "bees/commerce_support.h"
#include "bees/dates.h"
#include "bees/json_text.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/strings.h"

namespace tarvo::bees {

const std::vector<PublisherCode>& TFiles::Codes() const {
  static const std::string kToken = "Failed to Generate Files Bearer Token: ";
  static const std::vector<PublisherCode> kCodes = {
      {"BEEFLD", "DeleteFiles", {kToken, "Files Deletion Failed: "}},
      {"BEEFLA", "CreateFiles", {kToken, "Files Creation Failed: "}},
  };
  return kCodes;
}

// Without a DocNo every file of the branch is selected. A withdrawal goes through this read too
// and fails when no row matches, although its payload takes nothing from the rows.
bool TFiles::GetSourceData() {
  const TTriggerRecord& trig = Row();
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", trig.CO).Text("Branch", trig.Branch);
  WhenGiven(keys, "FileId", trig.DocNo);
  return ReadSource(Select().From("SysFiles").Where(keys, kPlainAnd),
                    "SQL Error Getting Files Data [SysFiles]: ", "No Files Found to Create Payload.", zFiles);
}

bool TFiles::BuildPayload(const PublisherCode& code, Json& payload) {
  TTriggerRecord& trig = Row();
  if (code.txtp == "BEEFLD") {
    payload = Json::object();
    payload["purpose"] = trig.Text1;
    payload["filename"] = trig.Text2;
    return true;
  }
  payload = Json::array();
  for (size_t i = 0; i < zFiles.RowCount(); ++i) {
    SourceRow row(zFiles, i);
    const std::string file = "file " + row.Text("FileId");
    Json announcement = Json::object();
    // A blank expiry date means that the file does not expire, so expiresAt is left out instead of
    // being treated as a bad date.
    if (!Trim(row.Text("FileExpDate")).empty()) {
      std::string expires;
      if (!PlatformDateTime(DateForm::kLocal, row.Text("FileExpDate"), row.Text("FileExpTime"),
                            "FileExpDate of " + file, expires, trig))
        return false;
      announcement["expiresAt"] = expires;
    }
    announcement["fileName"] = row.Text("FileName");
    Json metadata = Json::object();
    // Each metadata key is left out when its column is empty, but the metadata object itself is
    // sent even with no keys.
    if (!row.Text("Account").empty()) metadata["accountId"] = row.Text("Account");
    if (!row.Text("TranDate").empty()) {
      std::string date;
      // Checks the date and rewrites it in one step: "2025/03/07" becomes "2025-03-07".
      if (!ToISODate(row.Text("TranDate"), date))
        return FailRow(trig, "[" + trig.TxTp + "] - Invalid date format in TranDate of " + file + ": '" +
                                 row.Text("TranDate") + "'");
      metadata["date"] = date;
    }
    // Sent as the stored text, so no number conversion can change its digits.
    if (!row.Text("CreditBalance").empty()) metadata["creditBalance"] = row.Text("CreditBalance");
    announcement["metadata"] = metadata;
    announcement["purpose"] = row.Text("FilePurpose");
    announcement["title"] = row.Text("FileTitle");
    announcement["type"] = row.Text("FileType");
    announcement["url"] = row.Text("FileUrl");
    payload.push_back(announcement);
  }
  return true;
}

}  // namespace tarvo::bees
