// The invoice publisher through the store pass against the test platform:
// the published invoice with and without its sales order, the reopening, and
// the BEEODU trigger that follows only a published invoice, also under
// database and transport faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/data_modules.h"
#include "core/strings.h"
#include "tests/bees/commerce_fixture.h"
#include "tests/support/engine_cases.h"
#include "tests/support/server_day.h"

namespace tarvo::bees {
namespace {

using test::PlatformRequest;
using test::PlatformServer;
using test::StoredTrigger;

// Shared by InvoicesTest and InvoiceZoneTest. The store holds two invoices numbered IN100 on
// branch 01, one of SourceBranch 01 and one of 02, and two orders numbered SO55 under the debtor's
// branch D1. A lookup that leaves out the source branch would therefore pick up a wrong header,
// line or order, and the payload checks would show it.
class InvoicesFixture : public test::CommerceTest {
 protected:
  void SetUp() override {
    CommerceTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be asked for here
    // before the store is touched.
    if (IsSkipped()) return;
    // Each invoice line stands for one rule. 101 is a plain sale, 102 has a lower-case 'y' as its
    // free flag and still goes out as not free, 103 has StockType 'H' and is left out, 104 is a
    // real free line, and 105 belongs to store 02. So three of the five lines are published.
    // PaymentDate has no time of its own; the due date borrows the invoice's 15:30:00.
    Store(
        "INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, TranDate, TranTime, PaymentDate, "
        "DocOrigin, Deposit, TotalDiscount, TermDays, PurchaseOrder, TotalExcl, TotalVAT, TotalIncl, BaseType, BaseRef) "
        "VALUES ('A', '01', '01', 'INV', 'IN100', 'AC1', '2026/01/10', '15:30:00', '2026/02/09', 'POS', 20, 5.555, "
        "30, 'PO-7', 100.125, 15.019, 115.144, 'ORD', 'SO55');"
        "INSERT INTO DOCDetails (RecID, CO, Branch, SourceBranch, TxTp, DocNo, Account, StockCode, LinkCode, Dept, "
        "LineDiscount, FreeLineInd, PriceExcl, Quantity, LineTotalExcl, LineVAT, LineTotalIncl, StockType) VALUES "
        "(101, 'A', '01', '01', 'INV', 'IN100', 'AC1', 'S1', '', 'BEV', 0, 'N', 10.005, 6, 60.03, 9.0045, 69.0345, 'S'),"
        "(102, 'A', '01', '01', 'INV', 'IN100', 'AC1', 'S2', 'L2', 'SNK', 1.5, 'y', 20, 2, 38.5, 5.775, 44.275, 'S'),"
        "(103, 'A', '01', '01', 'INV', 'IN100', 'AC1', 'S1', '', 'BEV', 0, 'Y', 0, 1, 0, 0, 0, 'H'),"
        "(104, 'A', '01', '01', 'INV', 'IN100', 'AC1', 'S2', 'L2', 'SNK', 0, 'Y', 0, 1, 0, 0, 0, 'S'),"
        // The invoice of the same number of another store on the same branch.
        "(105, 'A', '01', '02', 'INV', 'IN100', 'AC1', 'S1', '', 'BEV', 0, 'N', 1, 1, 1, 0.15, 1.15, 'S');"
        "INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, TranDate, TranTime, PaymentDate, "
        "DocOrigin, TotalExcl, BaseType, BaseRef) "
        "VALUES ('A', '01', '02', 'INV', 'IN100', 'AC1', '2026/01/11', '08:00:00', '2026/02/10', 'POS', 1, 'ORD', "
        "'SO55');"
        "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, ContainerID) "
        "VALUES ('A', '01', 'S1', '', 'BOT'), ('A', '01', 'S2', 'L2', ''),"
        // Items a line must not join: another company, branch, stock code or link code.
        "       ('B', '01', 'S1', '', ''), ('A', '02', 'S1', '', ''), ('A', '01', 'S9', '', ''),"
        "       ('A', '01', 'S1', 'LX', '');"
        "INSERT INTO STKUOMContainer (CO, ContainerID, UnitOfMeasurement) VALUES ('A', 'BOT', 'ml');"
        "INSERT INTO DEBMaster (CO, Branch, Account, PayMthd) VALUES ('A', 'D1', 'AC1', 'Cash');"
        // A sales order downloaded from the platform holds its UTC time. The
        // stores sharing the debtor branch number their orders each on its
        // own: the order of the same number of store 02 comes first.
        "INSERT INTO ORDHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, DocOrigin, TranDate, TranTime, "
        "DocOriginRef) VALUES "
        "('A', 'D1', '02', 'ORD', 'SO55', 'AC1', 'APP', '2026/01/08', '07:00:00', 'BEES-9003'),"
        "('A', 'D1', '01', 'ORD', 'SO55', 'AC1', 'BEES', '2026/01/09', '06:00:00', 'BEES-9001')");
  }

