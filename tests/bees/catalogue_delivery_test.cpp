// The delivery window publisher through the real store pass: the coming
// week's windows from the weekday mask and the clock, fees, expiry times in
// UTC, and the delete.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/bees/catalogue_fixture.h"

namespace tarvo::test {
namespace {

// Each test inserts one trigger row, runs the pass that serves it, and compares the request the
// test platform received with the row as it stands afterwards. The fixture moves the clock to a
// Thursday afternoon, so the coming week runs from Friday the 16th to Thursday the 22nd and the
// weekday mask is checked across a weekend. The parameterized suite reuses that fixture to vary
// the mask and the two amounts.
class DeliveryWindowTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    if (IsSkipped()) return;
    clock.now = {2026, 1, 15, 16, 30, 0};  // a Thursday
  }
};

TEST_F(DeliveryWindowTest, PostsTheWindowsOfTheComingWeek) {
  StoredTrigger t = Run({.TxTp = "BEEDWA", .Text1 = "YYYYYNN", .Text2 = "45.50", .Text3 = "1000"});
  bees::Json payload = CheckPublished(SentOnce("POST"), t, "DELIVERY_WINDOWS", "v2", "delivery-windows-post-v2-");
  ASSERT_EQ(payload.size(), 5u) << payload.dump();  // Friday, then Monday to Thursday
  // Comparing text also pins member order and number form: 45.50 goes out as 45.5. The expiry is
  // 09:59:59 local time on the day before delivery, two hours less in UTC.
  EXPECT_EQ(
      bees::JsonText(payload[0]),
      R"({"id":"20260116","deliveryScheduleId":"daily","deliveryDate":"2026-01-16",)"
      R"("expirationDate":"2026-01-15T07:59:59Z","type":"EXPRESS","fee":{"value":45.5,"maximumOrderTotal":1000}})");
  std::vector<std::string> ids;
  for (const bees::Json& w : payload) ids.push_back(w["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"20260116", "20260119", "20260120", "20260121", "20260122"}));
  EXPECT_EQ(payload[1]["expirationDate"], "2026-01-18T07:59:59Z");  // the Sunday before the Monday
  EXPECT_TRUE(fe.Logged("Processing BEES Delivery Window Changes : [BEEDWA]"));
}

// One mask with its amounts as text for Text2 and Text3; value and maximum are the numbers
// expected from them.
struct MaskCase {
  const char* name;
  const char* mask;
  const char* fee;
  const char* total;
  size_t windows;
  double value, maximum;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }

class DeliveryMaskTest : public DeliveryWindowTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(DeliveryMaskTest, OpensTheDaysOfTheMask) {
  const MaskCase& c = GetParam();
  StoredTrigger t = Run({.TxTp = "BEEDWA", .Text1 = c.mask, .Text2 = c.fee, .Text3 = c.total});
  bees::Json payload = CheckPublished(SentOnce("POST"), t, "DELIVERY_WINDOWS", "v2", "delivery-windows-post-v2-");
  ASSERT_EQ(payload.size(), c.windows);
  // Without a window there is no first element whose fee could be read.
  if (c.windows == 0) return;
  EXPECT_EQ(payload[0]["fee"]["value"].get<double>(), c.value);
  EXPECT_EQ(payload[0]["fee"]["maximumOrderTotal"].get<double>(), c.maximum);
}

// A capital N closes a day, while seven small ones open all seven. An amount that does not parse,
// such as 45,50 or a blank, goes out as 0.
const MaskCase kMasks[] = {
    {"NoDayPostsAnEmptyArray", "NNNNNNN", "1", "1", 0, 0, 0},
    {"LowerCaseOpens", "nnnnnnn", "1", "2", 7, 1, 2},
    {"OnlySunday", "NNNNNNY", "0", "0", 1, 0, 0},
    {"CommaIsNoNumber", "YYYYYYY", "45,50", "", 7, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Masks, DeliveryMaskTest, ::testing::ValuesIn(kMasks),
                         [](const ::testing::TestParamInfo<MaskCase>& i) { return std::string(i.param.name); });

TEST_F(DeliveryWindowTest, AShortMaskFailsTheRowAndSendsNothing) {
  StoredTrigger t = Run({.TxTp = "BEEDWA", .Text1 = "YYY"});
  EXPECT_EQ(t.Status, "2");
  EXPECT_EQ(t.ReturnMsg,
            "Failed to Create Delivery Windows: the weekday mask in Text1 must have seven characters (Monday to "
            "Sunday): 'YYY'");
  // The journal also holds token requests, so the mask is checked before a token is asked for.
  EXPECT_TRUE(server.Journal().empty());
}

TEST_F(DeliveryWindowTest, DeleteSendsTheWindowId) {
  StoredTrigger t = Run({.TxTp = "BEEDWD", .DocNo = "20260116"});
  bees::Json payload = CheckPublished(SentOnce("DELETE"), t, "DELIVERY_WINDOWS", "v2", "delivery-windows-delete-v2-");
  EXPECT_EQ(payload, bees::Json::parse(R"([{"id":"20260116"}])"));
}

}  // namespace
}  // namespace tarvo::test
