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

struct Keys {
  const char* handler;
  const char* table;
  const char* keys;
};

constexpr const char* kCompany = "[CO]=@CO";
constexpr const char* kBranch = "[CO]=@CO, [Branch]=@Branch";
constexpr const char* kItem = "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode, [LinkCode]=@LinkCode";
constexpr const char* kGlobalItem = "[StockCode]=@StockCode, [LinkCode]=@LinkCode";
constexpr const char* kContract = "[CO]=@CO, [Branch]=@Branch, [CprNo]=@DocNo";
constexpr const char* kCombo = "[CO]=@CO, [Branch]=@Branch, [ComboNo]=@DocNoInt";
constexpr const char* kVariantPromotion = "[CO]=@CO, [Branch]=@Branch, [VarPromNo]=@DocNo";
constexpr const char* kRebate = "[CO]=@CO, [Account]=@Account, [RebateNo]=@DocNoInt";
constexpr const char* kOrder = "[CO]=@CO, [Branch]=@Branch, [Account]=@Account, [OrderNo]=@DocNo";
constexpr const char* kVoucher = "[VoucherNo]=@VoucherNo, [Account]=@Account, [OrderNo]=@OrderNo";
constexpr const char* kDeal = "[CO]=@CO, [Branch]=@Branch, [Account]=@Account, [DealNo]=@DocNo";

