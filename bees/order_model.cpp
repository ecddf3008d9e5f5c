/*
 * Fills the order structures from a parsed JSON reply, starting at TOrderModel::LoadOrderFromJSON
 * and going down through one loader for each kind of nested object or list. The loaders are tables
 * of key and target: Text, Number, Whole and Flag read plain members through Typed, while Object,
 * List and Attributes check the JSON kind before they go a level deeper. A member that is missing,
 * null or of the wrong kind is tolerated without an error, but a number that does not fit its
 * target raises ReplyValueError and ends the load. NulTextProblem is a separate pass over the raw
 * JSON that the loaders do not run.
 */
#include "bees/order_model.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <type_traits>

#include "core/strings.h"

namespace tarvo::bees::orders {

namespace {

// The member key of object when it is there and not JSON null.
const Json* Value(const Json* object, const std::string& key) {
  // A null pointer and a JSON value that is no object are treated like a missing key, so callers
  // test just one result.
  if (object == nullptr || !object->is_object()) return nullptr;
  auto it = object->find(key);
  if (it == object->end() || it->is_null()) return nullptr;
  // The pointer refers into object itself, so it must not outlive object or a change to it.
  return &*it;
}

// Gives up the load with a message such as "member quantity holds 2.5, which is no whole number".
// Only the key is named, not the path to it, so the same text can come from an order item or a
// combo.
[[noreturn]] void OutOfRange(const std::string& key, const Json& value, const char* what) {
  throw ReplyValueError("member " + key + " holds " + value.dump() + ", which is " + what);
}

// Reads one plain member into target. Numbers are checked by hand because a plain conversion could
// silently cut off a fraction or wrap around; other types rely on the JSON library refusing a
// mismatch. A wrong kind falls back to def, while a number of the right kind but with an unusable
// value throws.
template <typename T>
void Typed(const Json* object, const std::string& key, const T& def, T& target) {
  // Set before anything is checked, so that the early returns, and a throw as well, leave def in
  // target and not a value from an earlier load.
  target = def;
  const Json* value = Value(object, key);
  if (value == nullptr) return;
  // bool is not in this branch, so 0 or 1 in the reply is not taken for false or true; it fails
  // the conversion further down and gives def.
  if constexpr (std::is_same_v<T, double> || std::is_same_v<T, int32_t>) {
    // Digits inside a JSON string, such as "12", are no number here and leave def.
    if (!value->is_number()) return;
    if (value->is_number_float()) {
      const double number = value->get<double>();
      // The finite test is needed beside the limit, since a NaN compares false with everything and
      // would pass the second test.
      if (!std::isfinite(number) || std::fabs(number) > kLargestReplyNumber) OutOfRange(key, *value, "out of range");
      if constexpr (std::is_same_v<T, double>) {
        target = number;
      } else {
        // A float without a fraction is welcome for an integer member: 3.0 becomes 3, while 3.5
        // throws and is not rounded.
        if (number != std::trunc(number)) OutOfRange(key, *value, "no whole number");
        // Has to come before the cast, because converting a double outside the int32_t range is
        // undefined behaviour. Both bounds are exact as doubles, so the comparison loses nothing.
        if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
          OutOfRange(key, *value, "out of range");
        target = static_cast<int32_t>(number);
      }
      return;
    }
    // A whole number of the reply, signed or not.
    const bool negative = value->is_number_integer() && value->get<int64_t>() < 0;
    // Adding 1 before negating keeps the lowest int64_t value from overflowing, as it has no
    // positive counterpart. For -5 this gives -(-4) = 4, and the 1 added back as unsigned makes 5.
    const uint64_t magnitude =
        negative ? static_cast<uint64_t>(-(value->get<int64_t>() + 1)) + 1 : value->get<uint64_t>();
    // The negative side of int32_t reaches one further than the positive side, so the limit is
    // 2147483647, or 2147483648 for a negative number. For a double the same bound holds on both
    // sides, as in the float branch.
    const uint64_t limit = std::is_same_v<T, int32_t>
                               ? static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0)
                               : static_cast<uint64_t>(kLargestReplyNumber);
    if (magnitude > limit) OutOfRange(key, *value, "out of range");
    // The signed value is fetched again for a negative number because magnitude has lost the sign.
    target = negative ? static_cast<T>(value->get<int64_t>()) : static_cast<T>(magnitude);
    return;
  } else {
    // The conversion is all or nothing: if one element of an array does not convert, the whole
    // member becomes def and no partial list is kept. A number in a text member likewise gives
    // def, not its digits.
    try {
      target = value->get<T>();
    } catch (const Json::exception&) {
      target = def;
    }
  }
}

// Walks the value depth first and stops at the first hit. problem is both the result and the stop
// signal: once it is filled, the loops end and further calls return at once, so the first finding
// is not overwritten.
void FindNulText(const Json& value, const std::string& path, std::string& problem) {
  if (!problem.empty()) return;
  if (value.is_string()) {
    // Searching the std::string for the character finds a NUL at any position, where a C string
    // function would take it for the end of the text.
    if (value.get_ref<const std::string&>().find('\0') != std::string::npos)
      problem = "member " + path + " holds a NUL character";
  } else if (value.is_object()) {
    // Paths grow on the way down, with a dot before a member name and an index in brackets, for
    // example items[2].summaryItem.price. At the top the path is empty, so the leading dot is left
    // out.
    for (auto it = value.begin(); it != value.end() && problem.empty(); ++it) {
      const std::string name = path.empty() ? it.key() : path + "." + it.key();
      // Names are checked as well as values. The name goes through PrintableText because here the
      // message would itself contain the NUL; the call that follows then returns at once, as
      // problem is set.
      if (it.key().find('\0') != std::string::npos)
        problem = "member name " + PrintableText(name) + " holds a NUL character";
      FindNulText(it.value(), name, problem);
    }
  } else if (value.is_array()) {
    for (size_t i = 0; i < value.size() && problem.empty(); ++i)
      FindNulText(value[i], path + "[" + std::to_string(i) + "]", problem);
  }
}

// Folds missing, null and wrong kind into nullptr, so a reply with text where an object belongs is
// read as if the member were absent.
const Json* ObjectMember(const Json& object, const std::string& key) {
  const Json* value = Value(&object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

const Json* ArrayMember(const Json& object, const std::string& key) {
  const Json* value = Value(&object, key);
  return value != nullptr && value->is_array() ? value : nullptr;
}

// reader(target, member) when key holds an object (or an array for a list).
template <typename T, typename Reader>
void Object(const Json& object, const std::string& key, T& target, Reader reader) {
  // Without a fitting member the reader is not called and target keeps what it held, unlike Text
  // or Number, which write their default. Loaders therefore count on a freshly constructed target;
  // on a reused one, old nested data would remain.
  if (const Json* member = ObjectMember(object, key)) reader(target, *member);
}

template <typename T, typename Reader>
void List(const Json& object, const std::string& key, std::vector<T>& target, Reader reader) {
  // As with Object, an absent list does not clear target; an empty array does, through ReadList.
  if (const Json* member = ArrayMember(object, key)) reader(target, *member);
}

// One entry per element that is an object, read by read.
template <typename T, typename Read>
void ReadList(std::vector<T>& target, const Json& array, Read read) {
  // The loaders that take an array can also be called directly, without the check in List, so the
  // kind is tested again. Anything else leaves target as it was.
  if (!array.is_array()) return;
  // A list that is present replaces the old entries and is not appended to them.
  target.clear();
  for (const Json& element : array) {
    // Elements that are no objects are dropped without a placeholder, so positions can shift: from
    // [{...}, null, 7, {...}] come two entries, and the last one has index 1, not 3.
    if (!element.is_object()) continue;
    // Built anew for each element, so nothing carries over from the one before. If read throws,
    // the unfinished entry is lost and target keeps those already added.
    T entry;
    read(entry, element);
    target.push_back(std::move(entry));
  }
}

// The holder's dynamic attributes: the object's map, or none without one.
void Attributes(const Json& object, const std::string& key, OptionalAttributes& target) {
  // The two outcomes stay distinct: a missing or null member leaves no map at all, while {} gives
  // a map that is present and empty. Code that reads the attributes must test for presence first.
  const Json* member = ObjectMember(object, key);
  if (member == nullptr) {
    target.reset();
    return;
  }
  // Starts a new map even if target already had one, because LoadFromJSON only adds and overwrites
  // and would let old keys survive.
  target.emplace();
  LoadFromJSON(*target, *member);
}

// These four fix the defaults for the loaders below: empty text, 0.0, 0 and false. A missing
// member therefore cannot be told from one that holds its default, and a mistyped key gives no
// error, just the default. Of the four, only Number and Whole can throw ReplyValueError.
void Text(const Json& o, const std::string& key, std::string& target) { GetJSONString(&o, key, "", target); }
void Number(const Json& o, const std::string& key, double& target) { GetJSONDouble(&o, key, 0.0, target); }
void Whole(const Json& o, const std::string& key, int32_t& target) { GetJSONInteger(&o, key, 0, target); }
void Flag(const Json& o, const std::string& key, bool& target) { GetJSONBoolean(&o, key, false, target); }

}  // namespace

// Returns the empty string when no NUL is found, otherwise a message about the first one. The
// loaders copy text unchanged, so a caller that must refuse such text has to run this on the JSON
// itself.
std::string NulTextProblem(const Json& value) {
  std::string problem;
  FindNulText(value, "", problem);
  return problem;
}

void GetJSONString(const Json* object, const std::string& key, const std::string& def, std::string& target) {
  Typed(object, key, def, target);
}
void GetJSONBoolean(const Json* object, const std::string& key, bool def, bool& target) {
  Typed(object, key, def, target);
}
void GetJSONStringArray(const Json* object, const std::string& key, const TextArray& def, TextArray& target) {
  Typed(object, key, def, target);
}
void GetJSONDouble(const Json* object, const std::string& key, double def, double& target) {
  Typed(object, key, def, target);
}
void GetJSONInteger(const Json* object, const std::string& key, int32_t def, int32_t& target) {
  Typed(object, key, def, target);
}

// Flattens arbitrary values to text. A string is stored without its quotes, anything else as its
// JSON form: 5 becomes "5", null becomes "null" and a nested object its serialized text. The kind
// is lost, so the number 5 and the string "5" look the same afterwards. Keys already in target
// stay unless the object has them too.
void LoadFromJSON(TDynamicAttributes& target, const Json& xJSONObject) {
  if (!xJSONObject.is_object()) return;
  for (auto it = xJSONObject.begin(); it != xJSONObject.end(); ++it)
    target.Properties()[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
}

void LoadActionReasons(std::vector<TActionReason>& target, const Json& array) {
  ReadList(target, array, [](TActionReason& r, const Json& o) {
    Text(o, "type", r.Type_());
    Text(o, "message", r.Message());
  });
}

void LoadAudit(TAudit& target, const Json& object) {
  Text(object, "createAt", target.CreateAt());
  Text(object, "updateAt", target.UpdateAt());
}

void LoadCancellation(TCancellation& target, const Json& object) {
  Text(object, "reason", target.Reason());
  Text(object, "untilDate", target.UntilDate());
}

// Serves both a combo and the items in it. These charges carry their sum under "total", whereas
// LoadItemCharges reads "value"; exchanging the two would quietly yield 0.0.
void LoadComboCharges(std::vector<TComboCharge>& target, const Json& array) {
  ReadList(target, array, [](TComboCharge& c, const Json& o) {
    Text(o, "id", c.Id());
    Number(o, "total", c.Total());
    Text(o, "type", c.Type_());
  });
}

void LoadFreeGoodItems(std::vector<TFreeGoodItem>& target, const Json& array) {
  ReadList(target, array, [](TFreeGoodItem& i, const Json& o) {
    Number(o, "basePrice", i.BasePrice());
    Number(o, "discount", i.Discount());
    Attributes(o, "dynamicAttributes", i.DynamicAttributes());
    Text(o, "key", i.Key());
    Text(o, "name", i.Name());
    Text(o, "image", i.Image());
    Text(o, "measureUnit", i.MeasureUnit());
    Number(o, "total", i.Total());
    Text(o, "vendorItemId", i.VendorItemId());
  });
}

// Nests one list in another: every free good has its own items, read by LoadFreeGoodItems into the
// new entry before that is added to the list.
void LoadFreeGoods(std::vector<TFreeGood>& target, const Json& array) {
  ReadList(target, array, [](TFreeGood& g, const Json& o) {
    List(o, "items", g.Items(), LoadFreeGoodItems);
    Whole(o, "quantity", g.Quantity());
  });
}

void LoadContainer(TContainer& target, const Json& object) {
  Whole(object, "itemSize", target.ItemSize());
  Text(object, "name", target.Name());
  Flag(object, "returnable", target.Returnable());
  Number(object, "size", target.Size());
  Text(object, "unitOfMeasurement", target.UnitOfMeasurement());
}

// An item's quantity is read with Number and may be a fraction such as 1.5, while the quantity of
// the combo around it is read with Whole and would throw on 1.5.
void LoadComboItems(std::vector<TComboItem>& target, const Json& array) {
  ReadList(target, array, [](TComboItem& i, const Json& o) {
    Number(o, "basePrice", i.BasePrice());
    Number(o, "browsePrice", i.BrowsePrice());
    List(o, "charges", i.Charges(), LoadComboCharges);
    Number(o, "tax", i.Tax());
    Number(o, "subtotal", i.Subtotal());
    Object(o, "container", i.Container(), LoadContainer);
    Number(o, "discount", i.Discount());
    Attributes(o, "dynamicAttributes", i.DynamicAttributes());
    Text(o, "image", i.Image());
    Text(o, "key", i.Key());
    Text(o, "name", i.Name());
    Number(o, "quantity", i.Quantity());
    Number(o, "total", i.Total());
    Text(o, "vendorItemId", i.VendorItemId());
  });
}

// The deepest branch of the order, running from combos through freeGoods to their items. An
// unusable number at the bottom throws through all these levels and ends the whole load.
void LoadCombos(std::vector<TCombo>& target, const Json& array) {
  ReadList(target, array, [](TCombo& c, const Json& o) {
    List(o, "charges", c.Charges(), LoadComboCharges);
    Text(o, "description", c.Description());
    Attributes(o, "dynamicAttributes", c.DynamicAttributes());
    List(o, "freeGoods", c.FreeGoods(), LoadFreeGoods);
    List(o, "items", c.Items(), LoadComboItems);
    Text(o, "image", c.Image());
    Text(o, "key", c.Key());
    Number(o, "originalPrice", c.OriginalPrice());
    Number(o, "price", c.Price());
    Whole(o, "quantity", c.Quantity());
    Number(o, "subtotal", c.Subtotal());
    Text(o, "title", c.Title());
    Number(o, "total", c.Total());
    Text(o, "type", c.Type_());
    Text(o, "vendorComboId", c.VendorComboId());
    Number(o, "discountPercentage", c.DiscountPercentage());
    List(o, "actionReason", c.ActionReason(), LoadActionReasons);
  });
}

void LoadShippingDays(std::vector<TShippingDay>& target, const Json& array) {
  ReadList(target, array, [](TShippingDay& d, const Json& o) { Text(o, "weekDay", d.WeekDay()); });
}

// The dates are kept as the text of the reply and are neither parsed nor checked; just the day
// counts are held to whole numbers.
void LoadDistributionCenters(std::vector<TDistributionCenter>& target, const Json& array) {
  ReadList(target, array, [](TDistributionCenter& c, const Json& o) {
    Text(o, "id", c.Id());
    Text(o, "maxDate", c.MaxDate());
    Whole(o, "maxDays", c.MaxDays());
    Text(o, "minDate", c.MinDate());
    Whole(o, "minDays", c.MinDays());
    List(o, "shippingDays", c.zShippingDays, LoadShippingDays);
    Text(o, "vendorId", c.VendorId());
  });
}

void LoadFeeDelivery(TFeeDelivery& target, const Json& object) {
  Number(object, "maximumOrderTotal", target.MaximumOrderTotal());
  Number(object, "value", target.Value());
}

void LoadCourier(TCourier& target, const Json& object) { Text(object, "id", target.Id()); }

// Courier and fee are nested objects and keep their constructed state when absent, so an absent
// fee looks like whatever a new TFeeDelivery holds.
void LoadDelivery(TDelivery& target, const Json& object) {
  Object(object, "courier", target.zCourier, LoadCourier);
  Text(object, "date", target.Date());
  Text(object, "deliveredDate", target.DeliveredDate());
  Text(object, "deliveryCenterId", target.DeliveryCenterId());
  List(object, "distributionCenters", target.DistributionCenters(), LoadDistributionCenters);
  Attributes(object, "dynamicAttributes", target.DynamicAttributes());
  Object(object, "fee", target.Fee(), LoadFeeDelivery);
  Text(object, "note", target.Note());
  Text(object, "type", target.Type_());
  Text(object, "windowId", target.WindowId());
}

// The amounts here are counts and must be whole, but the discount may have a fraction.
void LoadEmpties(TEmpty& target, const Json& object) {
  Number(object, "discountForExtraEmpties", target.DiscountForExtraEmpties());
  Whole(object, "extraAmount", target.ExtraAmount());
  Flag(object, "hasEmpties", target.HasEmpties());
  Whole(object, "minimumRequired", target.MinimumRequired());
  Whole(object, "totalAmount", target.TotalAmount());
}

void LoadPackage(TPackage& target, const Json& object) {
  Whole(object, "itemCount", target.ItemCount());
  Text(object, "materialType", target.MaterialType());
  Text(object, "name", target.Name());
  Text(object, "pack", target.Pack());
  Text(object, "packageId", target.PackageId());
  Whole(object, "unitCount", target.UnitCount());
  Text(object, "unitOfMeasurement", target.UnitOfMeasurement());
}

void LoadItemCharges(std::vector<TItemCharge>& target, const Json& array) {
  ReadList(target, array, [](TItemCharge& c, const Json& o) {
    Text(o, "id", c.Id());
    Text(o, "type", c.Type_());
    Number(o, "value", c.Value());
  });
}

// Shared by the summary of an item, the summary of the order and the invoicing data, so a change
// to the keys read here affects all three.
void LoadTaxes(std::vector<TTax>& target, const Json& array) {
  ReadList(target, array, [](TTax& t, const Json& o) {
    Text(o, "id", t.Id());
    Number(o, "value", t.Value());
  });
}

void LoadDiscounts(std::vector<TDiscount>& target, const Json& array) {
  ReadList(target, array, [](TDiscount& d, const Json& o) {
    Number(o, "discountPercentage", d.DiscountPercentage());
    Text(o, "externalId", d.ExternalId());
    Text(o, "type", d.Type_());
    Number(o, "value", d.Value());
  });
}

// The attribute map sits under "dynamicValues" here and in the order summary, not under
// "dynamicAttributes" as elsewhere. The sums are taken over as sent; nothing checks that price,
// discount and total agree.
void LoadSummaryItem(TSummaryItem& target, const Json& object) {
  Number(object, "basePrice", target.BasePrice());
  Number(object, "browsePriceInclDiscounts", target.BrowsePriceInclDiscounts());
  List(object, "charges", target.Charges(), LoadItemCharges);
  Number(object, "discount", target.Discount());
  Number(object, "discountPerUnit", target.DiscountPerUnit());
  Number(object, "discountPercentage", target.DiscountPercentage());
  List(object, "discounts", target.zDiscounts, LoadDiscounts);
  Attributes(object, "dynamicValues", target.DynamicValues());
  Number(object, "originalPrice", target.OriginalPrice());
  Number(object, "price", target.Price());
  Number(object, "subtotal", target.Subtotal());
  List(object, "taxes", target.Taxes(), LoadTaxes);
  Number(object, "total", target.Total());
}

void LoadUOMs(std::vector<TUOM>& target, const Json& array) {
  ReadList(target, array, [](TUOM& u, const Json& o) {
    Number(o, "basePrice", u.BasePrice());
    Number(o, "browsePrice", u.BrowsePrice());
    Number(o, "browsePriceInclDiscounts", u.BrowsePriceInclDiscounts());
    Number(o, "discountAmount", u.DiscountAmount());
    Number(o, "price", u.Price());
    Number(o, "subtotal", u.Subtotal());
    Number(o, "total", u.Total());
    Text(o, "type", u.Type_());
  });
}

// Container, package and summaryItem are filled in place inside the new entry, so an item without
// one of them keeps that part as constructed and not the part of the item before it.
void LoadItems(std::vector<TItem>& target, const Json& array) {
  ReadList(target, array, [](TItem& i, const Json& o) {
    Object(o, "container", i.Container(), LoadContainer);
    Attributes(o, "dynamicAttributes", i.DynamicAttributes());
    Text(o, "expirationDate", i.ExpirationDate());
    Text(o, "sku", i.Sku());
    Text(o, "itemClassification", i.ItemClassification());
    Text(o, "key", i.Key());
    Text(o, "measureUnit", i.MeasureUnit());
    Text(o, "name", i.Name());
    Text(o, "image", i.Image());
    List(o, "actionReason", i.ActionReason(), LoadActionReasons);
    Object(o, "package", i.Package(), LoadPackage);
    Number(o, "quantity", i.Quantity());
    Object(o, "summaryItem", i.SummaryItem(), LoadSummaryItem);
    Text(o, "type", i.Type_());
    Text(o, "typeOfUnit", i.TypeOfUnit());
    List(o, "uom", i.UOM(), LoadUOMs);
    Text(o, "vendorItemId", i.VendorItemId());
  });
}

void LoadMessages(std::vector<TMessage>& target, const Json& array) {
  ReadList(target, array, [](TMessage& m, const Json& o) {
    Text(o, "text", m.Text());
    Text(o, "type", m.Type_());
  });
}

void LoadOrderGenericInfo(TOrderGenericInfo& target, const Json& object) {
  Text(object, "couponCode", target.CouponCode());
  Attributes(object, "dynamicAttributes", target.DynamicAttributes());
  Text(object, "note", target.Note());
  Text(object, "poDate", target.PODate());
  Text(object, "poNumber", target.PONumber());
}

// Coordinates are held as text. A JSON number under these keys is not converted and leaves the
// field empty.
void LoadGeoCoordinate(TGeoCoordinate& target, const Json& object) {
  Text(object, "latitude", target.Latitude());
  Text(object, "longitude", target.Longitude());
}

void LoadAddressLines(std::vector<TAddressLine>& target, const Json& array) {
  ReadList(target, array, [](TAddressLine& l, const Json& o) {
    Text(o, "type", l.Type_());
    Text(o, "value", l.Value());
  });
}

// Used for the single payment as well as for the entries of the methods list. The numbered address
// lines and the "lines" array are read independently, and neither fills in for the other.
void LoadBillingAddress(TBillingAddress& target, const Json& object) {
  Text(object, "addressLine1", target.AddressLine1());
  Text(object, "addressLine2", target.AddressLine2());
  Text(object, "addressLine3", target.AddressLine3());
  Text(object, "addressLine4", target.AddressLine4());
  Text(object, "addressLine5", target.AddressLine5());
  Text(object, "addressLine6", target.AddressLine6());
  Text(object, "city", target.City());
  Text(object, "state", target.State());
  Text(object, "country", target.Country());
  Text(object, "neighborhood", target.Neighborhood());
  Text(object, "addressAdditionalInformation", target.AddressAdditionalInformation());
  Text(object, "number", target.Number());
  Object(object, "geoCoordinates", target.GeoCoordinates(), LoadGeoCoordinate);
  List(object, "lines", target.Lines(), LoadAddressLines);
}

void LoadPayment(TPayment& target, const Json& object) {
  Text(object, "paymentMethod", target.PaymentMethod());
  Whole(object, "paymentTerm", target.PaymentTerm());
  Text(object, "paymentMethodCode", target.PaymentMethodCode());
  Object(object, "billingAddress", target.BillingAddress(), LoadBillingAddress);
}

// The monetary amount may have a fraction, but the non-monetary one goes through Whole, so 10.0 is
// accepted as 10 and 10.5 throws.
void LoadMethods(std::vector<TMethod>& target, const Json& array) {
  ReadList(target, array, [](TMethod& m, const Json& o) {
    Text(o, "paymentMethod", m.PaymentMethod());
    Whole(o, "paymentTerm", m.PaymentTerm());
    Text(o, "paymentMethodCode", m.PaymentMethodCode());
    Number(o, "monetaryAmount", m.MonetaryAmount());
    Whole(o, "nonMonetaryAmount", m.NonMonetaryAmount());
    Text(o, "financialCategoryId", m.FinancialCategoryId());
    Object(o, "billingAddress", m.BillingAddress(), LoadBillingAddress);
  });
}

void LoadPayments(TPayments& target, const Json& object) {
  Attributes(object, "dynamicAttributes", target.DynamicAttributes());
  List(object, "methods", target.Methods(), LoadMethods);
}

void LoadAggregateAmounts(std::vector<TAggregateAmount>& target, const Json& array) {
  ReadList(target, array, [](TAggregateAmount& a, const Json& o) {
    Number(o, "total", a.Total());
    Text(o, "type", a.Type_());
  });
}

void LoadOrderSummary(TOrderSummary& target, const Json& object) {
  List(object, "aggregateAmount", target.AggregateAmount(), LoadAggregateAmounts);
  Number(object, "browseDiscountAmount", target.BrowseDiscountAmount());
  Number(object, "browseSubtotal", target.BrowseSubtotal());
  Number(object, "discount", target.Discount());
  Attributes(object, "dynamicValues", target.DynamicValues());
  Number(object, "subtotal", target.Subtotal());
  List(object, "taxes", target.Taxes(), LoadTaxes);
  Number(object, "total", target.Total());
  Number(object, "taxAmount", target.TaxAmount());
  Number(object, "price", target.Price());
}

void LoadVendor(TVendor& target, const Json& object) {
  Text(object, "accountId", target.AccountId());
  Attributes(object, "dynamicAttributes", target.DynamicAttributes());
  Text(object, "id", target.Id());
  Text(object, "orderNumber", target.OrderNumber());
}

void LoadInvoicing(TInvoicing& target, const Json& object) {
  Text(object, "legalName", target.LegalName());
  Text(object, "displayName", target.DisplayName());
  // List would not work for these two, because ReadList skips elements that are no objects and
  // would drop plain strings. An absent member gives an empty list here, where List would leave
  // the target alone.
  GetJSONStringArray(&object, "email", {}, target.Email());
  GetJSONStringArray(&object, "phone", {}, target.Phone());
  List(object, "taxes", target.Taxes(), LoadTaxes);
}

void LoadPagination(TPagination& target, const Json& object) {
  Flag(object, "hasNext", target.HasNext());
  Text(object, "page", target.Page());
}

// Resets the whole model first, which is what makes it reusable: Object and List do not clear
// absent members, so parts of an earlier order would otherwise remain. JSON that is no object
// leaves a blank order and raises no error. If a number throws midway, the members read before it
// stay filled and the later ones blank, so the model is then incomplete.
void TOrderModel::LoadOrderFromJSON(const Json& order) {
  *this = TOrderModel();
  if (!order.is_object()) return;
  Text(order, "beesAccountId", zBeesAccountId);
  List(order, "actionReason", zActionReason, LoadActionReasons);
  Object(order, "cancellation", zCancellation, LoadCancellation);
  Text(order, "channel", zChannel);
  List(order, "combos", zCombos, LoadCombos);
  Object(order, "delivery", zDelivery, LoadDelivery);
  Object(order, "empties", zEmpties, LoadEmpties);
  List(order, "items", zItems, LoadItems);
  List(order, "messages", zMessages, LoadMessages);
  Object(order, "orderGenericInfo", zOrderGenericInfo, LoadOrderGenericInfo);
  // "payment" and "payments" are separate members with separate targets; both are read when both
  // are present, and neither replaces the other.
  Object(order, "payment", zPayment, LoadPayment);
  Object(order, "payments", zPayments, LoadPayments);
  Text(order, "placementDate", zPlacementDate);
  Text(order, "status", zStatus);
  Object(order, "summary", zOrderSummary, LoadOrderSummary);
  Object(order, "vendor", zVendor, LoadVendor);
  Object(order, "invoicing", zInvoicing, LoadInvoicing);
  Object(order, "audit", zAudit, LoadAudit);
  Flag(order, "deleted", zDeleted);
  Text(order, "deletedReason", zDeletedReason);
  Text(order, "orderNumber", zOrderNumber);
  GetJSONStringArray(&order, "orderProperties", {}, zOrderProperties);
  Text(order, "previousStatus", zPreviousStatus);
  // Kept as a double, which holds whole numbers exactly up to 9007199254740992. A missing id
  // becomes 0.0, as does an id sent as text.
  Number(order, "purchaseId", zPurchaseId);
  Object(order, "pagination", zPagination, LoadPagination);
}

}  // namespace tarvo::bees::orders
