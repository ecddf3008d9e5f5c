/*
 * Turns debtor rows into the JSON that creates or deletes accounts on the platform.
 * AccountPublisher hands the catalogue two transaction codes, one query on DEBMaster and
 * BuildAccounts, which picks the payload's shape by code. For a creation it calls AccountObject
 * per debtor, which reads addresses, contacts and lookup names as it goes. Helpers report trouble
 * by returning false with the reason in trig.ReturnMsg, and BuildAccounts moves that reason to the
 * left-out list. Some lookups answer through the global LookupResults, so their result has to be
 * read before the next lookup runs.
 */
#include "bees/accounts.h"

#include <string>
#include <tuple>

#include "bees/dates.h"
#include "bees/json_text.h"
#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/lookups.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace {

// Shared by the catalogue entry, BadDate and BuildAccounts: the last strips exactly this prefix
// from a reason, so the three must keep using the same text.
constexpr const char* kCreateFailed = "Failed to Create Accounts: ";

// One debtor row being written.
struct Debtor : ResultRow {
  using ResultRow::ResultRow;
  // A column of blanks counts as not given, so the optional keys guarded by this are omitted
  // rather than sent as blank text.
  bool Given(const char* column) const { return !Trim(Text(column)).empty(); }
  // Exact comparison without trimming: "y", " Y" and an empty column all read as no.
  bool Yes(const char* column) const { return Text(column) == "Y"; }
};

// The key shared by the address and contact reads; callers add their own condition to the returned
// filter. Without the account condition the reads would return other debtors' rows.
SqlRow DebtorRows(const TTriggerRecord& trig, const std::string& account) {
  SqlRow filter(SqlRow::kBracketed);
  filter.Text("CO", trig.CO).Text("Branch", DebtorBranch()).Text("Account", account);
  return filter;
}

// The address object of the account's address flagged by flag; {} when none.
// A failing read or city lookup: ReturnMsg = build_error + its message.
bool AddressObject(TTriggerRecord& trig, const std::string& account, const char* flag, const std::string& read_error,
                   const std::string& build_error, Json& out) {
  bool built = false;
  RunOrReport(
      [&] {
        SqlRow filter = DebtorRows(trig, account);
        filter.Text(flag, "Y");
        db::ResultSet rows;
        // The failure text is rebuilt under build_error: if ReturnMsg is read_error + "timeout",
        // the row ends with build_error + "timeout". A text that does not start with read_error is
        // kept whole behind build_error.
        if (!ReadPublisherSource(Select().From("DEBMstAddresses").Where(filter), read_error, "", rows, trig)) {
          const std::string& text = trig.ReturnMsg;
          const std::string reason = StartsWith(text, read_error) ? text.substr(read_error.size()) : text;
          built = FailRow(trig, build_error + reason);
          return;
        }
        // Assigned before the empty check because AccountObject passes the same variable for
        // billing and then delivery. Without this reset, a debtor with no delivery address would
        // be sent its billing address.
        out = Json::object();
        built = true;
        if (rows.Empty()) return;
        // Fills the global LookupResults, from which city, state and zip code are taken below, so
        // no other lookup may come in between. Just the first row is used when several addresses
        // carry the flag.
        sld_GetCityDetail(TextOf(rows, 0, "CityCode"));
        out["address"] = Trim(TextOf(rows, 0, "Address1"));
        out["city"] = LookupResults.Text[4];
        out["latitude"] = TextOf(rows, 0, "Latitude");
        out["longitude"] = TextOf(rows, 0, "Longitude");
        out["state"] = LookupResults.Text[1];
        out["zipcode"] = LookupResults.Text[3];
      },
      [&](const std::exception& e) { built = FailRow(trig, build_error + e.what()); });
  return built;
}

