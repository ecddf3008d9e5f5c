// The order model: one order object of the platform's order-service reply,
// read into classes of plain values.
//
// Every class keeps its members in fields named z<Name>, each behind a
// read-write property of the plain name (zType behind Type_); zCourier of
// TDelivery, zShippingDays of TDistributionCenter and zDiscounts of
// TSummaryItem have none. Text is std::string (empty by default), Boolean
// bool, integer int32_t, number double, a text array a vector of texts, a list
// a vector of objects and an object member a value the holder owns.
// Dynamic attributes are an optional map: engaged (empty) from construction,
// replaced by the map read when the member is a JSON object and disengaged
// when the holder is read without one; TPayment's and TMethod's are never
// read.
//
// The classes live in namespace orders, apart from the item publisher's
// TContainer and TPackage, which have other members.
//
// Readers (one per class with JSON keys, Load<Class>(target, json)):
//   - a scalar member comes from its key through a typed reader: the JSON
//     library's typed conversion of the member; a missing key, a JSON null or
//     a value that does not convert (text read as a number, a number read as
//     text) leaves the default (empty, false, 0);
//   - an object member is read only when its key holds a JSON object, a list
//     only when it holds a JSON array; a list is emptied first, then every
//     element that is a JSON object becomes one entry, in array order (other
//     elements are skipped);
//   - a number that cannot be held raises ReplyValueError naming the member
//     and its value: one that is not finite or beyond kLargestReplyNumber
//     in magnitude, and for an integer member one that is no whole number in
//     the range of int32_t (no unchecked conversion); nothing else raises on
//     data.
// TOrderModel::LoadOrderFromJSON first resets every member to its default, so
// nothing of an order read before survives, then reads the order object.
// The model is read only: nothing writes it back as JSON.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bees/json_text.h"

