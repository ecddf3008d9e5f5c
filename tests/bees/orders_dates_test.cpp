// The platform's date-times: a downloaded order's UTC time sent back
// unchanged by the order update at machine time zones east and west of UTC.
#include <gtest/gtest.h>

#include <string>

#include "tests/bees/orders_fixture.h"
#include "tests/support/engine_cases.h"

namespace tarvo::bees {
namespace {

using test::ItemJson;
using test::OrderJson;
using test::StoredTrigger;

// A zone of the machine.
struct ZoneCase {
  std::string name;
  const char* zone;
};

const ZoneCase kZones[] = {{"EastOfUTC", "EAST-9"}, {"WestOfUTC", "WEST5"}};

class PlatformTimeTest : public test::EngineCaseTest<test::OrdersTest, ZoneCase> {};

// Placed at 07:30 UTC, stored as 07:30 and sent back as 07:30 UTC, whatever
// the machine's zone.
TEST_P(PlatformTimeTest, ADownloadedOrderGoesBackInUTC) {
  test::ZoneScope zone_of_the_test(GetParam().zone);
  server.SetPendingOrders({OrderJson("B-1", {ItemJson("S1", 2, 20, 23)})});
  ASSERT_EQ(Download().Status, "9");
  EXPECT_EQ(Rows("SELECT DocNo, TranDate, TranTime FROM ORDHeader"), "1|2026/01/13|07:30:00");
  server.ClearJournal();
  test::TriggerRow row;
  row.TxTp = "BEEODU";
  row.Account = "AC1";
  row.DocNo = "1";
  const StoredTrigger t = RunRow(row);
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  const auto sends = server.Requests("PATCH", kIngestion);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].Payload().at(0)["order"]["placementDate"], "2026-01-13T07:30:00Z");
}

INSTANTIATE_TEST_SUITE_P(Zones, PlatformTimeTest, test::OnBothEngines(kZones), test::EngineCaseName());

}  // namespace
}  // namespace tarvo::bees