// What the deletes and keyed writes of each copy find their rows by.
const std::vector<Keys>& KeysTable() {
  static const std::vector<Keys> table = {
      {"svexa_stkc0_Process", "STKCategory0", kCompany},
      {"svexa_stkc1_Process", "STKCategory1", kCompany},
      {"svexa_stkc2_Process", "STKCategory2", kCompany},
      {"svexa_stkc3_Process", "STKCategory3", kCompany},
      {"svexa_stkc4_Process", "STKCategory4", kCompany},
      {"svexa_stkdep_Process", "STKDept", kCompany},
      {"svexa_stkdep_Process", "STKSubDept", kCompany},
      {"svexa_stkps_Process", "STKPack", kCompany},
      {"svexa_stkprp_Process", "STKProperty", kCompany},
      {"svexa_stkvr_Process", "STKVariant", kCompany},
      {"svexa_stkbrd_Process", "STKBrands", kCompany},
      {"svexa_stkuom_Process", "STKUOMUnits", kCompany},
      {"svexa_stkumc_Process", "STKUOMConversion", kCompany},
      {"svexa_stkpct_Process", "STKUOMContainer", kCompany},
      {"svexa_stkpkg_Process", "STKUOMPackage", kCompany},
      // The contract header upload: the header and its image, by the trigger's contract.
      {"svexa_stkpdf_Process", "STKCprHdr", "[CO]=@CO, [Branch]=@Branch, [CprNo]=@CprNo"},
      {"svexa_stkxa_Process", "STKCprHdr", kContract},
      {"svexa_stkxa_Process", "STKCprDet", kContract},
      {"svexa_stkxa_Process", "STKCprDeb", kContract},
      {"svexa_stkxa_Process", "STKCprVIPCats", kContract},
      {"svexa_stkcx_Process", "STKComboHdr", kCombo},
      {"svexa_stkcx_Process", "STKComboDet", kCombo},
      {"svexa_stkvx_Process", "STKVarPromHdr", kVariantPromotion},
      {"svexa_stkvx_Process", "STKVarPromDet", kVariantPromotion},
      // The account's other agreements are closed: its headers are found by the account.
      {"svexa_crdrb_Process", "CRDRebateMst", "[CO]=@CO, [Account]=@Account"},
      {"svexa_crdrb_Process", "CRDRebateDet", kRebate},
      {"svexa_crdrb_Process", "CRDRebateDept", kRebate},
      {"svexa_crdrb_Process", "CRDRebateBrch", kRebate},
      {"svexa_crdrb_Process", "CRDRebateProd", kRebate},
      {"svexa_crdrb_Process", "CRDRebateScale", kRebate},
      {"svexa_stkab_Process", "STKAltBarcodes", kItem},
      {"svexa_stkqs_Process", "STKQuickScan", kBranch},
      {"svexa_stkasa_Process", "STKAltSuppliers", "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode"},
      {"svexa_stkast_Process", "STKAltStockCodes",
       "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode, [LinkCode]=@LinkCode; "
       "[CO]=@CO, [Branch]=@Branch, [AltStockCode]=@StockCode, [AltLinkCode]=@LinkCode"},
      {"svexa_stkass_Process", "STKMstAssItems", kItem},
      {"svexa_stkbom_Process", "STKBOMHdr", "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode, [BOMCode]=@LinkCode"},
      {"svexa_stkbom_Process", "STKBOMDet", "[CO]=@CO, [Branch]=@Branch, [BOMCode]=@LinkCode"},
      {"svexa_crdcat_Process", "CRDCategory", kCompany},
      {"svexa_crdgrp_Process", "CRDGroups", kCompany},
      {"svexa_crdclt_Process", "CRDClaimRsn", kCompany},
      {"svexa_crdreb_Process", "CRDRebateCode", kCompany},
      // A creditor's rows of every branch.
      {"svexa_crdacu_Process", "CRDContacts", "[CO]=@CO, [Account]=@Account"},
      {"svexa_crdms_Process", "CRDMaster", "[CO]=@CO, [Account]=@Account"},
      {"svexa_glgcat_Process", "GLGAccCategory", kCompany},
      {"svexa_glgacm_Process", "GLGAccMaster", kCompany},
      {"svexa_glgcal_Process", "GLGCalendar", kCompany},
      {"svexa_glgcbt_Process", "GLGCBTxTp", ""},
      {"svexa_glgccm_Process", "GLGCostCenterMaster", kCompany},
      {"svexa_glgtgl_Process", "GLGTxTpLinks", kCompany},
      {"svexa_gsmsp_Process", "GSMPrice", "[StockCode]=@StockCode, [LinkCode]=@LinkCode, [PriceCode]=@PriceCode"},
      {"svexa_gsmab_Process", "GSMAltBarcodes", kGlobalItem},
      {"svexa_gsmasa_Process", "GSMAltSuppliers", "[StockCode]=@StockCode"},
      {"svexa_gsmast_Process", "GSMAltStockCodes",
       "[StockCode]=@StockCode, [LinkCode]=@LinkCode; [AltStockCode]=@StockCode, [AltLinkCode]=@LinkCode"},
      {"svexa_gsmass_Process", "GSMMstAssItems", kGlobalItem},
      {"svexa_gsmdep_Process", "GSMDept", ""},
      {"svexa_gsmdep_Process", "GSMSubDept", ""},
      {"svexa_gsmc1_Process", "GSMCategory1", ""},
      {"svexa_gsmc2_Process", "GSMCategory2", ""},
      {"svexa_gsmc3_Process", "GSMCategory3", ""},
      {"svexa_gsmc4_Process", "GSMCategory4", ""},
      {"svexa_gsmps_Process", "GSMPack", "[PackSize]=@StockCode"},
      {"svexa_gsmvr_Process", "GSMVariant", ""},
      {"svexa_gsmbrd_Process", "GSMBrands", ""},
      {"svexa_gsmuom_Process", "GSMUOMUnits", ""},
      {"svexa_gsmumc_Process", "GSMUOMConversion", ""},
      {"svexa_gsmpct_Process", "GSMUOMContainer", ""},
      {"svexa_gsmpkg_Process", "GSMUOMPackage", ""},
      {"svexa_stkigp_Process", "STKMstGLPostGroup", kCompany},
      {"svexa_pou_Upload_Order", "*", kOrder},
      {"svexa_po_Download_Order", "*", kOrder},
      {"svexa_deal_Download", "*", kDeal},
      {"svexa_posvct_Process", "POSVoucherTypes", kCompany},
      // A voucher order is its account and number.
      {"svexa_posvon_Process", "POSVouchers", "[Account]=@Account, [OrderNo]=@DocNo"},
      // A redeemed voucher is its number, account and order number, group-wide.
      {"svexa_posvvu_Process", "POSVouchers", kVoucher},
      {"svexa_posvvr_Process", "POSVouchers", kVoucher},
      // The de-range of an item at a branch: its rows in both directions of
      // the alternative stock codes, and the web shop's rows of the item.
      {"tvorg_DeRangeItem", "STKAltStockCodes",
       "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode; [CO]=@CO, [Branch]=@Branch, [AltStockCode]=@StockCode"},
      {"tvorg_DeRangeItem", "Woo*", "[AppID]=@AppID, [StockCode]=@StockCode"},
      {"tvorg_DeRangeItem", "*", "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode"},
      // Ranging an item into a branch: its row, price, barcode, balance and kit lines.
      {"RangeStockItem", "STKMaster", kItem},
      {"RangeStockItem", "STKPrice",
       "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode, [LinkCode]=@LinkCode, "
       "[PriceCode]=@PriceCode"},
      {"RangeStockItem", "STKAltBarcodes",
       "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode, [LinkCode]=@LinkCode, "
       "[BarCode]=@BarCode"},
      {"RangeStockItem", "STKBalance", "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode, [WH]=@WH"},
      {"RangeStockItem", "STKKitMaster",
       "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode, "
       "[KitStockCode]=@KitStockCode, [KitLinkCode]=@KitLinkCode"},
      // The global item download into the store: the item, its kit lines and split codes.
      {"svexa_gsmms_Process", "GSMMaster", kGlobalItem},
      {"svexa_gsmms_Process", "GSMKitMaster",
       "[StockCode]=@StockCode, [KitStockCode]=@KitStockCode, [KitLinkCode]=@KitLinkCode"},
      {"svexa_gsmms_Process", "GSMMstSplitCodes", "[StockCode]=@StockCode, [SplitCode]=@SplitCode"},
      // The stock item download into the store: each link code of the item,
      // its balance per warehouse, its split codes; its kit lines and sizes
      // go as the item's whole.
      {"svexa_stksp_Process", "STKPrice",
       "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode, [LinkCode]=@LinkCode, [PriceCode]=@PriceCode"},
      {"svexa_stkms_Process", "STKMaster", kItem},
      {"svexa_stkms_Process", "STKBalance", "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode, [WH]=@WH"},
      {"svexa_stkms_Process", "STKMstSplitCodes",
       "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode, [LinkCode]=@LinkCode, [SplitCode]=@SplitCode"},
      {"svexa_stkms_Process", "STKKitMaster", "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode"},
      // The store's de-range of an item: its rows of every link code, and the
      // alternative stock codes that name it.
      {"svexa_stkms_Delete_TargetData", "STKAltStockCodes",
       "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode; [CO]=@CO, [Branch]=@Branch, [AltStockCode]=@StockCode"},
      {"svexa_stkms_Delete_TargetData", "*", "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode"},
      {"svexa_stkms_Process", "STKMstSizes", "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode"},
      // A kit's recalculated costs reach every price of the kit.
      {"svexa_stkms_Process", "STKPrice", "[CO]=@CO, [Branch]=@Branch, [StockCode]=@StockCode"},
      {"svexa_stkbal_Process", "STKBalance", "[CO]=@CO, [Branch]=@StockBranch"},
      {"svexa_stkbld_Process", "STKBalance", "[CO]=@CO, [Branch]=@StockBranch, [StockCode], [WH]"},
      {"svexa_stkdst_Process", "STKDailyStats", "[CO]=@CO, [Branch]=@StockBranch, [Period]=@StockCodeInt"},
      {"scos_STK_DailyCosts", "STKMaster", "[CO]=@CO, [Branch]=@StockBranch, [StockCode], [LinkCode]"},
      {"scos_STK_DailyCosts", "STKDailyCosts", "[CO]=@CO, [Branch]=@StockBranch, [Period]=@Period"},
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

const char* NeighbourKeys(const std::string& handler, const std::string& table) {
  for (const Keys& k : KeysTable()) {  // "X*": every table whose name begins X
    const std::string name = k.table;
    const bool prefix = !name.empty() && name.back() == '*' &&
                        SameText(table.substr(0, name.size() - 1), name.substr(0, name.size() - 1));
    if (handler == k.handler && (SameText(table, name) || prefix)) return k.keys;
  }
  return nullptr;
}

const std::vector<std::string>& LeftOutColumns(const std::string& handler, const std::string& table) {
  return Find(Table(), handler, table);
}

}  // namespace tarvo::test