// The account's MAIN contacts; an empty array when none.
bool Representatives(TTriggerRecord& trig, const std::string& account, Json& out) {
  SqlRow filter = DebtorRows(trig, account);
  filter.Text("Title", "MAIN");
  db::ResultSet rows;
  if (!ReadPublisherSource(Select().From("DEBContacts").Where(filter),
                           "[RepresentativesArray]: ERROR Reading DEBContacts - ", "", rows, trig))
    return false;
  out = Json::array();
  for (size_t r = 0; r < rows.RowCount(); ++r) {
    Json person = Json::object();
    person["email"] = TextOf(rows, r, "Email");
    person["name"] = TextOf(rows, r, "Name");
    person["phone"] = TextOf(rows, r, "Cellphone");
    // Copied before primary and role are added, so the supervisor object nested below holds the
    // same email, name and phone but neither of those two keys.
    Json rep = person;
    rep["primary"] = TextOf(rows, r, "Title") == "MAIN";
    rep["role"] = "SALES";
    rep["supervisor"] = person;
    out.push_back(rep);
  }
  return true;
}

// Matches the stored text exactly, including case and blanks; whatever is not listed, an empty
// method included, becomes CASH.
std::string PaymentMethod(const std::string& pay_method) {
  if (pay_method == "Bank Transfer") return "BANK_SLIP";
  if (pay_method == "Cheque") return "CHECK";
  if (pay_method == "Credit Card") return "CREDIT_CARD_POS";
  return "CASH";
}

// Compares without regard to case or outer blanks, so " o " gives ACTIVE. An unknown code is
// returned as stored, and AccountObject then treats it like other non-active statuses and looks up
// a reason.
std::string AccountStatus(const std::string& status) {
  const std::string s = UpperCase(Trim(status));
  if (s == "O") return "ACTIVE";
  if (s == "C" || s == "X") return "BLOCKED";
  if (s == "T" || s == "I" || s == "H") return "INACTIVE";
  return status;
}