  // Only fills the row; Run or InsertTrigger puts it into the store. txtp picks the action: BEEIVA
  // publishes the invoice, BEEIVU reopens it.
  static test::TriggerRow Invoice(const std::string& txtp) {
    test::TriggerRow row = Trigger(txtp);
    row.Text1 = "INV";
    row.Account = "AC1";
    row.DocNo = "IN100";
    return row;
  }

  // The BEEODU rows: "Status|CO|Branch|Account|DocNo|Text1|CreateUser|CreateMacID" each.
  static std::vector<std::string> OrderUpdates() {
    // Joining the columns lets one string comparison check a whole row, and ordering by RecID
    // keeps the rows in the order of their numbers.
    db::ResultSet rs = StoreDB().Query(
        "SELECT Status || '|' || CO || '|' || Branch || '|' || Account || '|' || DocNo || '|' || Text1 || '|' || "
        "CreateUser || '|' || CreateMacID AS r FROM SvrTrig WHERE TxTp = 'BEEODU' ORDER BY RecID");
    std::vector<std::string> rows;
    for (size_t i = 0; i < rs.RowCount(); ++i) rows.push_back(rs.Get(i, "r").AsString());
    return rows;
  }

  // The platform's date of a run on the server's date date: the fake clock's
  // 14:05:09 local time on it, in UTC.
  static std::string ProcessingDate(std::string date) {
    // The date is a copy, so it can be edited in place. For example 2026/01/10 becomes
    // 2026-01-10T12:05:09Z; local time is two hours ahead, so the day stays the same.
    for (char& c : date)
      if (c == '/') c = '-';
    return date + "T12:05:09Z";
  }
};

// Takes the site as its parameter; the instantiation at the end of the file supplies the sites.
class InvoicesTest : public test::SiteTest<InvoicesFixture> {};

constexpr const char* kItems =
    R"([{"sku":"S1","itemClassification":"BEV","key":"101","measureUnit":"ml","discount":0,"freeGood":false,)"
    R"("price":10.005,"quantity":6,"subtotal":60.03,"tax":9.0045,"taxes":[{"taxAmount":9.0045,"taxId":"VAT"}],)"
    R"("package":{"unitOfMeasurement":"ml"},"total":69.0345,"vendorItemId":"S1"},)"
    R"({"sku":"S2","itemClassification":"SNK","key":"102","measureUnit":"","discount":1.5,"freeGood":false,)"
    R"("price":20,"quantity":2,"subtotal":38.5,"tax":5.775,"taxes":[{"taxAmount":5.775,"taxId":"VAT"}],)"
    R"("package":{"unitOfMeasurement":""},"total":44.275,"vendorItemId":"L2"},)"
    R"({"sku":"S2","itemClassification":"SNK","key":"104","measureUnit":"","discount":0,"freeGood":true,)"
    R"("price":0,"quantity":1,"subtotal":0,"tax":0,"taxes":[{"taxAmount":0,"taxId":"VAT"}],)"
    R"("package":{"unitOfMeasurement":""},"total":0,"vendorItemId":"L2"}])";

TEST_P(InvoicesTest, PublishesTheInvoiceWithItsOrderThenTellsTheOrderExchange) {
  // Both date checks below go through this one object, so the published date and the trigger's
  // CreateDate are held to the same server date.
  const test::ServerDay day;
  StoredTrigger t = Run(Invoice("BEEIVA"));
  PlatformRequest r = Sent("POST", "INVOICES", "v3", "invoices-post-v3-");
  ExpectPublished(t, r);
  Json invoice = r.Payload().at(0);
  // The processing date depends on the day of the run, so it is checked by itself and then erased.
  // The rest can be compared as one whole object, where a missing or an extra member fails too.
  EXPECT_EQ(day.Same(invoice["date"].get<std::string>()), ProcessingDate(day.First()));
  invoice.erase("date");
  // Local 15:30 goes out as 13:30Z, also in dueDate, which joins the payment date to the invoice's
  // time. orderDate keeps the stored 06:00:00, as it is UTC already. The channel and orderId come
  // from the order of store 01 (BEES, BEES-9001), not from the APP order of store 02.
  // itemsQuantity counts the three lines, not the 6 + 2 + 1 units.
  EXPECT_EQ(invoice,
            Parse(std::string(R"({"acceptLanguage":"en-ZA","channel":"BEES","customerInvoiceNumber":"IN100",)") +
                  R"("invoicedDate":"2026-01-10T13:30:00Z","deleted":false,"deliveryCenterId":"01",)"
                  R"("deposit":20,"discount":5.555,"dueDate":"2026-02-09T13:30:00Z","fileAvailable":false,)" +
                  R"("items":)" + kItems +
                  R"(,"itemsQuantity":3,"orderDate":"2026-01-09T06:00:00Z","orderId":"BEES-9001","paymentTerm":30,)"
                  R"("paymentType":"Cash","poNumber":"PO-7","status":"CLOSED","subtotal":100.125,"tax":15.019,)"
                  R"("taxes":[{"taxId":"VAT","taxAmount":15.019}],"total":115.144,)"
                  R"("vendor":{"accountId":"AC1","invoiceId":"IN100","orderNumber":"SO55"}})"));
  // The new row is open (status 0) and names the order, not the invoice. Its branch is the
  // invoice's 01, although the order itself is stored under D1.
  EXPECT_EQ(OrderUpdates(), std::vector<std::string>{"0|A|01|AC1|SO55|ORD|SYSTEM|STORE-PC"});
  // The trigger is stamped in local time, 14:05:09, while the payload carries the same moment as
  // 12:05:09Z.
  db::ResultSet stamp = StoreDB().Query("SELECT CreateDate, CreateTime FROM SvrTrig WHERE TxTp = 'BEEODU'");
  EXPECT_EQ(day.Same(stamp.Get(0, "CreateDate").AsString()), day.First());
  EXPECT_EQ(stamp.Get(0, "CreateTime").AsString(), "14:05:09");
}

TEST_P(InvoicesTest, WithoutBaseOrderNoOrderMembersAndNoTrigger) {
  // BaseType stays 'ORD', so it is the empty reference alone that makes this an invoice without an
  // order. The channel is then POS, as in the invoice's own DocOrigin.
  Store("UPDATE DOCHeader SET BaseRef = ''");
  StoredTrigger t = Run(Invoice("BEEIVA"));
  PlatformRequest r = Sent("POST", "INVOICES", "v3", "invoices-post-v3-");
  ExpectPublished(t, r);
  const Json invoice = r.Payload().at(0);
  EXPECT_EQ(invoice["channel"], "POS");
  EXPECT_FALSE(invoice.contains("orderDate"));
  EXPECT_FALSE(invoice.contains("orderId"));
  EXPECT_EQ(invoice["vendor"], Parse(R"({"accountId":"AC1","invoiceId":"IN100"})"));
  EXPECT_TRUE(OrderUpdates().empty());
}

// The base order not found, as none of that number or only another store's
// is there: published like one without an order, the trigger still written.
TEST_P(InvoicesTest, AnOrderNotInTheStoreStillGetsItsTrigger) {
  struct Case {
    const char* name;
    const char* store;
    const char* order;
  } cases[] = {
      {"no order of that number", "UPDATE DOCHeader SET BaseRef = 'SO56'", "SO56"},
      {"only another store's", "DELETE FROM ORDHeader WHERE SourceBranch = '01'", "SO55"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store is kept from case to case, so the SO56 of the first case has to be set back. The
    // deletion in the second case is not undone; a case added after it would find no SO55 of store
    // 01.
    Store("UPDATE DOCHeader SET BaseRef = 'SO55'");
    Store(c.store);
    // Old triggers and requests have to go as well, since the checks below take the first POST of
    // the journal and expect exactly one BEEODU row.
    Store("DELETE FROM SvrTrig");
    server.ClearJournal();
    StoredTrigger t = Run(Invoice("BEEIVA"));
    ExpectPublished(t, Sent("POST", "INVOICES", "v3", "invoices-post-v3-"));
    const Json invoice = server.Requests("POST", kIngestion).at(0).Payload().at(0);
    EXPECT_EQ(invoice["channel"], "POS");
    EXPECT_FALSE(invoice.contains("orderDate"));
    EXPECT_FALSE(invoice.contains("orderId"));
    EXPECT_EQ(invoice["vendor"], Parse(R"({"accountId":"AC1","invoiceId":"IN100"})"));
    // The trigger takes its order number from the invoice's BaseRef, so it can be written although
    // no matching order was found.
    EXPECT_EQ(OrderUpdates(), std::vector<std::string>{std::string("0|A|01|AC1|") + c.order + "|ORD|SYSTEM|STORE-PC"});
  }
}

TEST_P(InvoicesTest, ReopeningPatchesTheStatus) {
  // The invoice still refers to SO55 here, yet the patch carries only the status and the two keys
  // that identify the invoice, with no orderNumber.
  StoredTrigger t = Run(Invoice("BEEIVU"));
  PlatformRequest r = Sent("PATCH", "INVOICES", "v3", "invoices-patch-v3-");
  ExpectPublished(t, r);
  // Compared as text, so the order of the members counts too.
  EXPECT_EQ(t.APIRequest, R"([{"status":"OPEN","vendor":{"accountId":"AC1","invoiceId":"IN100"}}])");
  EXPECT_TRUE(OrderUpdates().empty());
}

TEST_P(InvoicesTest, NoTriggerWhenThePlatformDidNotTakeTheInvoice) {
  struct Case {
    const char* name;
    void (*arrange)(PlatformServer&);
    const char* text;
  } cases[] = {
      // in this order: the token refusal stays
      {"invoice refused",
       [](PlatformServer& s) {
         // The token is still granted in this case, so the run gets as far as posting the invoice
         // and fails there.
         s.Set("POST", kIngestion, {422, "{}"});
       },
       "Creating Invoices Failed: HTTP/1.1 422 Unprocessable Entity"},
      {"token refused",
       [](PlatformServer& s) {
         // The 422 of the case before is still set, but the token is asked for first, so its
         // refusal is what the row reports. With the cases swapped, the invoice case would end at
         // the token as well.
         s.Set("POST", PlatformServer::kTokenPath, {401, "{}"});
       },
       "Failed to Generate Access Token for Invoices: HTTP Error generating bearer token: 401 - HTTP/1.1 401 "
       "Unauthorized"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(server);
    StoredTrigger t = Run(Invoice("BEEIVA"));
    EXPECT_EQ(t.Status, "2");
    EXPECT_EQ(t.ReturnMsg, c.text);
    // A failed run has to leave the request column as it stood before.
    EXPECT_EQ(t.APIRequest, "earlier request");
    EXPECT_TRUE(OrderUpdates().empty());
  }
}

TEST_P(InvoicesTest, AFailedTriggerWriteFailsThePublishedRowAndSaysSo) {
  // The condition limits the refusal to BEEODU rows. The BEEIVA row of this test goes into the
  // same table and must still be accepted.
  test::RefuseWrites(store_db, "no_order_updates", "SvrTrig", "INSERT", "NEW.TxTp = 'BEEODU'", "order updates refused");
  StoredTrigger t = Run(Invoice("BEEIVA"));
  const std::vector<PlatformRequest> posts = server.Requests("POST", kIngestion);
  // An ASSERT, because posts[0] is read below. The count also shows that the failed trigger write
  // did not send the invoice a second time.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(t.Status, "2");
  // The trace id is taken from the request that really went out, so the message has to name the
  // invoice the platform already holds.
  const std::string failed = "[WriteOrderUpdateTrigger] Invoice sent (Trace #Id:" + posts[0].Header("RequestTraceId") +
                             ") but Failed to Write Sales Order Update Trigger: SQL Error\r" +
                             test::RefusedReason(store_db, "order updates refused");
  EXPECT_EQ(t.ReturnMsg, failed.substr(0, 200));  // the column's width
  EXPECT_TRUE(OrderUpdates().empty());
  // The failed batch went to the error file and the log: neither holds a secret.
  std::string written;
  // Gathers the lines of the error file and then the files under the test directory into one text,
  // so each search below covers all of it.
  for (const auto& line : fe.lines) written += line + "\n";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    if (entry.is_regular_file() && entry.path().extension() != ".db") {
      // A fresh stream for each file: inserting an empty file sets the stream's fail bit, which
      // would make a shared stream drop the files after it.
      std::stringstream text;
      text << std::ifstream(entry.path()).rdbuf();
      written += text.str();
    }
  // This has to hold first. If nothing had been written, the two searches for secrets below would
  // pass on an empty text.
  EXPECT_NE(written.find("BEEODU"), std::string::npos) << written;
  EXPECT_EQ(written.find("s3cr"), std::string::npos) << written;
  EXPECT_EQ(written.find(PlatformServer::kToken), std::string::npos) << written;
}

// Inserts the row itself instead of calling Run, because the same RecID has to go through two
// passes.
TEST_P(InvoicesTest, ARowRunAgainAddsNoSecondTrigger) {
  int64_t id = test::InsertTrigger(StoreDB(), Invoice("BEEIVA"));
  ProcessLocalTriggers();
  ASSERT_EQ(test::ReadTrigger(StoreDB(), id).Status, "9");
  // As after a crash between the trigger's commit and the row's write-back.
  Store("UPDATE SvrTrig SET Status = '0' WHERE RecID = " + std::to_string(id));
  ProcessLocalTriggers();
  EXPECT_EQ(test::ReadTrigger(StoreDB(), id).Status, "9");
  // The invoice is posted again on the second pass; only the trigger is held to one. The row was
  // open, so the pass could not tell that the invoice had been sent.
  EXPECT_EQ(server.Requests("POST", kIngestion).size(), 2u);
  EXPECT_EQ(OrderUpdates().size(), 1u);
}

// Whichever database call fails: no BEEODU without a published invoice, no
// "9" without both, never two; a row left open finishes on the next pass.
TEST_P(InvoicesTest, DatabaseFaultsNeverTellTheOrderExchangeOfAnUnsentInvoice) {
  for (const test::NamedFault& fault : test::FaultKinds()) {
    SCOPED_TRACE(fault.name);
    int64_t id = 0;
    test::SweepDatabaseFaults(
        [&] {
          // The fault of the round before may have closed the connection, and the statements that
          // prepare the next round need it.
          ReconnectClosed();
          Store("DELETE FROM SvrTrig");
          server.ClearJournal();
          // The id is captured by reference, as the check after the pass has to read this very
          // row.
          id = test::InsertTrigger(StoreDB(), Invoice("BEEIVA"));
        },
        [] { ProcessLocalTriggers(); },
        [&](int64_t n) {
          SCOPED_TRACE("call " + std::to_string(n));
          ReconnectClosed();
          StoredTrigger t = test::ReadTrigger(StoreDB(), id);
          const size_t posted = server.Requests("POST", kIngestion).size();
          const size_t updates = OrderUpdates().size();
          // A post without a trigger is allowed, a trigger without a post is not. Together with
          // the next check, a row at "9" has had at least one post and exactly one trigger.
          EXPECT_LE(updates, posted);
          if (t.Status == "9") {
            EXPECT_EQ(updates, 1u);
          }
          // An outage must not fail the row for good; it has to stay open for a later pass. Only
          // the other kinds of fault may end in "2".
          if (t.Status == "2") {
            EXPECT_FALSE(test::IsOutagePlan(fault.plan)) << t.ReturnMsg;
          }
          // The second pass may post the invoice again, but it must end with one trigger, also
          // where the first pass had already written it.
          if (t.Status == "0") {
            ProcessLocalTriggers();
            EXPECT_EQ(test::ReadTrigger(StoreDB(), id).Status, "9");
            EXPECT_EQ(OrderUpdates().size(), 1u);
          }
        },
        200, fault.plan);
  }
}

// A request lost on the way: the row fails and no BEEODU is written; the
// platform may hold the invoice, the row says it failed.
TEST_P(InvoicesTest, TransportFaultsWriteNoTrigger) {
  int64_t id = 0;
  int64_t runs = test::SweepTransportFaults(
      TransportError::kReset,
      [&] {
        Store("DELETE FROM SvrTrig");
        server.ClearJournal();
        id = test::InsertTrigger(StoreDB(), Invoice("BEEIVA"));
      },
      [] { ProcessLocalTriggers(); },
      [&](int64_t n) {
        StoredTrigger t = test::ReadTrigger(StoreDB(), id);
        // A pass makes two requests, one for the token and one for the invoice. Losing either
        // fails the row; in the third run nothing is lost and the row is published.
        EXPECT_EQ(t.Status, n <= 2 ? "2" : "9") << t.ReturnMsg;
        EXPECT_EQ(OrderUpdates().size(), n <= 2 ? 0u : 1u);
      });
  // Pins the number of requests: a further request in the pass would add a run and move the limit
  // of 2 used above.
  EXPECT_EQ(runs, 3);
}

// The parameter is the machine's time zone, so this builds on the fixture directly and not on
// SiteTest, whose parameter is the site.
class InvoiceZoneTest : public InvoicesFixture, public ::testing::WithParamInterface<const char*> {};

// The order's UTC time goes out unchanged at a machine zone east or west of
// UTC; the invoice's own local times are converted.
TEST_P(InvoiceZoneTest, TheOrderDateStaysUTC) {
  // Needs a name so that it lives to the end of the test; a temporary would be gone before the
  // run.
  test::ZoneScope zone_of_the_test(GetParam());
  ASSERT_EQ(Run(Invoice("BEEIVA")).Status, "9");
  const Json invoice = Sent("POST", "INVOICES", "v3", "invoices-post-v3-").Payload().at(0);
  EXPECT_EQ(invoice["orderDate"], "2026-01-09T06:00:00Z");
  // The sign in such a zone text is reversed: EAST-9 is nine hours ahead of UTC and WEST5 five
  // behind. Local 15:30 is therefore 06:30Z in the first and 20:30Z in the second.
  EXPECT_EQ(invoice["invoicedDate"], GetParam()[0] == 'E' ? "2026-01-10T06:30:00Z" : "2026-01-10T20:30:00Z");
}

INSTANTIATE_TEST_SUITE_P(Zones, InvoiceZoneTest, ::testing::Values("EAST-9", "WEST5"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           // The zone text cannot serve as the name itself, since GoogleTest
                           // accepts no hyphen in a test name.
                           return std::string(i.param[0] == 'E' ? "EastOfUTC" : "WestOfUTC");
                         });

INSTANTIATE_TEST_SUITE_P(Publishers, InvoicesTest, test::EverySite(), test::SiteParamName);

}  // namespace
}  // namespace tarvo::bees
