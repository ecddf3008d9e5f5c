// Shared fixture of the order exchange tests: the real store pass on the
// databases of DatabaseEngine (embedded unless a test says) with every BEES publisher registered, the HTTPS test
// platform (with its order book) as SYS 199..202, the login of company "A",
// branch "01" (stock and debtor branch "01"), the fake clock's 2026/01/13
// 14:05:09 and the time zone UTC+2.
//
// The store holds: debtor AC1 ("Corner Tavern", VAT indicator "I", price
// category RET, billing and shipping addresses), items S1 (6 units a line,
// average cost 8, last cost 7), S2 (link code L2), kit K1 of two C1 (fixed
// cost "N") and one C2 (stock type "X"), C1, C2 and the transport item TRN;
// balances of S1, S2, C1 and C2 in warehouse MAIN; VAT code S at 15 and E at 0;
// BRANCH 1 "MAIN", BRANCH 143 "TRN", CO 62 "LIST"; period 7 for January 2026.
//
// Orders are built as JSON (OrderJson, ItemJson) and put into the platform's
// order book; Download() runs one BEEODG row through the pass.
// ShareBranches moves debtors and stock to shared branches;
// ShareDebtorsWithAnotherStore then adds the orders of a second store on the
// same debtor branch, ShareStockWithAnotherStore those of a second store on
// the same stock and debtor branches.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "bees/json_text.h"
#include "bees/register.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/login.h"
#include "core/strings.h"
#include "core/triggers/passes.h"
#include "tests/bees/commerce_fixture.h"
#include "tests/bees/support/bees_fixture.h"
#include "tests/bees/support/platform_server.h"
#include "tests/support/anomaly.h"
#include "tests/support/engine_cases.h"
#include "tests/support/test_support.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo::test {

inline constexpr const char* kOrderStore =
    "INSERT INTO DEBMaster (CO, Branch, Account, Name, TradeName, Contact, Telephone, Telephone2, CellPhone, Fax, "
    "  Email, VATNumber, VATIndicator, SalesRep, Area, MonthEnd, TermFromValue, PriceCat, PayMthd, BEESInd) "
    "VALUES ('A', '01', 'AC1', 'Corner Tavern (Pty) Ltd', 'Corner Tavern', 'Thandi', '011 555 0100', '', "
    "  '082 555 0101', '011 555 0109', 'orders@tavern.example', '4123456789', 'I', 'REP1', 'NORTH', 30, 14, 'RET', "
    "  'Cash', 'Y');"
    "INSERT INTO DEBMstAddresses (CO, Branch, Account, BillingAddr, ShippingAddr, Address1, Address2, Address3, "
    "  Address4, Telephone, CellPhone, CityCode, Latitude, Longitude) VALUES "
    "  ('A', '01', 'AC1', 'Y', 'N', ' 12 Main Road ', 'Soweto', 'Johannesburg', '1804', '011 555 0100', "
    "   '082 555 0101', 'JHB', '-26.2', '27.9'),"
    "  ('A', '01', 'AC1', 'N', 'Y', '3 Depot Lane', 'Orlando', '', '', '', '', 'JHB', '', '');"
    "INSERT INTO DEBCityMst (CO, CityCode, CityName, PostalCode, ProvCode, MunCode) "
    "  VALUES ('A', 'JHB', 'Johannesburg', '2001', 'GP', '');"
    "INSERT INTO DEBProvinceMst (CO, ProvCode, Description) VALUES ('A', 'GP', 'Gauteng');"
    "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, StockType, Status, Description1, VATCode, DeptCode, "
    "  Units, QtyDecimal, SellDecimal, CostDecimal, PackCase, CasePall, Weight, AvgCostExcl, AvgCostIncl, "
    "  LastCostExcl, LastCostIncl, RebateAvgExcl, RebateLastExcl, DefaultWH, ContainerID, PackageID) VALUES "
    "  ('A', '01', 'S1', '', 'N', 'A', 'Lager 330', 'S', 'BEER', 6, 0, 2, 2, 4, 10, 0.35, 8, 9.2, 7, 8.05, 0.5, 0.4, "
    "   '', 'BTL', 'CS24'),"
    "  ('A', '01', 'S2', 'L2', 'N', 'A', 'Cider 440', 'S', 'CIDER', 1, 0, 2, 2, 0, 0, 0, 12, 13.8, 11, 12.65, 0, 0, "
    "   'MAIN', '', ''),"
    "  ('A', '01', 'K1', '', 'K', 'A', 'Braai pack', 'S', 'PACK', 1, 0, 2, 2, 0, 0, 0, 30, 34.5, 30, 34.5, 0, 0, "
    "   'MAIN', '', ''),"
    "  ('A', '01', 'C1', '', 'N', 'A', 'Boerewors', 'S', 'MEAT', 1, 1, 2, 2, 0, 0, 0, 10, 11.5, 10, 11.5, 0, 0, "
    "   'MAIN', '', ''),"
    "  ('A', '01', 'C2', '', 'X', 'A', 'Charcoal', 'S', 'MISC', 1, 0, 2, 2, 0, 0, 0, 5, 5.75, 5, 5.75, 0, 0, "
    "   'MAIN', '', ''),"
    "  ('A', '01', 'TRN', '', 'M', 'A', 'Delivery', 'S', 'SERV', 1, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "   '', '', '');"
    "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty, KitUnits, KitFixedCost) "
    "  VALUES ('A', '01', 'K1', 'C1', '', 2, 1, 'N'), ('A', '01', 'K1', 'C2', '', 1, 1, 'Y');"
    "INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, WH, OnHand, SalesOrder, Laybye, Dispatch, Intransit) "
    "  VALUES ('A', '01', 'S1', '', 'MAIN', 100, 0, 0, 0, 0), ('A', '01', 'C1', '', 'MAIN', 40, 0, 0, 0, 0),"
    "  ('A', '01', 'C2', '', 'MAIN', 9, 0, 0, 0, 0), ('A', '01', 'S2', 'L2', 'MAIN', 20, 0, 0, 0, 0);"
    "INSERT INTO SysAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES ('A', 7, '2026/01/01', '2026/01/31', 'Y', "
    "'Y')";

