// TFiles: documents of the store (listed in SysFiles) announced to, or
// withdrawn from, the platform's FILES entity.
//
//   BEEFLA  PATCH  one object per file row: expiresAt (only with an expiry
//                  date; local time with the machine's offset), fileName,
//                  metadata {accountId, date "yyyy-mm-dd", creditBalance as
//                  text; each only when set}, purpose, title, type, url
//   BEEFLD  DELETE {purpose: Text1, filename: Text2}
//
// Source, for both codes: the SysFiles rows of the trigger's CO and Branch,
// the trigger's DocNo as FileId when one is given; none fails the row. An
// expiry or document date that cannot be read fails the row.
#pragma once

#include <string>
#include <vector>

#include "bees/publisher.h"
#include "core/db/connection.h"

namespace tarvo::bees {

class TFiles : public TBeesPublisher {
 protected:
  std::string Name() const override { return "TFiles"; }
  const std::vector<PublisherCode>& Codes() const override;
  bool GetSourceData() override;
  bool BuildPayload(const PublisherCode& code, Json& payload) override;

 private:
  db::ResultSet zFiles;
};

}  // namespace tarvo::bees