namespace tarvo::bees::orders {

// A field and its property: const and mutable access under the plain name.
// Type is a type, not an expression: it cannot take parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TARVO_ORDER_FIELD(Type, field, Property) \
 public:                                         \
  const Type& Property() const { return field; } \
  Type& Property() { return field; }             \
                                                 \
 private:                                        \
  Type field{};
// NOLINTEND(bugprone-macro-parentheses)

using TextArray = std::vector<std::string>;

class TAudit {
  TARVO_ORDER_FIELD(std::string, zCreateAt, CreateAt)
  TARVO_ORDER_FIELD(std::string, zUpdateAt, UpdateAt)
};

class TActionReason {
  TARVO_ORDER_FIELD(std::string, zType, Type_)
  TARVO_ORDER_FIELD(std::string, zMessage, Message)
};

class TCancellation {
  TARVO_ORDER_FIELD(std::string, zReason, Reason)
  TARVO_ORDER_FIELD(std::string, zUntilDate, UntilDate)
};

class TComboCharge {
  TARVO_ORDER_FIELD(std::string, zId, Id)
  TARVO_ORDER_FIELD(double, zTotal, Total)
  TARVO_ORDER_FIELD(std::string, zType, Type_)
};

using PropertyMap = std::map<std::string, std::string>;

class TDynamicAttributes {
  TARVO_ORDER_FIELD(PropertyMap, zProperties, Properties)
};

using OptionalAttributes = std::optional<TDynamicAttributes>;

class TFreeGoodItem {
  TARVO_ORDER_FIELD(double, zBasePrice, BasePrice)
  TARVO_ORDER_FIELD(double, zDiscount, Discount)
  TARVO_ORDER_FIELD(OptionalAttributes, zDynamicAttributes, DynamicAttributes)
  TARVO_ORDER_FIELD(std::string, zKey, Key)
  TARVO_ORDER_FIELD(std::string, zName, Name)
  TARVO_ORDER_FIELD(std::string, zImage, Image)
  TARVO_ORDER_FIELD(std::string, zMeasureUnit, MeasureUnit)
  TARVO_ORDER_FIELD(double, zTotal, Total)
  TARVO_ORDER_FIELD(std::string, zVendorItemId, VendorItemId)
 public:
  TFreeGoodItem() : zDynamicAttributes(TDynamicAttributes()) {}
};

class TFreeGood {
  TARVO_ORDER_FIELD(std::vector<TFreeGoodItem>, zItems, Items)
  TARVO_ORDER_FIELD(int32_t, zQuantity, Quantity)
};

class TContainer {
  TARVO_ORDER_FIELD(int32_t, zItemSize, ItemSize)
  TARVO_ORDER_FIELD(std::string, zName, Name)
  TARVO_ORDER_FIELD(bool, zReturnable, Returnable)
  TARVO_ORDER_FIELD(double, zSize, Size)
  TARVO_ORDER_FIELD(std::string, zUnitOfMeasurement, UnitOfMeasurement)
};

class TComboItem {
  TARVO_ORDER_FIELD(double, zBasePrice, BasePrice)
  TARVO_ORDER_FIELD(double, zBrowsePrice, BrowsePrice)
  TARVO_ORDER_FIELD(std::vector<TComboCharge>, zCharges, Charges)
  TARVO_ORDER_FIELD(double, zTax, Tax)
  TARVO_ORDER_FIELD(double, zSubtotal, Subtotal)
  TARVO_ORDER_FIELD(TContainer, zContainer, Container)
  TARVO_ORDER_FIELD(double, zDiscount, Discount)
  TARVO_ORDER_FIELD(OptionalAttributes, zDynamicAttributes, DynamicAttributes)
  TARVO_ORDER_FIELD(std::string, zImage, Image)
  TARVO_ORDER_FIELD(std::string, zKey, Key)
  TARVO_ORDER_FIELD(std::string, zMeasureUnit, MeasureUnit)  // not read
  TARVO_ORDER_FIELD(std::string, zName, Name)
  TARVO_ORDER_FIELD(double, zQuantity, Quantity)
  TARVO_ORDER_FIELD(double, zTotal, Total)
  TARVO_ORDER_FIELD(std::string, zVendorItemId, VendorItemId)
 public:
  TComboItem() : zDynamicAttributes(TDynamicAttributes()) {}
};

class TCombo {
  TARVO_ORDER_FIELD(std::vector<TComboCharge>, zCharges, Charges)
  TARVO_ORDER_FIELD(std::string, zDescription, Description)
  TARVO_ORDER_FIELD(OptionalAttributes, zDynamicAttributes, DynamicAttributes)
  TARVO_ORDER_FIELD(std::vector<TFreeGood>, zFreeGoods, FreeGoods)
  TARVO_ORDER_FIELD(std::vector<TComboItem>, zItems, Items)
  TARVO_ORDER_FIELD(std::string, zImage, Image)
  TARVO_ORDER_FIELD(std::string, zKey, Key)
  TARVO_ORDER_FIELD(double, zOriginalPrice, OriginalPrice)
  TARVO_ORDER_FIELD(double, zPrice, Price)
  TARVO_ORDER_FIELD(int32_t, zQuantity, Quantity)
  TARVO_ORDER_FIELD(double, zSubtotal, Subtotal)
  TARVO_ORDER_FIELD(std::string, zTitle, Title)
  TARVO_ORDER_FIELD(double, zTotal, Total)
  TARVO_ORDER_FIELD(std::string, zType, Type_)
  TARVO_ORDER_FIELD(std::string, zVendorComboId, VendorComboId)
  TARVO_ORDER_FIELD(double, zDiscountPercentage, DiscountPercentage)
  TARVO_ORDER_FIELD(std::vector<TActionReason>, zActionReason, ActionReason)
 public:
  TCombo() : zDynamicAttributes(TDynamicAttributes()) {}
};

class TShippingDay {
  TARVO_ORDER_FIELD(std::string, zWeekDay, WeekDay)
};

class TDistributionCenter {
  TARVO_ORDER_FIELD(std::string, zId, Id)
  TARVO_ORDER_FIELD(std::string, zMaxDate, MaxDate)
  TARVO_ORDER_FIELD(int32_t, zMaxDays, MaxDays)
  TARVO_ORDER_FIELD(std::string, zMinDate, MinDate)
  TARVO_ORDER_FIELD(int32_t, zMinDays, MinDays)
  TARVO_ORDER_FIELD(std::string, zVendorId, VendorId)