// One item of an order.
inline bees::Json ItemJson(const std::string& sku, double quantity, double subtotal, double total,
                           const std::string& type = "REGULAR", const std::string& vendor_item = "") {
  bees::Json tax = {{"id", "VAT"}, {"value", RoundDecimals(2, total - subtotal)}};
  bees::Json summary = {{"price", quantity ? RoundDecimals(2, total / quantity) : 0.0},
                        {"subtotal", subtotal},
                        {"total", total},
                        {"taxes", bees::Json::array({tax})}};
  return {{"sku", sku},
          {"vendorItemId", vendor_item.empty() ? sku : vendor_item},
          {"name", sku + " name"},
          {"type", type},
          {"key", "key-" + sku},
          {"quantity", quantity},
          {"summaryItem", summary}};
}

// A pending order of account AC1 with the items given, placed 2026-01-13
// 07:30 UTC, without delivery fee unless fee is set.
inline bees::Json OrderJson(const std::string& number, const std::vector<bees::Json>& items, double fee = 0,
                            const std::string& account = "AC1") {
  double subtotal = 0, total = 0;
  for (const bees::Json& item : items) {
    subtotal += item["summaryItem"]["subtotal"].get<double>();
    total += item["summaryItem"]["total"].get<double>();
  }
  bees::Json order = bees::Json::object();
  order["orderNumber"] = number;
  order["beesAccountId"] = "bees-" + account;
  order["channel"] = "B2B_APP";
  order["purchaseId"] = 7001;
  order["status"] = "PENDING";
  order["audit"] = {{"createAt", "2026-01-13T07:30:00Z"}, {"updateAt", "2026-01-13T07:31:05.250+02:00"}};
  order["vendor"] = {{"accountId", account}, {"id", "vendor-9"}};
  order["delivery"] = {{"type", "REGULAR"}, {"date", "2026-01-15T00:00:00Z"}, {"fee", {{"value", fee}}}};
  order["orderGenericInfo"] = {{"note", "Back door"}, {"poNumber", "PO-" + number}};
  order["payment"] = {{"paymentMethod", "CASH"}, {"paymentTerm", 0}};
  order["summary"] = {
      {"subtotal", RoundDecimals(2, subtotal + fee / 1.15)},
      {"total", RoundDecimals(2, total + fee)},
      {"discount", 0},
      {"taxes",
       bees::Json::array({{{"id", "VAT"}, {"value", RoundDecimals(2, total + fee - subtotal - fee / 1.15)}}})}};
  order["items"] = items;
  return order;
}

