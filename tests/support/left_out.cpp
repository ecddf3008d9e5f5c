#include "tests/support/whole_rows.h"

#include "core/strings.h"

namespace tarvo::test {

namespace {

struct LeftOut {
  const char* handler;
  const char* table;
  std::vector<std::string> columns;
};

// Columns of a target table that its copy does not write (besides RecID).
const std::vector<LeftOut>& Table() {
  static const std::vector<LeftOut> table = {
      {"svexa_stkxa_Process", "STKCprHdr", {"PromoImage"}},
      // The order upload leaves SubAccount, which the download writes.
      {"svexa_pou_Upload_Order", "PurOrdHdrDis", {"SubAccount"}},
      {"svexa_pou_Upload_Order", "PUROrdDet", {"SubAccount"}},
      {"svexa_pou_Upload_Order", "PUROrdDetDis", {"SubAccount"}},
      {"svexa_stkgrv_UploadGRV", "STKGRVDSer", {"NoOfBox"}},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& LeftOutColumns(const std::string& handler, const std::string& table) {
  static const std::vector<std::string> none;
  for (const LeftOut& l : Table())
    if (handler == l.handler && SameText(table, l.table)) return l.columns;
  return none;
}

}  // namespace tarvo::test
