// What the purchase-order and deal copies say when a read, the target check
// or a write fails: a case per place, with the fault aimed at the database
// that holds it, the text the row keeps and the System Error window shown;
// and the downloads' reads as SQL Server gets them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/strings.h"
#include "core/triggers/passes.h"
#include "tests/documents/orders_fixture.h"
#include "tests/support/anomaly.h"
#include "tests/support/sqlserver_shapes.h"

namespace tarvo::test {
namespace {

// Order 7 and deal 7 of SUP1 in both databases.
constexpr const char* kRows =
    "INSERT INTO PUROrdHdr (CO, Branch, Account, OrderNo) VALUES ('A','01','SUP1',7);"
    "INSERT INTO PUROrdDet (CO, Branch, Account, OrderNo, StockCode) VALUES ('A','01','SUP1',7,'S1');"
    "INSERT INTO PURDealHdr (CO, Branch, Account, DealNo) VALUES ('A','01','SUP1',7);"
    "INSERT INTO PURDealDet (CO, Branch, Account, DealNo, SeqNo) VALUES ('A','01','SUP1',7,1);";

struct TextCase {
  const char* name;
  const char* handler;
  const char* txtp;
  db::ConnectionRole role;  // where the fault is
  int64_t at;               // its call there
  const char* text;         // the handler's ReturnMsg
  const char* window;       // the System Error window's message; nullptr: none
  const char* routine;      // ... and routine
};

constexpr auto kStore = db::ConnectionRole::kStore;
constexpr auto kHO = db::ConnectionRole::kHeadOffice;

const TextCase kTexts[] = {
    {"UploadHeaderRead", "svexa_pou_Upload_Order", "PURORD", kStore, 1,
     "SQL Error on Table: PUROrdHdr :-\rinjected fault", "SQL Error on Table: PUROrdHdr :-\rinjected fault",
     "svexa_pou_Read_Order"},
    {"UploadLinesRead", "svexa_pou_Upload_Order", "PURORD", kStore, 5,
     "SQL Error on Table: PUROrdDet :-\rinjected fault", "SQL Error on Table: PUROrdDet :-\rinjected fault",
     "svexa_pou_Read_Order"},
    {"UploadCheck", "svexa_pou_Upload_Order", "PURORD", kHO, 1, "SQL Error on Table: PUROrdHdr :-\rinjected fault",
     "SQL Error on Table: PUROrdHdr :-\rinjected fault", "svexa_pou_Order_Exists"},
    {"DownloadHeaderRead", "svexa_po_Download_Order", "PURORD", kHO, 1, "SQL Error Reading : PUROrdHdr\rinjected fault",
     nullptr, nullptr},
    {"DownloadRuleRead", "svexa_po_Download_Order", "PURORD", kHO, 4,
     "SQL Error Reading : PurOrdHdrRule\rinjected fault", "SQL Error on Table: PurOrdHdrRule :-\rinjected fault",
     "svexa_po_Read_Order"},
    {"DownloadCheck", "svexa_po_Download_Order", "PURORD", kStore, 1, "SQL Error Reading PUROrdHdr : injected fault",
     nullptr, nullptr},
    {"DealRead", "svexa_deal_Download", "PURDLA", kHO, 3, "SQL Error Reading : PURDealProd\rinjected fault", nullptr,
     nullptr},
    {"DealCheck", "svexa_deal_Download", "PURDLA", kStore, 1, "SQL Error Reading PURDealHdr : injected fault", nullptr,
     nullptr},
    // Store calls after the check: the transaction's start, then its parts.
    {"DealDelete", "svexa_deal_Download", "PURDLA", kStore, 3,
     "Failed To Clear Existing Deal Records: SUP1 - 7 : injected fault", nullptr, nullptr},
    {"DealWrite", "svexa_deal_Download", "PURDLA", kStore, 4,
     "Failed To Write Local Deal Records: SUP1 - 7 : injected fault", nullptr, nullptr},
    {"DealClose", "svexa_deal_Download", "PURDLC", kStore, 3, "Failed To Update Header Record Status: SUP1 - 7",
     nullptr, nullptr},
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class OrderTextTest : public OrdersTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(OrderTextTest, SaysWhatFailed) {
  const TextCase& c = GetParam();
  Exec(store_db, kRows);
  Exec(hq_db, kRows);
  const std::string before = Store("SELECT COUNT(*) FROM PUROrdHdr") + Store("SELECT Status FROM PURDealHdr") +
                             HeadOffice("SELECT COUNT(*) FROM PUROrdHdr");
  TTriggerRecord& t = std::string(c.handler) == "svexa_pou_Upload_Order" ? LocalTrigger : RemoteTrigger;
  SetTrigger(t, c.txtp, "", "SUP1", "7");
  db::FaultInjector::Arm({.at = c.at, .target = c.role});
  EXPECT_FALSE(Call(c.handler));
  db::FaultInjector::Disarm();
  EXPECT_EQ(t.ReturnMsg, c.text);
  if (c.window) {
    ASSERT_EQ(fe.system_errors.size(), 1u);
    EXPECT_EQ(fe.system_errors[0].Message, std::string("\r") + c.window);
    EXPECT_EQ(fe.system_errors[0].Routine, c.routine);
    EXPECT_EQ(fe.system_errors[0].PrgName, "Doz");
  } else {
    EXPECT_TRUE(fe.system_errors.empty());
  }
  EXPECT_EQ(Store("SELECT COUNT(*) FROM PUROrdHdr") + Store("SELECT Status FROM PURDealHdr") +
                HeadOffice("SELECT COUNT(*) FROM PUROrdHdr"),
            before);
}

INSTANTIATE_TEST_SUITE_P(Failures, OrderTextTest, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

// A write the database refuses: the row keeps the database's message, and
// head office keeps its copy.
TEST_F(OrdersTest, AFailedUploadReachesTheRowWithTheDatabasesMessage) {
  Exec(store_db, kRows);
  Exec(hq_db, "INSERT INTO PUROrdHdr (CO, Branch, Account, OrderNo, Name) VALUES ('A','01','SUP1',7,'old');");
  const int64_t id = InsertTrigger(StoreDB(), {.TxTp = "PURORD", .DocNo = "7", .Account = "SUP1"});
  db::FaultInjector::Arm({.at = 4, .target = kHO});  // the inserts, after the deletes
  ProcessLocalTriggers();
  db::FaultInjector::Disarm();
  const StoredTrigger t = ReadTrigger(StoreDB(), id);
  EXPECT_EQ(t.Status, "2");
  EXPECT_EQ(t.ReturnMsg, "[PURORD] - SQL Error\rinjected fault");
  EXPECT_EQ(HeadOffice("SELECT Name FROM PUROrdHdr"), "old");
  EXPECT_EQ(HeadOffice("SELECT COUNT(*) FROM PUROrdDet"), "0");
}

// The reads of an order and a deal download as SQL Server gets them, head
// office's tables and then the store's check: the rule table names OrderNo
// before Account, and every deal table but the header is read in RecID order.
TEST_F(OrdersTest, TheDownloadsReadsAsSqlServerGetsThem) {
  Exec(hq_db, kRows);
  const int64_t order = InsertTrigger(HeadOfficeDB(), {.TxTp = "PURORD", .DocNo = "7", .Account = "SUP1"});
  const int64_t deal = InsertTrigger(HeadOfficeDB(), {.TxTp = "PURDLA", .DocNo = "7", .Account = "SUP1"});
  std::vector<std::string> reads;
  {
    SqlServerTexts texts;
    ConnectStoreAt(store_db);
    ConnectHeadOfficeAt(hq_db);
    ProcessRemoteTriggers();
    for (const std::string& s : texts.Statements())
      if (LowerCase(s).rfind("select * from pur", 0) == 0 && s.find("'SUP1'") != std::string::npos) reads.push_back(s);
  }
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), order).Status, "9");
  EXPECT_EQ(ReadTrigger(HeadOfficeDB(), deal).Status, "9");