// A write the store refuses: a trigger before event ("INSERT", "UPDATE") on
// table fails the statement with message. No table: none.
struct StoreRefusal {
  const char* table = "";
  const char* event = "";
  const char* message = "";
};

// Where a case of a table runs: on the store's own branch; with debtors and
// stock in shared branches (OrdersTest::ShareBranches); or so and with a
// second store drawing on the same stock and debtor branches
// (OrdersTest::ShareStockWithAnotherStore).
enum class OrderSite { kOwnBranch, kSharedBranches, kTwoStoresOneStock };

template <typename Case>
struct OnBranches {
  Case c;
  OrderSite site;
  std::string name;
  bool Shared() const { return site != OrderSite::kOwnBranch; }
};

template <typename Case>
void PrintTo(const OnBranches<Case>& b, std::ostream* os) {
  *os << b.name;
}

// Every case on the store's own branch on both engines, and again on each of
// sites ("<name>_SharedBranches", "<name>_TwoStoresOneStock") on the embedded
// engine, and on the server too on those of server_sites.
template <typename Case, size_t N>
auto OnOrderSites(const Case (&cases)[N], std::initializer_list<OrderSite> sites,
                  std::initializer_list<OrderSite> server_sites = {}) {
  auto named = [](const Case& c, OrderSite site) {
    static constexpr const char* kSuffix[] = {"", "_SharedBranches", "_TwoStoresOneStock"};
    return OnBranches<Case>{c, site, std::string(c.name) + kSuffix[static_cast<int>(site)]};
  };
  std::vector<OnBranches<Case>> embedded, server;
  for (const Case& c : cases) embedded.push_back(named(c, OrderSite::kOwnBranch));
  server = embedded;
  for (OrderSite site : sites)
    for (const Case& c : cases) embedded.push_back(named(c, site));
  for (OrderSite site : server_sites)
    for (const Case& c : cases) server.push_back(named(c, site));
  return CasesOnEngines(embedded, server);
}

// Every case on both engines on the store's own branch, and again on the
// embedded engine with shared branches ("<name>_SharedBranches").
template <typename Case, size_t N>
auto OnBothBranches(const Case (&cases)[N]) {
  return OnOrderSites(cases, {OrderSite::kSharedBranches});
}

// Every case on the three sites: the sharing ones on the embedded engine, and
// on the server too where server_sites says.
template <typename Case, size_t N>
auto OnEveryOrderSite(const Case (&cases)[N], std::initializer_list<OrderSite> server_sites = {}) {
  return OnOrderSites(cases, {OrderSite::kSharedBranches, OrderSite::kTwoStoresOneStock}, server_sites);
}

// A fault kind of a sweep, on the store's own branch or, shared, with the
// branches of OrdersTest::ShareBranches.
struct BranchFault {
  NamedFault fault;
  bool shared;
};

inline void PrintTo(const BranchFault& c, std::ostream* os) {
  *os << c.fault.name << (c.shared ? ", shared branches" : "");
}

// Every kind on both engines; with shared branches on the embedded engine.
inline auto BranchFaults() {
  std::vector<std::tuple<BranchFault, Engine>> all;
  for (const NamedFault& fault : FaultKinds()) {
    all.emplace_back(BranchFault{fault, false}, Engine::kSqlite);
    all.emplace_back(BranchFault{fault, true}, Engine::kSqlite);
    all.emplace_back(BranchFault{fault, false}, Engine::kOdbc);
  }
  return ::testing::ValuesIn(all);
}

// The test name of a BranchFault: "<kind>[_SharedBranches]" on its engine.
struct BranchFaultName {
  std::string operator()(const ::testing::TestParamInfo<std::tuple<BranchFault, Engine>>& info) const {
    const BranchFault& c = std::get<0>(info.param);
    return EngineCaseName::Named(FaultTestName(c.fault) + (c.shared ? "_SharedBranches" : ""), std::get<1>(info.param));
  }
};

class OrdersTest : public TriggerPassTest {
 protected:
  static constexpr const char* kIngestion = PlatformServer::kIngestionPath;
  static constexpr const char* kOrders = PlatformServer::kOrdersPath;

