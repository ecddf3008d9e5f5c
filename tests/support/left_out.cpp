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
      // The contract download's header list has no PromoImage.
      {"svexa_stkxa_Process", "STKCprHdr", {"PromoImage"}},
      // The order upload's lists have no SubAccount; only the download writes it.
      {"svexa_pou_Upload_Order", "PurOrdHdrDis", {"SubAccount"}},
      {"svexa_pou_Upload_Order", "PUROrdDet", {"SubAccount"}},
      {"svexa_pou_Upload_Order", "PUROrdDetDis", {"SubAccount"}},
      // The GRV upload's serial list has no NoOfBox (the GRV created from a
      // sale writes it).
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