  const std::string where = "\r\nWHERE [CO] = 'A' AND [Branch] = '01' AND ";
  const std::string by_order = where + "[Account] = 'SUP1' AND [OrderNo] = '7'";
  const std::string by_deal = where + "[Account] = 'SUP1' AND [DealNo] = '7'";
  const std::string in_order = "\r\nORDER BY [RecID]";
  std::vector<std::string> expected;
  for (const char* t : {"PUROrdHdr", "PUROrdHdrClaim", "PUROrdHdrDis"})
    expected.push_back(std::string("SELECT * FROM ") + t + " WITH (NOLOCK)" + by_order);
  expected.push_back("SELECT * FROM PurOrdHdrRule WITH (NOLOCK)" + where + "[OrderNo] = '7' AND [Account] = 'SUP1'");
  for (const char* t : {"PUROrdDet", "PUROrdDetClaim", "PUROrdDetDis", "PUROrdDetPrice", "PUROrdDetSizes", "PUROrdHdr"})
    expected.push_back(std::string("SELECT * FROM ") + t + " WITH (NOLOCK)" + by_order);
  expected.push_back("SELECT * FROM PURDealHdr WITH (NOLOCK)" + by_deal);
  for (const char* t : {"PURDealDet", "PURDealProd", "PURDealDept", "PURDealVariant", "PURDealCategory"})
    expected.push_back(std::string("SELECT * FROM ") + t + " WITH (NOLOCK)" + by_deal + in_order);
  expected.push_back("SELECT * FROM PURDealHdr WITH (NOLOCK)" + by_deal);
  EXPECT_EQ(reads, expected);
}

}  // namespace
}  // namespace tarvo::test