  void SetUp() override {
    TriggerPassTest::SetUp();
    if (IsSkipped()) return;
    bees::RegisterBeesPublishers();
    ModuleParams.Set("SYS", 199, server.BaseURL());
    ModuleParams.Set("SYS", 200, kClientId);
    ModuleParams.Set("SYS", 201, kClientSecret);
    ModuleParams.Set("SYS", 202, kCountry);
    ModuleParams.Set("BRANCH", 1, "MAIN");
    ModuleParams.Set("BRANCH", 143, "TRN");
    ModuleParams.Set("CO", 62, "LIST");
    SessionContext.CO = "A";
    SessionContext.Branch = "01";
    SessionContext.SHSTK = SessionContext.SHDEB = SessionContext.SHCRD = "01";
    SessionContext.UserCode = "SYSTEM";
    SessionContext.ComputerName = "STORE-PC";
    SessionContext.SuiteCode = "CORVALA";
    VatRateList = {{"S", "Standard", 15, "", ""}, {"E", "Exempt", 0, "", ""}};
    Store(kOrderStore);
  }

  // The store's debtors in branch D2 and its stock in S2, shared with its
  // own branch 01 through SysBRShare and read by the login's own routine;
  // branch 01 keeps a debtor AC1 without addresses and empty balances of S1
  // and C1, which no order may read or change.
  void ShareBranches() {
    Store(
        "UPDATE DEBMaster SET Branch = 'D2'; UPDATE DEBMstAddresses SET Branch = 'D2';"
        "UPDATE STKMaster SET Branch = 'S2'; UPDATE STKKitMaster SET Branch = 'S2';"
        "UPDATE STKBalance SET Branch = 'S2';"
        "INSERT INTO DEBMaster (CO, Branch, Account, Name) VALUES ('A', '01', 'AC1', 'Not this one');"
        "INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, WH, OnHand, SalesOrder) VALUES "
        "  ('A', '01', 'S1', '', 'MAIN', 0, 0), ('A', '01', 'C1', '', 'MAIN', 0, 0);"
        "INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP) "
        "  VALUES ('A', '01', 'S2', '01', 'D2', '01', '01', '01')");
    ASSERT_TRUE(sli_SharedBranches());
    ASSERT_EQ(SessionContext.SHDEB + SessionContext.SHSTK, "D2S2");
  }

  // After ShareBranches: store 03 files its orders under the same debtor
  // branch (its SysBRShare row; it keeps its own stock), numbered as its own:
  // its open order 1 (platform order B-7) of 5 x S1 (6 units each) and its
  // order 7, which it sent the platform itself.
  void ShareDebtorsWithAnotherStore() const {
    Store(
        "INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP) "
        "  VALUES ('A', '03', '03', '03', 'D2', '03', '03', '03');"
        "INSERT INTO ORDHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, Status, DocOrigin, DocOriginRef) "
        "  VALUES ('A', 'D2', '03', 'DEBSOR', '1', 'AC1', '0', 'B2B_APP', 'B-7'),"
        "  ('A', 'D2', '03', 'DEBSOR', '7', 'AC1', '0', 'CORVALA', '');"
        "INSERT INTO ORDDetails (CO, Branch, SourceBranch, TxTp, DocNo, Account, StockCode, LinkCode, Wh, Quantity, "
        "  QtyInvoice, Units) VALUES ('A', 'D2', '03', 'DEBSOR', '1', 'AC1', 'S1', '', 'MAIN', 5, 0, 6)");
  }

