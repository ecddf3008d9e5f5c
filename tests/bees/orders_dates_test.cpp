// The platform's date-times: SplitISODateTime's offsets and fractions, and a
// downloaded order's UTC time sent back unchanged by the order update at
// machine time zones east and west of UTC.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "bees/orders.h"
#include "tests/bees/orders_fixture.h"

namespace tarvo::bees {
namespace {

using test::ItemJson;
using test::OrderJson;
using test::StoredTrigger;

struct SplitCase {
  const char* iso;
  bool ok;
  const char* date;
  const char* time;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << "\"" << c.iso << "\""; }

const SplitCase kSplitCases[] = {
    {"2026-01-13T07:30:00Z", true, "2026/01/13", "07:30:00"},
    {"2026-01-13T07:30:00", true, "2026/01/13", "07:30:00"},  // no zone: UTC
    {" 2026-01-13t07:30:00z ", true, "2026/01/13", "07:30:00"},
    {"2026-01-13T07:30:00+02:00", true, "2026/01/13", "05:30:00"},
    {"2026-01-13T07:30:00-03:30", true, "2026/01/13", "11:00:00"},
    {"2026-01-13T07:30:00+0530", true, "2026/01/13", "02:00:00"},
    {"2026-01-13T07:30:00+05", true, "2026/01/13", "02:30:00"},
    {"2026-01-13T07:31:05.250+02:00", true, "2026/01/13", "05:31:05"},
    {"2026-01-13T07:31:05,5Z", true, "2026/01/13", "07:31:05"},
    {"2026-01-13T07:31:59.999999999Z", true, "2026/01/13", "07:31:59"},  // a fraction never rounds up
    {"2026-01-01T01:00:00+02:00", true, "2025/12/31", "23:00:00"},
    {"2025-12-31T23:30:00-01:00", true, "2026/01/01", "00:30:00"},
    {"2024-02-28T23:00:00-02:00", true, "2024/02/29", "01:00:00"},
    {"2026-01-13T07:30:00+2", false, "", ""},
    {"2026-01-13T07:30:00.Z", false, "", ""},
    {"2026-01-13T07:30:00+24:00", false, "", ""},
    {"2026-01-13T07:30:00+02:60", false, "", ""},
    {"2026-01-13T07:30:00Zjunk", false, "", ""},
    {"2026-01-13T24:00:00Z", false, "", ""},
    {"2026-02-30T10:00:00Z", false, "", ""},
    {"2026-01-13 07:30:00", false, "", ""},
    {"2026-01-13T07:30Z", false, "", ""},
};

class SplitISODateTimeTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitISODateTimeTest, GivesTheUTCDateAndTime) {
  const SplitCase& c = GetParam();
  std::string date = "untouched", time = "untouched";
  EXPECT_EQ(TOrders::SplitISODateTime(c.iso, date, time), c.ok);
  EXPECT_EQ(date, c.ok ? c.date : "untouched");
  EXPECT_EQ(time, c.ok ? c.time : "untouched");
}

INSTANTIATE_TEST_SUITE_P(Orders, SplitISODateTimeTest, ::testing::ValuesIn(kSplitCases));

class PlatformTimeTest : public test::OrdersTest, public ::testing::WithParamInterface<const char*> {};

// Placed at 07:30 UTC, stored as 07:30 and sent back as 07:30 UTC, whatever
// the machine's zone.
TEST_P(PlatformTimeTest, ADownloadedOrderGoesBackInUTC) {
  test::ZoneScope zone_of_the_test(GetParam());
  server.SetPendingOrders({OrderJson("B-1", {ItemJson("S1", 2, 20, 23)})});
  ASSERT_EQ(Download().Status, "9");
  EXPECT_EQ(Rows("SELECT DocNo, TranDate, TranTime FROM ORDHeader"), "1|2026/01/13|07:30:00");
  server.ClearJournal();
  test::TriggerRow row;
  row.TxTp = "BEEODU";
  row.Account = "AC1";
  row.DocNo = "1";
  const int64_t id = test::InsertTrigger(StoreDB(), row);
  ProcessLocalTriggers();
  StoredTrigger t = test::ReadTrigger(StoreDB(), id);
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  const auto sends = server.Requests("PATCH", kIngestion);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].Payload().at(0)["order"]["placementDate"], "2026-01-13T07:30:00Z");
}

INSTANTIATE_TEST_SUITE_P(Zones, PlatformTimeTest, ::testing::Values("EAST-9", "WEST5"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param[0] == 'E' ? "EastOfUTC" : "WestOfUTC");
                         });

}  // namespace
}  // namespace tarvo::bees