 private:
  std::vector<TShippingDay> zShippingDays;
  friend void LoadDistributionCenters(std::vector<TDistributionCenter>& target, const Json& array);
};

class TFeeDelivery {
  TARVO_ORDER_FIELD(double, zMaximumOrderTotal, MaximumOrderTotal)
  TARVO_ORDER_FIELD(double, zValue, Value)
};

class TCourier {
  TARVO_ORDER_FIELD(std::string, zId, Id)
};

class TDelivery {
  TARVO_ORDER_FIELD(std::string, zDate, Date)
  TARVO_ORDER_FIELD(std::string, zDeliveredDate, DeliveredDate)
  TARVO_ORDER_FIELD(std::string, zDeliveryCenterId, DeliveryCenterId)
  TARVO_ORDER_FIELD(std::vector<TDistributionCenter>, zDistributionCenters, DistributionCenters)
  TARVO_ORDER_FIELD(OptionalAttributes, zDynamicAttributes, DynamicAttributes)
  TARVO_ORDER_FIELD(TFeeDelivery, zFee, Fee)
  TARVO_ORDER_FIELD(std::string, zNote, Note)
  TARVO_ORDER_FIELD(std::string, zType, Type_)
  TARVO_ORDER_FIELD(std::string, zWindowId, WindowId)
 public:
  TDelivery() : zDynamicAttributes(TDynamicAttributes()) {}

 private:
  TCourier zCourier;
  friend void LoadDelivery(TDelivery& target, const Json& object);
};

class TEmpty {
  TARVO_ORDER_FIELD(double, zDiscountForExtraEmpties, DiscountForExtraEmpties)
  TARVO_ORDER_FIELD(int32_t, zExtraAmount, ExtraAmount)
  TARVO_ORDER_FIELD(bool, zHasEmpties, HasEmpties)
  TARVO_ORDER_FIELD(int32_t, zMinimumRequired, MinimumRequired)
  TARVO_ORDER_FIELD(int32_t, zTotalAmount, TotalAmount)
};

class TPackage {
  TARVO_ORDER_FIELD(int32_t, zItemCount, ItemCount)
  TARVO_ORDER_FIELD(std::string, zMaterialType, MaterialType)
  TARVO_ORDER_FIELD(std::string, zName, Name)
  TARVO_ORDER_FIELD(std::string, zPack, Pack)
  TARVO_ORDER_FIELD(std::string, zPackageId, PackageId)
  TARVO_ORDER_FIELD(int32_t, zUnitCount, UnitCount)
  TARVO_ORDER_FIELD(std::string, zUnitOfMeasurement, UnitOfMeasurement)
};

class TItemCharge {
  TARVO_ORDER_FIELD(std::string, zId, Id)
  TARVO_ORDER_FIELD(std::string, zType, Type_)
  TARVO_ORDER_FIELD(double, zValue, Value)
};

class TTax {
  TARVO_ORDER_FIELD(std::string, zId, Id)
  TARVO_ORDER_FIELD(double, zValue, Value)
};

class TDiscount {
  TARVO_ORDER_FIELD(double, zDiscountPercentage, DiscountPercentage)
  TARVO_ORDER_FIELD(std::string, zExternalId, ExternalId)
  TARVO_ORDER_FIELD(std::string, zPromotionalPriceExternalId, PromotionalPriceExternalId)  // not read
  TARVO_ORDER_FIELD(std::string, zType, Type_)
  TARVO_ORDER_FIELD(double, zValue, Value)
  TARVO_ORDER_FIELD(std::string, zVendorDealId, VendorDealId)            // not read
  TARVO_ORDER_FIELD(std::string, zVendorPromotionId, VendorPromotionId)  // not read
};

class TSummaryItem {
  TARVO_ORDER_FIELD(double, zBasePrice, BasePrice)
  TARVO_ORDER_FIELD(double, zBrowsePriceInclDiscounts, BrowsePriceInclDiscounts)
  TARVO_ORDER_FIELD(std::vector<TItemCharge>, zCharges, Charges)
  TARVO_ORDER_FIELD(double, zDiscount, Discount)
  TARVO_ORDER_FIELD(double, zDiscountPerUnit, DiscountPerUnit)
  TARVO_ORDER_FIELD(double, zDiscountPercentage, DiscountPercentage)
  TARVO_ORDER_FIELD(OptionalAttributes, zDynamicValues, DynamicValues)
  TARVO_ORDER_FIELD(double, zOriginalPrice, OriginalPrice)
  TARVO_ORDER_FIELD(double, zPrice, Price)
  TARVO_ORDER_FIELD(double, zSubtotal, Subtotal)
  TARVO_ORDER_FIELD(std::vector<TTax>, zTaxes, Taxes)
  TARVO_ORDER_FIELD(double, zTotal, Total)
 public:
  TSummaryItem() : zDynamicValues(TDynamicAttributes()) {}