bool Before(const CalendarDate& a, const CalendarDate& b) {
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

// Both ends of the 30-day window count as about to expire. With today 1 June, an expiry of 31 May
// is EXPIRED, 1 June and 1 July are ABOUT_TO_EXPIRE, and 2 July is VALID.
std::string LicenceStatus(const CalendarDate& expiry) {
  const LocalDateTime now = CurrentClock().Now();
  const CalendarDate today{now.year, now.month, now.day};
  if (Before(expiry, today)) return "EXPIRED";
  if (!Before(AddCalendarDays(today, 30), expiry)) return "ABOUT_TO_EXPIRE";
  return "VALID";
}

// Adapts lookups that write into an output argument. The name starts empty, so a lookup that
// writes nothing yields "", which callers can test.
std::string Description(void (*lookup)(const std::string&, std::string&), const std::string& code) {
  std::string name;
  lookup(code, name);
  return name;
}

bool BadDate(TTriggerRecord& trig, const std::string& account, const std::string& what, const std::string& value) {
  return FailRow(
      trig, std::string(kCreateFailed) + "account " + account + ": " + what + " '" + value + "' is not a valid date");
}

// Fills o key by key and returns false at the first failed read or unreadable date, leaving o half
// built; the caller must discard it then. Lookups may also raise, which BuildAccounts catches
// around this call.
bool AccountObject(TTriggerRecord& trig, const Debtor& d, Json& o) {
  const std::string account = d.Text("Account");
  o = Json::object();
  o["vendorAccountId"] = account;
  o["customerAccountId"] = account;
  const std::string trade = Trim(d.Text("TradeName")), name = Trim(d.Text("Name"));
  // The trade name wins and the name is the fallback, so displayName is present even when both are
  // blank, while legalName is left out for a blank name.
  o["displayName"] = trade.empty() ? name : trade;
  if (!name.empty()) o["legalName"] = name;
  Json address;
  if (!AddressObject(trig, account, "BillingAddr", "[BillingAddressObj] - ERROR Reading DEBMstAddresses - ",
                     "[BillingAddressObj] - ERROR Building Billing Address JSON - ", address))
    return false;
  o["billingAddress"] = address;
  const std::string licence = d.Text("LicenseNo"), phone = d.Text("Telephone"), email = d.Text("Email");
  // Licence before telephone, the same preference as taxId further down; keep the two in step,
  // since both describe how the account is identified.
  o["challengeIds"] = !licence.empty() ? Json::array({"liquor license"})
                      : !phone.empty() ? Json::array({"phone number"})
                                       : Json::array();
  if (d.Given("Channel")) o["channel"] = d.Text("Channel");
  Json contacts = Json::array();
  if (!Trim(email).empty()) contacts.push_back(Json::object({{"type", "EMAIL"}, {"value", email}}));
  if (!Trim(phone).empty()) contacts.push_back(Json::object({{"type", "PHONE"}, {"value", phone}}));
  o["contacts"] = contacts;
  std::string created;
  if (!ToISODateTimeUTC(d.Text("CreateDate"), d.Text("CreateTime"), created))
    return BadDate(trig, account, "CreateDate and CreateTime", d.Text("CreateDate") + " " + d.Text("CreateTime"));
  o["createdAt"] = created;
  if (!AddressObject(trig, account, "ShippingAddr", "[DeliveryAddressObj] - ERROR Reading DEBMstAddresses - ",
                     "[DeliveryAddressObj] - ERROR Reading Shipping Address JSON - ", address))
    return false;
  o["deliveryAddress"] = address;
  if (d.Given("DefBranch")) o["deliveryCenterId"] = d.Text("DefBranch");
  if (d.Given("Region")) o["deliveryRegion"] = Description(sld_GetDEBRegion, d.Text("Region"));
  // Looked up once and used twice: deliveryRoute is written whenever the debtor has a route code,
  // salesRoute just when the lookup gave a name.
  const std::string route = d.Given("Route") ? Description(sld_GetDEBRoute, d.Text("Route")) : "";
  if (d.Given("Route")) o["deliveryRoute"] = route;
  if (d.Given("DeliveryScheduleId")) o["deliveryScheduleId"] = d.Text("DeliveryScheduleId");
  o["hasEmptiesLoan"] = d.Yes("HasEmptiesLoan");
  o["hasOverprice"] = d.Yes("Interest");
  o["hasPONumberRequirement"] = d.Yes("CustOrderNo");
  o["isKeyAccount"] = false;
  const std::string expiry_text = d.Text("LicenseExpDate");
  if (!expiry_text.empty()) {
    CalendarDate expiry;
    std::string expiry_iso;
    // Two readings of one text: the numeric parts feed LicenceStatus and the ISO text goes into
    // the payload. Either one failing rejects the debtor.
    if (!ParseDate(expiry_text, expiry.year, expiry.month, expiry.day) || !ToISODate(expiry_text, expiry_iso))
      return BadDate(trig, account, "LicenseExpDate", expiry_text);
    Json l = Json::object();
    l["description"] = d.Text("LicenseDescription");
    l["expirationDate"] = expiry_iso;
    l["number"] = licence;
    l["status"] = LicenceStatus(expiry);
    l["type"] = d.Text("LicenseType");
    o["liquorLicense"] = Json::array({l});
  }
  // Split at the contact's first blank as stored, each part then trimmed.
  const std::string contact = d.Text("Contact");
  // "Front Desk Office" gives first name "Front" and last name "Desk Office". Without a blank,
  // find returns npos, substr takes the whole text as first name and the last name is empty.
  const size_t blank = contact.find(' ');
  Json owner = Json::object();
  owner["email"] = email;
  owner["firstName"] = Trim(contact.substr(0, blank));
  owner["lastName"] = blank == std::string::npos ? "" : Trim(contact.substr(blank + 1));
  owner["phone"] = phone;
  o["owner"] = owner;
  const std::string method = PaymentMethod(d.Text("PayMthd"));
  o["paymentMethods"] = Json::array({method});
  int64_t days = d.Whole("TermFromValue");
  // Zero days are sent as 1, while 30 stays 30.
  Json period = Json::object({{"days", days == 0 ? 1 : days}, {"minimumOrderTotal", 0}});
  o["paymentTerms"] = Json::array({Json::object({{"termPeriods", Json::array({period})}, {"type", method}})});
  o["pickupAllowed"] = d.Yes("PickupAllowed");
  const double cost_plus = d.Float("CostPlus");
  std::string price_list = Trim(d.Text("PriceCat"));
  // A positive CostPlus replaces the debtor's price category. The decimal point is dropped from
  // the number's text, so "12.5" gives "MKP125".
  if (cost_plus > 0) {
    price_list = "MKP";
    for (char c : FloatToStr(cost_plus))
      if (c != '.') price_list += c;
  }
  o["priceListId"] = price_list;
  Json reps;
  if (!Representatives(trig, account, reps)) return false;
  if (!reps.empty()) o["representatives"] = reps;
  if (!route.empty()) o["salesRoute"] = route;
  o["segment"] = Description(sld_GetDEBCategory1, d.Text("Category"));
  const std::string status = AccountStatus(d.Text("Status"));
  o["status"] = status;
  if (status != "ACTIVE") {
    // The reason text arrives in LookupResults and is read at once, before the Category2 lookup
    // below.
    sld_GetCodeMaster("DEBRSN", d.Text("ReasonCode"));
    if (!LookupResults.Text[1].empty()) o["statusReason"] = LookupResults.Text[1];
  }
  const std::string sub_segment = Description(sld_GetDEBCategory2, d.Text("Category2"));
  if (!sub_segment.empty()) o["subSegment"] = sub_segment;
  if (!licence.empty())
    o["taxId"] = licence;
  else if (!phone.empty())
    o["taxId"] = phone;
  o["timezone"] = "Africa/Johannesburg";
  return true;
}

// A debtor that cannot be built is left out with its reason; the others go.
bool BuildAccounts(const PublisherCode& code, const SourceRows& source, Json& payload, LeftOut& left_out,
                   TTriggerRecord& trig) {
  // Index 0 is the single read declared in AccountPublisher; adding a read before it there would
  // shift this index.
  const db::ResultSet& rows = source[0];
  if (code.txtp == "BEEACD") {
    payload = Json::object();
    payload["accountId"] = ColumnTexts(rows, "Account");
    return true;
  }
  payload = Json::array();
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    const std::string account = TextOf(rows, i, "Account");
    Json object;
    bool built = false;
    // Guards one debtor at a time, so an exception ends that debtor's object and not the loop. The
    // assignment to built never completes then, and the debtor lands in left_out.
    RunOrReport(
        [&] {
          built = AccountObject(trig, {rows, i}, object);
        },
        [&](const std::exception& e) { trig.ReturnMsg = e.what(); });
    if (built) {
      payload.push_back(object);
    } else {
      // The creation prefix is removed because the reason is listed per account: a BadDate text is
      // kept from "account " onwards.
      std::string reason = trig.ReturnMsg;
      if (StartsWith(reason, kCreateFailed)) reason = reason.substr(std::string(kCreateFailed).size());
      left_out.push_back({"\"" + account + "\"", reason});
    }
  }
  // The reasons now live in left_out; a message left here would make the row look failed although
  // its remaining debtors were built.
  trig.ReturnMsg.clear();
  return true;
}

}  // namespace

const CatalogueDef& AccountPublisher() {
  static const CatalogueDef def{
      .codes = {{"BEEACD", "DeleteAccounts", {"Failed to Delete Accounts: ", "Failed to Delete Accounts: "}},
                {"BEEACA", "CreateAccount", {kCreateFailed, kCreateFailed}}},
      .reads = {{.sql =
                     [](const TTriggerRecord& trig) {
                       SqlRow filter(SqlRow::kBracketed);
                       filter.Text("CO", trig.CO).Text("Branch", DebtorBranch());
                       WhenGiven(filter, "Account", trig.Account);
                       // Creation is limited to flagged debtors. Deletion skips this condition, so
                       // an account whose flag has since been taken away can still be deleted.
                       if (trig.TxTp == "BEEACA") filter.Text("BEESInd", "Y");
                       return Select().From("DEBMaster").Where(filter);
                     },
                 .read_error = "SQL Error Getting Accounts Data [DEBMaster]: ",
                 .not_found = "No Debtor Accounts Found to Create Accounts Payload."}},
      .build_leaving_out = BuildAccounts};
  return def;
}

}  // namespace tarvo::bees
