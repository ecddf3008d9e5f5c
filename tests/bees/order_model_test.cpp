// The order model's readers: what one order object of the platform's reply
// leaves in the model, for members missing, null, of the wrong JSON type,
// and an order read after another.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "bees/order_model.h"
#include "core/strings.h"
#include "tests/support/test_support.h"

namespace tarvo::bees::orders {
namespace {

// Parses JSON orders into a TOrderModel and checks the result as one line of text. Every row of
// the table brings its JSON, a probe that strings together the getters it cares about, and the
// text those must give. The test body reads the optional earlier order, then the order itself,
// into the same model, and only then calls the probe. Values left over from the first read would
// therefore show up in the text.
struct ModelCase {
  const char* name;
  const char* before;  // an order read first ("" for none)
  const char* order;
  // A plain function pointer, so a row's lambda must capture nothing and can look only at the
  // model it is given.
  std::string (*probe)(const TOrderModel&);
  const char* expected;
};

// googletest finds this overload through the namespace of ModelCase, so it has to stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

// The comma depends on what has been collected so far, not on the position: "A","B" gives "A,B",
// and an empty list gives an empty text.
std::string Join(const TextArray& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : ",") + t;
  return out;
}

// Keeps two states apart: "none" for an optional that is not set, an empty text for one that is
// set but has no properties.
std::string Attributes(const OptionalAttributes& attributes) {
  if (!attributes) return "none";
  std::string out;
  // Pairs come out in the order Properties() yields them. In DynamicAttributesAsText the key "a"
  // is sent twice and appears once with its later value, and 5 and true arrive as text:
  // "a=y,b=5,c=true".
  for (const auto& [key, value] : attributes->Properties()) out += (out.empty() ? "" : ",") + key + "=" + value;
  return out;
}

const ModelCase kModelCases[] = {
    {"EmptyOrder", "", "{}",
     [](const TOrderModel& m) {
       // Items and combos share one digit, which is 0 only when both lists are empty. The total
       // and the purchase id give the other two zeros.
       return "[" + m.OrderNumber() + "]" + IntToStr(static_cast<int64_t>(m.Items().size() + m.Combos().size())) +
              FloatToStr(m.OrderSummary().Total()) + FloatToStr(m.PurchaseId()) + (m.Deleted() ? "Y" : "N");
     },
     "[]000N"},
    {"ScalarsOfTheOrder", "",
     R"({"orderNumber":"B-1","channel":"APP","beesAccountId":"acc","purchaseId":7001,"deleted":true,)"
     R"("status":"PENDING","previousStatus":"NEW","placementDate":"2026-01-13","deletedReason":"dup"})",
     [](const TOrderModel& m) {
       return m.OrderNumber() + "|" + m.Channel() + "|" + m.BeesAccountId() + "|" + FloatToStr(m.PurchaseId()) + "|" +
              (m.Deleted() ? "Y" : "N") + "|" + m.Status() + "|" + m.PreviousStatus() + "|" + m.PlacementDate() + "|" +
              m.DeletedReason();
     },
     "B-1|APP|acc|7001|Y|PENDING|NEW|2026-01-13|dup"},
    {"QuantitiesByType", "",
     R"({"items":[{"quantity":2.5}],"combos":[{"quantity":3,"items":[{"quantity":1.5}],)"
     R"("freeGoods":[{"quantity":4}]}]})",
     [](const TOrderModel& m) {
       const TCombo& combo = m.Combos().at(0);
       // Item quantities keep their fractions, 2.5 on the order and 1.5 inside the combo, while
       // the combo's own 3 and the free goods' 4 are formatted as integers.
       return FloatToStr(m.Items().at(0).Quantity()) + "|" + IntToStr(combo.Quantity()) + "|" +
              FloatToStr(combo.Items().at(0).Quantity()) + "|" + IntToStr(combo.FreeGoods().at(0).Quantity());
     },
     "2.5|3|1.5|4"},
    // A text where a number belongs does not convert: the default.
    {"QuantityAsText", "", R"({"items":[{"quantity":"3","sku":5}]})",
     [](const TOrderModel& m) { return FloatToStr(m.Items().at(0).Quantity()) + "|" + m.Items().at(0).Sku(); }, "0|"},
    {"NullsAndWrongTypes", "",
     R"({"orderNumber":null,"delivery":[1],"items":{"sku":"S"},"audit":"x","purchaseId":"7",)"
     R"("orderProperties":"A"})",
     [](const TOrderModel& m) {
       // The brackets make an empty order number visible. Of the two zeros in "[]00", the first is
       // the item count, as an object stands where the array belongs, and the second is the
       // purchase id sent as the text "7". The delivery type, audit time and order properties add
       // nothing.
       return "[" + m.OrderNumber() + "]" + m.Delivery().Type_() + IntToStr(static_cast<int64_t>(m.Items().size())) +
              m.Audit().CreateAt() + FloatToStr(m.PurchaseId()) + Join(m.OrderProperties());
     },
     "[]00"},
    {"OrderProperties", "", R"({"orderProperties":["A","B"]})",
     [](const TOrderModel& m) { return Join(m.OrderProperties()); }, "A,B"},
    {"OrderPropertiesNull", R"({"orderProperties":["A"]})", R"({"orderProperties":null})",
     [](const TOrderModel& m) { return "[" + Join(m.OrderProperties()) + "]"; }, "[]"},
    {"DynamicAttributesAsText", "", R"({"items":[{"dynamicAttributes":{"a":"x","b":5,"c":true,"a":"y"}}]})",
     [](const TOrderModel& m) { return Attributes(m.Items().at(0).DynamicAttributes()); }, "a=y,b=5,c=true"},
    {"DynamicAttributesMissing", "", R"({"items":[{"dynamicAttributes":[1]}],"vendor":{}})",
     [](const TOrderModel& m) {
       // An array in place of the attributes object and a vendor without the member both leave the
       // optional unset.
       return Attributes(m.Items().at(0).DynamicAttributes()) + "|" + Attributes(m.Vendor().DynamicAttributes());
     },
     "none|none"},
    {"ActionReasonsOfTheirOwnHolder", "", R"({"items":[{"actionReason":[{"type":"T","message":"M"}]}]})",
     [](const TOrderModel& m) {
       const TActionReason& r = m.Items().at(0).ActionReason().at(0);
       // The trailing 0 shows that the item's reason did not also land in the order's own list of
       // the same name.
       return r.Type_() + r.Message() + "|" + IntToStr(static_cast<int64_t>(m.ActionReason().size()));
     },
     "TM|0"},
    {"GenericInfo", "", R"({"orderGenericInfo":{"couponCode":"C1","note":"N1","poNumber":"P1"}})",
     [](const TOrderModel& m) {
       const TOrderGenericInfo& g = m.OrderGenericInfo();
       return g.CouponCode() + g.Note() + g.PONumber();
     },
     "C1N1P1"},
    {"Container", "", R"({"items":[{"container":{"itemSize":12,"size":0.5,"returnable":true,"name":"GLASS"}}]})",
     [](const TOrderModel& m) {
       const TContainer& c = m.Items().at(0).Container();
       // itemSize and size have different values, 12 and 0.5, so reading one for the other would
       // change the text.
       return IntToStr(c.ItemSize()) + "|" + FloatToStr(c.Size()) + "|" + (c.Returnable() ? "Y" : "N") + c.Name();
     },
     "12|0.5|YGLASS"},
    {"ElementsThatAreNoObjects", "", R"({"items":[1,{"sku":"S"},"x",null]})",
     [](const TOrderModel& m) { return IntToStr(static_cast<int64_t>(m.Items().size())) + m.Items().at(0).Sku(); },
     "1S"},
    {"NothingOfTheOrderBefore",
     R"({"orderNumber":"B-1","items":[{"sku":"A"},{"sku":"B"}],"delivery":{"type":"PICKUP","fee":{"value":5}},)"
     R"("summary":{"total":10,"taxes":[{"value":1}]},"pagination":{"hasNext":true}})",
     R"({"orderNumber":"B-2"})",
     [](const TOrderModel& m) {
       // The second order names only its number, so all the rest must be back at its default. In
       // "00" the first digit is the summary's total and the second the count of its taxes, which
       // were 10 and 1 after the first order.
       return m.OrderNumber() + "|" + IntToStr(static_cast<int64_t>(m.Items().size())) + "|" + m.Delivery().Type_() +
              FloatToStr(m.Delivery().Fee().Value()) + "|" + FloatToStr(m.OrderSummary().Total()) +
              IntToStr(static_cast<int64_t>(m.OrderSummary().Taxes().size())) + "|" +
              (m.Pagination().HasNext() ? "Y" : "N");
     },
     "B-2|0|0|00|N"},
    {"AmountsTheExchangeUses", "",
     R"({"vendor":{"accountId":"AC1","orderNumber":"77"},"audit":{"createAt":"c","updateAt":"u"},)"
     R"("delivery":{"type":"REGULAR","date":"d","distributionCenters":[{"minDate":"m1"},{"minDate":"m2"}]},)"
     R"("payment":{"paymentTerm":5},"summary":{"subtotal":10,"total":11.5,"discount":1,"taxes":[{"value":1.5}]},)"
     R"("items":[{"sku":"S","vendorItemId":"V","name":"N","type":"REGULAR","key":"K","quantity":2,)"
     R"("summaryItem":{"price":5.75,"subtotal":10,"total":11.5,"taxes":[{"value":1.5}]}}]})",
     [](const TOrderModel& m) {
       const TItem& i = m.Items().at(0);
       const TSummaryItem& s = i.SummaryItem();
       // Values within a group run together: "AC177cu" is account AC1, order number 77, then the
       // times c and u. The "m2" comes from the second distribution centre, which shows that the
       // list keeps more than its first element and keeps its order.
       return m.Vendor().AccountId() + m.Vendor().OrderNumber() + m.Audit().CreateAt() + m.Audit().UpdateAt() + "|" +
              m.Delivery().Type_() + m.Delivery().Date() + m.Delivery().DistributionCenters().at(1).MinDate() + "|" +
              IntToStr(m.Payment().PaymentTerm()) + "|" + FloatToStr(m.OrderSummary().Subtotal()) + "," +
              FloatToStr(m.OrderSummary().Total()) + "," + FloatToStr(m.OrderSummary().Discount()) + "," +
              FloatToStr(m.OrderSummary().Taxes().at(0).Value()) + "|" + i.Sku() + i.VendorItemId() + i.Name() +
              i.Type_() + i.Key() + FloatToStr(i.Quantity()) + "|" + FloatToStr(s.Price()) + "," +
              FloatToStr(s.Subtotal()) + "," + FloatToStr(s.Total()) + "," + FloatToStr(s.Taxes().at(0).Value());
     },
     "AC177cu|REGULARdm2|5|10,11.5,1,1.5|SVNREGULARK2|5.75,10,11.5,1.5"},
};

class OrderModelTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(OrderModelTest, ReadsTheOrder) {
  const ModelCase& c = GetParam();
  TOrderModel model;
  // Tests the first character, so a row without an earlier order must hold "" and not a null
  // pointer.
  if (*c.before) model.LoadOrderFromJSON(Json::parse(c.before));
  model.LoadOrderFromJSON(Json::parse(c.order));
  // The probe returns a std::string, so this compares the characters and not the pointers.
  EXPECT_EQ(c.probe(model), c.expected);
}

// Each row becomes a test of its own with a fresh model, so rows can be added or reordered without
// affecting one another.
INSTANTIATE_TEST_SUITE_P(Orders, OrderModelTest, ::testing::ValuesIn(kModelCases), test::CaseName());

}  // namespace
}  // namespace tarvo::bees::orders