 private:
  std::vector<TDiscount> zDiscounts;
  friend void LoadSummaryItem(TSummaryItem& target, const Json& object);
};

class TUOM {
  TARVO_ORDER_FIELD(double, zBasePrice, BasePrice)
  TARVO_ORDER_FIELD(double, zBrowsePrice, BrowsePrice)
  TARVO_ORDER_FIELD(double, zBrowsePriceInclDiscounts, BrowsePriceInclDiscounts)
  TARVO_ORDER_FIELD(double, zDiscountAmount, DiscountAmount)
  TARVO_ORDER_FIELD(double, zOriginalPrice, OriginalPrice)  // not read
  TARVO_ORDER_FIELD(double, zPrice, Price)
  TARVO_ORDER_FIELD(double, zSubtotal, Subtotal)
  TARVO_ORDER_FIELD(double, zTotal, Total)
  TARVO_ORDER_FIELD(std::string, zType, Type_)
};

class TItem {
  TARVO_ORDER_FIELD(TContainer, zContainer, Container)
  TARVO_ORDER_FIELD(OptionalAttributes, zDynamicAttributes, DynamicAttributes)
  TARVO_ORDER_FIELD(std::string, zExpirationDate, ExpirationDate)
  TARVO_ORDER_FIELD(std::string, zSku, Sku)
  TARVO_ORDER_FIELD(std::string, zItemClassification, ItemClassification)
  TARVO_ORDER_FIELD(std::string, zKey, Key)
  TARVO_ORDER_FIELD(std::string, zMeasureUnit, MeasureUnit)
  TARVO_ORDER_FIELD(std::string, zName, Name)
  TARVO_ORDER_FIELD(std::string, zImage, Image)
  TARVO_ORDER_FIELD(std::vector<TActionReason>, zActionReason, ActionReason)
  TARVO_ORDER_FIELD(TPackage, zPackage, Package)
  TARVO_ORDER_FIELD(double, zQuantity, Quantity)
  TARVO_ORDER_FIELD(TSummaryItem, zSummaryItem, SummaryItem)
  TARVO_ORDER_FIELD(std::string, zType, Type_)
  TARVO_ORDER_FIELD(std::string, zTypeOfUnit, TypeOfUnit)
  TARVO_ORDER_FIELD(std::vector<TUOM>, zUOM, UOM)
  TARVO_ORDER_FIELD(std::string, zVendorItemId, VendorItemId)
 public:
  TItem() : zDynamicAttributes(TDynamicAttributes()) {}
};

class TMessage {
  TARVO_ORDER_FIELD(std::string, zText, Text)
  TARVO_ORDER_FIELD(std::string, zType, Type_)
};

class TOrderGenericInfo {
  TARVO_ORDER_FIELD(std::string, zCouponCode, CouponCode)
  TARVO_ORDER_FIELD(OptionalAttributes, zDynamicAttributes, DynamicAttributes)
  TARVO_ORDER_FIELD(std::string, zNote, Note)
  TARVO_ORDER_FIELD(std::string, zPODate, PODate)
  TARVO_ORDER_FIELD(std::string, zPONumber, PONumber)
 public:
  TOrderGenericInfo() : zDynamicAttributes(TDynamicAttributes()) {}
};

class TGeoCoordinate {
  TARVO_ORDER_FIELD(std::string, zLatitude, Latitude)
  TARVO_ORDER_FIELD(std::string, zLongitude, Longitude)
};

class TAddressLine {
  TARVO_ORDER_FIELD(std::string, zType, Type_)
  TARVO_ORDER_FIELD(std::string, zValue, Value)
};

class TBillingAddress {
  TARVO_ORDER_FIELD(std::string, zAddressLine1, AddressLine1)
  TARVO_ORDER_FIELD(std::string, zAddressLine2, AddressLine2)
  TARVO_ORDER_FIELD(std::string, zAddressLine3, AddressLine3)
  TARVO_ORDER_FIELD(std::string, zAddressLine4, AddressLine4)
  TARVO_ORDER_FIELD(std::string, zAddressLine5, AddressLine5)
  TARVO_ORDER_FIELD(std::string, zAddressLine6, AddressLine6)
  TARVO_ORDER_FIELD(std::string, zCity, City)
  TARVO_ORDER_FIELD(std::string, zState, State)
  TARVO_ORDER_FIELD(std::string, zCountry, Country)
  TARVO_ORDER_FIELD(std::string, zCouponCode, CouponCode)  // not read
  TARVO_ORDER_FIELD(std::string, zNeighborhood, Neighborhood)
  TARVO_ORDER_FIELD(std::string, zAddressAdditionalInformation, AddressAdditionalInformation)
  TARVO_ORDER_FIELD(std::string, zNumber, Number)
  TARVO_ORDER_FIELD(std::string, zZipCode, ZipCode)  // not read
  TARVO_ORDER_FIELD(TGeoCoordinate, zGeoCoordinates, GeoCoordinates)
  TARVO_ORDER_FIELD(std::vector<TAddressLine>, zLines, Lines)
};

class TPayment {
  TARVO_ORDER_FIELD(OptionalAttributes, zDynamicAttributes, DynamicAttributes)  // not read
  TARVO_ORDER_FIELD(std::string, zPaymentMethod, PaymentMethod)
  TARVO_ORDER_FIELD(int32_t, zPaymentTerm, PaymentTerm)
  TARVO_ORDER_FIELD(std::string, zPaymentMethodCode, PaymentMethodCode)
  TARVO_ORDER_FIELD(TBillingAddress, zBillingAddress, BillingAddress)
 public:
  TPayment() : zDynamicAttributes(TDynamicAttributes()) {}
};

class TMethod {
  TARVO_ORDER_FIELD(std::string, zPaymentMethod, PaymentMethod)
  TARVO_ORDER_FIELD(int32_t, zPaymentTerm, PaymentTerm)
  TARVO_ORDER_FIELD(std::string, zPaymentMethodCode, PaymentMethodCode)
  TARVO_ORDER_FIELD(double, zMonetaryAmount, MonetaryAmount)
  TARVO_ORDER_FIELD(int32_t, zNonMonetaryAmount, NonMonetaryAmount)
  TARVO_ORDER_FIELD(std::string, zFinancialCategoryId, FinancialCategoryId)
  TARVO_ORDER_FIELD(std::vector<int32_t>, zInstallments, Installments)          // not read
  TARVO_ORDER_FIELD(OptionalAttributes, zDynamicAttributes, DynamicAttributes)  // not read
  TARVO_ORDER_FIELD(TBillingAddress, zBillingAddress, BillingAddress)
 public:
  TMethod() : zDynamicAttributes(TDynamicAttributes()) {}
};

class TPayments {
  TARVO_ORDER_FIELD(OptionalAttributes, zDynamicAttributes, DynamicAttributes)
  TARVO_ORDER_FIELD(std::vector<TMethod>, zMethods, Methods)
 public:
  TPayments() : zDynamicAttributes(TDynamicAttributes()) {}
};

class TAggregateAmount {
  TARVO_ORDER_FIELD(double, zTotal, Total)
  TARVO_ORDER_FIELD(std::string, zType, Type_)
};

// No reader fills these two.
class TCondition {
  TARVO_ORDER_FIELD(std::string, zType, Type_)
  TARVO_ORDER_FIELD(double, zValue, Value)
};

class TCharge {
  TARVO_ORDER_FIELD(std::vector<TCondition>, zConditions, Conditions)
  TARVO_ORDER_FIELD(std::string, zId, Id)
  TARVO_ORDER_FIELD(std::string, zType, Type_)
  TARVO_ORDER_FIELD(double, zValue, Value)
  TARVO_ORDER_FIELD(double, zPercentage, Percentage)
};

class TOrderSummary {
  TARVO_ORDER_FIELD(std::vector<TAggregateAmount>, zAggregateAmount, AggregateAmount)
  TARVO_ORDER_FIELD(double, zBrowseDiscountAmount, BrowseDiscountAmount)
  TARVO_ORDER_FIELD(double, zBrowseSubtotal, BrowseSubtotal)
  TARVO_ORDER_FIELD(std::vector<TCharge>, zCharges, Charges)  // not read
  TARVO_ORDER_FIELD(double, zDiscount, Discount)
  TARVO_ORDER_FIELD(OptionalAttributes, zDynamicValues, DynamicValues)
  TARVO_ORDER_FIELD(double, zSubtotal, Subtotal)
  TARVO_ORDER_FIELD(std::vector<TTax>, zTaxes, Taxes)
  TARVO_ORDER_FIELD(double, zTotal, Total)
  TARVO_ORDER_FIELD(double, zTaxAmount, TaxAmount)
  TARVO_ORDER_FIELD(double, zPrice, Price)
 public:
  TOrderSummary() : zDynamicValues(TDynamicAttributes()) {}
};

class TVendor {
  TARVO_ORDER_FIELD(std::string, zAccountId, AccountId)
  TARVO_ORDER_FIELD(OptionalAttributes, zDynamicAttributes, DynamicAttributes)
  TARVO_ORDER_FIELD(std::string, zId, Id)
  TARVO_ORDER_FIELD(std::string, zOrderNumber, OrderNumber)
 public:
  TVendor() : zDynamicAttributes(TDynamicAttributes()) {}
};

class TInvoicing {
  TARVO_ORDER_FIELD(std::string, zLegalName, LegalName)
  TARVO_ORDER_FIELD(std::string, zDisplayName, DisplayName)
  TARVO_ORDER_FIELD(TextArray, zEmail, Email)
  TARVO_ORDER_FIELD(TextArray, zPhone, Phone)
  TARVO_ORDER_FIELD(std::vector<TTax>, zTaxes, Taxes)
};

// No reader fills it.
class TEditableSection {
  TARVO_ORDER_FIELD(std::string, zName, Name)
  TARVO_ORDER_FIELD(std::string, zUntilDate, UntilDate)
};

class TPagination {
  TARVO_ORDER_FIELD(bool, zHasNext, HasNext)
  TARVO_ORDER_FIELD(std::string, zPage, Page)
};

// One order object of the reply, as the order download (bees/orders.h)
// reads it.
class TOrderModel {
  TARVO_ORDER_FIELD(std::string, zBeesAccountId, BeesAccountId)
  TARVO_ORDER_FIELD(std::vector<TActionReason>, zActionReason, ActionReason)
  TARVO_ORDER_FIELD(TCancellation, zCancellation, Cancellation)
  TARVO_ORDER_FIELD(std::string, zChannel, Channel)
  TARVO_ORDER_FIELD(std::vector<TCombo>, zCombos, Combos)
  TARVO_ORDER_FIELD(TDelivery, zDelivery, Delivery)
  TARVO_ORDER_FIELD(TEmpty, zEmpties, Empties)
  TARVO_ORDER_FIELD(std::vector<TItem>, zItems, Items)
  TARVO_ORDER_FIELD(std::vector<TMessage>, zMessages, Messages)
  TARVO_ORDER_FIELD(TOrderGenericInfo, zOrderGenericInfo, OrderGenericInfo)
  TARVO_ORDER_FIELD(std::string, zParentOrderNumber, ParentOrderNumber)  // not read
  TARVO_ORDER_FIELD(TPayment, zPayment, Payment)
  TARVO_ORDER_FIELD(TPayments, zPayments, Payments)
  TARVO_ORDER_FIELD(std::string, zPlacementDate, PlacementDate)
  TARVO_ORDER_FIELD(std::string, zStatus, Status)
  TARVO_ORDER_FIELD(TOrderSummary, zOrderSummary, OrderSummary)
  TARVO_ORDER_FIELD(TVendor, zVendor, Vendor)
  TARVO_ORDER_FIELD(TInvoicing, zInvoicing, Invoicing)
  TARVO_ORDER_FIELD(std::vector<TEditableSection>, zEditableSections, EditableSections)  // not read
  TARVO_ORDER_FIELD(TAudit, zAudit, Audit)
  TARVO_ORDER_FIELD(bool, zDeleted, Deleted)
  TARVO_ORDER_FIELD(std::string, zDeletedReason, DeletedReason)
  TARVO_ORDER_FIELD(std::string, zOrderNumber, OrderNumber)
  TARVO_ORDER_FIELD(TextArray, zOrderProperties, OrderProperties)
  TARVO_ORDER_FIELD(std::string, zPreviousStatus, PreviousStatus)
  TARVO_ORDER_FIELD(double, zPurchaseId, PurchaseId)
  TARVO_ORDER_FIELD(TPagination, zPagination, Pagination)
 public:
  // Resets every member, then reads the order object (anything but an
  // object leaves the defaults).
  void LoadOrderFromJSON(const Json& order);
};

#undef TARVO_ORDER_FIELD

// The largest magnitude a number of a reply may have (what the money and
// quantity columns it is written into hold).
inline constexpr double kLargestReplyNumber = 1e14;

// "member <key> holds <value>, which is out of range" (or "no whole number").
class ReplyValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first text of value (a member name or a string, at any depth) that
// holds a NUL character, as "member <path> holds a NUL character"; empty
// when none does.
std::string NulTextProblem(const Json& value);

// Typed member readers: target := the member key of object converted, or
// def when object is null, the key is missing, holds JSON null or does not
// convert.
void GetJSONString(const Json* object, const std::string& key, const std::string& def, std::string& target);
void GetJSONBoolean(const Json* object, const std::string& key, bool def, bool& target);
void GetJSONStringArray(const Json* object, const std::string& key, const TextArray& def, TextArray& target);
void GetJSONDouble(const Json* object, const std::string& key, double def, double& target);
void GetJSONInteger(const Json* object, const std::string& key, int32_t def, int32_t& target);

// The class readers: object readers take the JSON object, list readers the
// JSON array (anything else leaves the target as it is).
void LoadActionReasons(std::vector<TActionReason>& target, const Json& array);
void LoadAudit(TAudit& target, const Json& object);
void LoadCancellation(TCancellation& target, const Json& object);
void LoadCombos(std::vector<TCombo>& target, const Json& array);
void LoadComboCharges(std::vector<TComboCharge>& target, const Json& array);
void LoadFreeGoods(std::vector<TFreeGood>& target, const Json& array);
void LoadFreeGoodItems(std::vector<TFreeGoodItem>& target, const Json& array);
void LoadComboItems(std::vector<TComboItem>& target, const Json& array);
void LoadDelivery(TDelivery& target, const Json& object);
void LoadCourier(TCourier& target, const Json& object);
void LoadDistributionCenters(std::vector<TDistributionCenter>& target, const Json& array);
void LoadFeeDelivery(TFeeDelivery& target, const Json& object);
void LoadShippingDays(std::vector<TShippingDay>& target, const Json& array);
void LoadEmpties(TEmpty& target, const Json& object);
void LoadInvoicing(TInvoicing& target, const Json& object);
void LoadItems(std::vector<TItem>& target, const Json& array);
void LoadContainer(TContainer& target, const Json& object);
void LoadPackage(TPackage& target, const Json& object);
void LoadSummaryItem(TSummaryItem& target, const Json& object);
void LoadItemCharges(std::vector<TItemCharge>& target, const Json& array);
void LoadDiscounts(std::vector<TDiscount>& target, const Json& array);
void LoadUOMs(std::vector<TUOM>& target, const Json& array);
void LoadMessages(std::vector<TMessage>& target, const Json& array);
void LoadOrderGenericInfo(TOrderGenericInfo& target, const Json& object);
void LoadPayment(TPayment& target, const Json& object);
void LoadPayments(TPayments& target, const Json& object);
void LoadMethods(std::vector<TMethod>& target, const Json& array);
void LoadBillingAddress(TBillingAddress& target, const Json& object);
void LoadAddressLines(std::vector<TAddressLine>& target, const Json& array);
void LoadGeoCoordinate(TGeoCoordinate& target, const Json& object);
void LoadOrderSummary(TOrderSummary& target, const Json& object);
void LoadTaxes(std::vector<TTax>& target, const Json& array);
void LoadAggregateAmounts(std::vector<TAggregateAmount>& target, const Json& array);
void LoadVendor(TVendor& target, const Json& object);
void LoadPagination(TPagination& target, const Json& object);
// TDynamicAttributes' LoadFromJSON: every member of the object, key = its
// name, value = its text (a string as it is, other values as JSON text); a
// later duplicate name wins.
void LoadFromJSON(TDynamicAttributes& target, const Json& xJSONObject);

}  // namespace tarvo::bees::orders
