// The order download under faults: every database call of a download of two
// orders failing in turn (each fault kind, aimed at each connection), and
// every request to the platform lost in turn. Whatever failed, no platform
// order is written twice, no order the platform holds as placed is missing
// locally, a "9" row means every order was written and confirmed, only a
// statement error or a lost request gives "2", and the next download finishes the work with
// the reservations and inventory rows of each order once. Each sweep runs on
// the store's own branch and with debtors and stock in shared branches.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/bees/orders_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::bees {
namespace {

using test::NamedFault;
using test::StoredTrigger;

class OrderFaultFixture : public test::OrdersTest {
 protected:
  void Fresh() {
    ReconnectClosed();
    Store("DELETE FROM ORDHeader; DELETE FROM ORDDetails; DELETE FROM SvrTrig; UPDATE STKBalance SET SalesOrder = 0");
    server.SetPendingOrders({test::OrderJson("B-1", {test::ItemJson("K1", 1, 30, 34.5)}),
                             test::OrderJson("B-2", {test::ItemJson("S1", 2, 20, 23)})});
    server.ClearJournal();
    id = test::InsertTrigger(StoreDB(), DownloadRow());
  }

  // What a run, failed or not, may leave behind.
  void CheckLeftBehind(bool outage_plan) {
    ReconnectClosed();
    const StoredTrigger t = test::ReadTrigger(StoreDB(), id);
    EXPECT_EQ(Count("ORDHeader", "DocOriginRef = 'B-1'") + Count("ORDHeader", "DocOriginRef = 'B-2'"),
              Count("ORDHeader"));
    for (const char* number : {"B-1", "B-2"}) {
      SCOPED_TRACE(number);
      EXPECT_LE(Count("ORDHeader", std::string("DocOriginRef = '") + number + "'"), 1);
      bool pending = false;
      for (const std::string& n : server.PendingOrderNumbers()) pending = pending || n == number;
      if (!pending) {
        EXPECT_EQ(Count("ORDHeader", std::string("DocOriginRef = '") + number + "'"), 1);
      }
    }
    EXPECT_EQ(Count("ORDDetails"), Count("ORDHeader"));
    if (t.Status == "9") {
      EXPECT_TRUE(server.PendingOrderNumbers().empty());
      EXPECT_EQ(Count("ORDHeader"), 2);
    }
    if (t.Status == "2") {
      EXPECT_FALSE(outage_plan) << t.ReturnMsg;
    }
  }

  // The next download (the open row first, then new rows) ends the work.
  void Finish() {
    for (int pass = 0; pass < 3 && !server.PendingOrderNumbers().empty(); ++pass) {
      ProcessLocalTriggers();
      test::InsertTrigger(StoreDB(), DownloadRow());
    }
    ProcessLocalTriggers();
    EXPECT_TRUE(server.PendingOrderNumbers().empty());
    EXPECT_EQ(Count("ORDHeader"), 2);
    EXPECT_EQ(Count("ORDDetails"), 2);
    // Each order reserved once: C1 2 per kit, S1 2 x 6.
    EXPECT_EQ(Rows("SELECT StockCode, SalesOrder FROM STKBalance WHERE SalesOrder <> 0 ORDER BY StockCode"),
              "C1|2;S1|12");
    EXPECT_EQ(Rows("SELECT StockCode FROM SvrTrig WHERE TxTp = 'BEEINA' ORDER BY StockCode"), "C1;K1;S1");
  }

  int64_t id = 0;
};

// The branches a sweep runs on.
struct Branches {
  std::string name;
  bool shared;
};

const Branches kBranches[] = {{"OwnBranch", false}, {"SharedBranches", true}};

void PrintTo(const Branches& b, std::ostream* os) { *os << b.name; }

class OrderFaultTest : public test::EngineCaseTest<OrderFaultFixture, Branches> {
 protected:
  void SetUp() override {
    OrderFaultFixture::SetUp();
    if (IsSkipped()) return;
    if (GetParam().shared) ShareBranches();
  }
};

class OrderDatabaseFaultTest : public test::EngineCaseTest<OrderFaultFixture, test::BranchFault> {
 protected:
  void SetUp() override {
    OrderFaultFixture::SetUp();
    if (IsSkipped()) return;
    if (GetParam().shared) ShareBranches();
  }
};

TEST_P(OrderDatabaseFaultTest, NothingIsWrittenTwiceOrLost) {
  const NamedFault& fault = GetParam().fault;
  test::SweepDatabaseFaults([&] { Fresh(); }, [] { ProcessLocalTriggers(); },
                            [&](int64_t) {
                              CheckLeftBehind(test::IsOutagePlan(fault.plan));
                              Finish();
                            },
                            400, fault.plan);
}

// On the server: the representative kinds (a whole sweep there costs minutes).
INSTANTIATE_TEST_SUITE_P(Faults, OrderDatabaseFaultTest, test::BranchFaults(), test::BranchFaultName());

// A request lost on the way (sent, its reply lost): the row fails, and what
// the platform took or not, the next download leaves one local order each.
TEST_P(OrderFaultTest, LostRequestsLeaveOneLocalOrderEach) {
  const int64_t runs = test::SweepTransportFaults(
      TransportError::kReset, [&] { Fresh(); }, [] { ProcessLocalTriggers(); },
      [&](int64_t n) {
        SCOPED_TRACE("request " + std::to_string(n));
        const StoredTrigger t = test::ReadTrigger(StoreDB(), id);
        CheckLeftBehind(false);
        if (n <= 7) {
          EXPECT_EQ(t.Status, "2");
        }
        Finish();
      });
  EXPECT_EQ(runs, 8);  // token, orders, token and confirmation of each order, orders again
}

INSTANTIATE_TEST_SUITE_P(Orders, OrderFaultTest, test::OnBothEngines(kBranches), test::EngineCaseName());

}  // namespace
}  // namespace tarvo::bees
