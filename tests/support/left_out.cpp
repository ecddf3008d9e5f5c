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
      // The group credit note's parked header and lines leave these to the
      // table's defaults.
      {"stkrtd_Create_CRN",
       "POSParkHeader",
       {"CashierID", "EMail", "Wallets", "LoyaltyPnts", "LicenseNo", "LicenseExpDate", "ExportDoc", "CCYSale",
        "Transport", "RegNo", "MirelDiscExcl", "MirelDiscIncl", "MirelDiscVAT", "InUsePick", "DocOrigin",
        "DocOriginRef"}},
      {"stkrtd_Create_CRN",
       "POSParkDetails",
       {"DispatchBox",  "SplitCode",    "SplitQty",    "SplitUnits",    "SplitPriceExcl", "SplitPriceIncl",
        "LoyaltyPnts",  "PickQty",      "PickBox",     "SizeItem",      "SizeCode",       "FabricItem",
        "DelMthd",      "CCYCode",      "CCYRateDate", "CCYRate",       "CCYPriceExcl",   "CCYPriceIncl",
        "CCYTotalExcl", "CCYTotalIncl", "CCYTax",      "Text3",         "Text4",          "ImportTxTp",
        "ImportDocNo",  "ImportRecID",  "DispatchID",  "MirelDiscExcl", "MirelDiscIncl",  "LineNotes",
        "DispatchItem", "PORequest",    "POReqNo",     "POReqQty"}},
  };
  return table;
}

// Columns a keyed write inserts but leaves, in a row its keys find, as the
// target holds them.
const std::vector<LeftOut>& KeptTable() {
  static const std::vector<LeftOut> table = [] {
    // A day's balances keep head office's link code, period, consignment and
    // unpacked quantities, bins, daily quantities, cases, weight and splits.
    std::vector<std::string> balance = {"LinkCode", "AP",      "Consignment", "Unpacked", "BinLoc1", "BinLoc2",
                                        "BinLoc3",  "BinLoc4", "BinLoc5",     "Cases",    "Weight",  "SplitQty"};
    for (int d = 1; d <= 31; ++d) balance.push_back(std::string("Onhand") + (d < 10 ? "0" : "") + std::to_string(d));
    return std::vector<LeftOut>{{"svexa_stkbld_Process", "STKBalance", balance}};
  }();
  return table;
}

// Columns a table declares texts that its write reads as numbers.
const std::vector<LeftOut>& NumbersTable() {
  static const std::vector<LeftOut> table = {
      // The balance uploads read the last GRV number as a whole number.
      {"svexa_stkbal_Process", "STKBalance", {"LastGRVNo"}},
      {"svexa_stkbld_Process", "STKBalance", {"LastGRVNo"}},
  };
  return table;
}

const std::vector<std::string>& Find(const std::vector<LeftOut>& table, const std::string& handler,
                                     const std::string& name) {
  static const std::vector<std::string> none;
  for (const LeftOut& l : table)
    if (handler == l.handler && SameText(name, l.table)) return l.columns;
  return none;
}

}  // namespace

const std::vector<std::string>& KeptByUpdate(const std::string& handler, const std::string& table) {
  return Find(KeptTable(), handler, table);
}

const std::vector<std::string>& ReadAsNumbers(const std::string& handler, const std::string& table) {
  return Find(NumbersTable(), handler, table);
}

const std::vector<std::string>& LeftOutColumns(const std::string& handler, const std::string& table) {
  return Find(Table(), handler, table);
}

}  // namespace tarvo::test