  // After ShareBranches: store 03 draws on the same stock and debtor branches
  // (its SysBRShare row) and numbers its orders as its own: its open order 1
  // (platform order B-7) of 5 x S1 (6 units each) and 2 x C1, and its
  // invoiced order 2 of 4 x S1; the stock branch reserves what the open order
  // holds (S1 30, C1 2).
  void ShareStockWithAnotherStore() const {
    Store(
        "INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP) "
        "  VALUES ('A', '03', 'S2', '03', 'D2', '03', '03', '03');"
        "INSERT INTO ORDHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, Status, DocOrigin, DocOriginRef, WH) "
        "  VALUES ('A', 'D2', '03', 'DEBSOR', '1', 'AC1', '0', 'B2B_APP', 'B-7', 'MAIN'),"
        "  ('A', 'D2', '03', 'DEBSOR', '2', 'AC1', '9', 'B2B_APP', 'B-8', 'MAIN');"
        "INSERT INTO ORDDetails (CO, Branch, SourceBranch, TxTp, DocNo, Account, LineNo, StockCode, LinkCode, Wh, "
        "  Quantity, QtyInvoice, Units) VALUES ('A', 'D2', '03', 'DEBSOR', '1', 'AC1', 1, 'S1', '', 'MAIN', 5, 0, 6),"
        "  ('A', 'D2', '03', 'DEBSOR', '1', 'AC1', 2, 'C1', '', 'MAIN', 2, 0, 1),"
        "  ('A', 'D2', '03', 'DEBSOR', '2', 'AC1', 1, 'S1', '', 'MAIN', 4, 4, 6);"
        "UPDATE STKBalance SET SalesOrder = 30 WHERE Branch = 'S2' AND StockCode = 'S1';"
        "UPDATE STKBalance SET SalesOrder = 2 WHERE Branch = 'S2' AND StockCode = 'C1'");
  }
  // The site's branches: shared as ShareBranches does, and store 03's rows.
  void ShareOn(OrderSite site) {
    if (site == OrderSite::kOwnBranch) return;
    ShareBranches();
    if (site == OrderSite::kTwoStoresOneStock) ShareStockWithAnotherStore();
  }

  void Store(const std::string& sql) const { Exec(store_db, sql); }
  // Makes the store refuse the refusal's writes.
  void Refuse(const StoreRefusal& refusal) const {
    if (*refusal.table) RefuseWrites(store_db, "refused", refusal.table, refusal.event, "", refusal.message);
  }
  // text as the store's engine words its reasons: a missing table
  // (MissingTableReasons, of reads with bound values) and, after text, the
  // refusal's reason.
  std::string OnStoreEngine(const std::string& text, const StoreRefusal& refusal = {}) const {
    return MissingTableReasons(store_db, text, true) + (*refusal.table ? RefusedReason(store_db, refusal.message) : "");
  }
  static std::string Rows(const std::string& sql) { return QueryRows(StoreDB(), sql); }
  static int64_t Count(const std::string& table, const std::string& where = "") {
    return StoreDB()
        .Query("SELECT COUNT(*) AS n FROM " + table + (where.empty() ? "" : " WHERE " + where))
        .Get(0, "n")
        .AsInteger();
  }
  static bees::Json Parse(const std::string& text) { return bees::Json::parse(text); }

  // The trigger row of a download.
  static TriggerRow DownloadRow() {
    TriggerRow row;
    row.TxTp = "BEEODG";
    row.StockCode = row.DocNo = row.Account = "";
    row.ReturnMsg = "earlier text";
    row.APIRequest = "earlier request";
    row.APIResponse = "earlier response";
    return row;
  }

  // Runs one store pass over row and reads it back.
  static StoredTrigger RunRow(const TriggerRow& row) {
    const int64_t id = InsertTrigger(StoreDB(), row);
    ProcessLocalTriggers();
    return ReadTrigger(StoreDB(), id);
  }

  StoredTrigger Download() { return RunRow(DownloadRow()); }

  // The orders confirmed or refused: "status orderNumber vendor.orderNumber" per PATCH element.
  std::vector<std::string> Confirmations() const {
    std::vector<std::string> out;
    for (const PlatformRequest& r : server.Requests("PATCH", kIngestion)) {
      const bees::Json payload = r.Payload();
      if (!payload.is_array()) continue;
      for (const bees::Json& element : payload) {
        const bees::Json& order = element["order"];
        std::string vendor = order.contains("vendor") ? order["vendor"].value("orderNumber", "") : "";
        out.push_back(order.value("status", "") + " " + order.value("orderNumber", "") +
                      (vendor.empty() ? "" : " " + vendor));
      }
    }
    return out;
  }

  // Every column of store 03's orders and their lines.
  static std::string OtherStoresOrders() {
    return Rows("SELECT * FROM ORDHeader WHERE SourceBranch = '03' ORDER BY RecID") + "/" +
           Rows("SELECT * FROM ORDDetails WHERE SourceBranch = '03' ORDER BY RecID");
  }

  // The local orders: "DocNo DocOriginRef" of every ORDHeader row.
  static std::string LocalOrders() { return Rows("SELECT DocNo, DocOriginRef FROM ORDHeader ORDER BY RecID"); }

  ZoneScope zone{"SAST-2"};
  PlatformEnv env;
  PlatformServer server;
};

}  // namespace tarvo::test
