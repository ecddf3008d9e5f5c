#include "bees/orders.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <set>

#include "bees/commerce_support.h"
#include "bees/transport.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/lookups.h"
#include "core/records/doc_header.h"
#include "core/strings.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace {

constexpr const char* kTokenFailure = "Failed to Generate Access Token for Orders: ";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Column(const db::ResultSet& rows, const std::string& column) { return rows.Get(0, column).AsString(); }

// Reads the digits text[at, at + count) into value.
bool Digits(const std::string& text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// The zone of an ISO 8601 date-time from text[at] on, as minutes east of
// UTC; false when the rest is no zone.
bool ZoneOffset(const std::string& text, size_t at, int& minutes) {
  minutes = 0;
  if (at == text.size()) return true;
  const char sign = text[at];
  if (sign == 'Z' || sign == 'z') return at + 1 == text.size();
  if (sign != '+' && sign != '-') return false;
  int hours = 0, mins = 0;
  if (!Digits(text, at + 1, 2, hours)) return false;
  const size_t rest = at + 3;
  const bool ok = rest == text.size() ||
                  (text[rest] == ':' && rest + 3 == text.size() && Digits(text, rest + 1, 2, mins)) ||
                  (rest + 2 == text.size() && Digits(text, rest, 2, mins));
  if (!ok || hours > 23 || mins > 59) return false;
  minutes = (hours * 60 + mins) * (sign == '-' ? -1 : 1);
  return true;
}

struct PlatformSend {
  const char* verb;
  const char* operation;
  const char* failure;
};

constexpr PlatformSend kSends[] = {
    {"PATCH", "UpdateOrders", "Update Order Failed: "},
    {"POST", "CreateOrders", "Create Order Failed: "},
    {"DELETE", "DeleteOrders", "Orders Delete Failed: "},
};

}  // namespace

// What one download has met so far.
struct TOrders::Download {
  std::set<std::string> seen;  // order numbers handled
  int written = 0, confirmed_again = 0, refused = 0;
  std::vector<std::string> failed;    // "<number>" (or "#<position>") per failed order
  std::vector<std::string> failures;  // the same with its reason
  std::string last_sent;              // APIRequest of the last send the platform took
  std::string reply_error;            // why a reply could not be read
  bool has_next = false;              // the page read says another follows
  std::vector<std::string> numbers;   // the order numbers of the page read
  size_t taken = 0;                   // orders of the page that left the pending list
  bool first_sweep = true;            // orders without a number are met in the first sweep only
  std::chrono::steady_clock::time_point deadline;  // the row's time budget ends
  bool out_of_time = false;           // the budget was spent: no further order
};

const std::vector<PublisherCode>& TOrders::Codes() const {
  static const std::vector<PublisherCode> kCodes = {
      {"BEEODG", "UpdateOrders", {kTokenFailure, kSends[0].failure}},
      {"BEEODA", "CreateOrders", {kTokenFailure, kSends[1].failure}},
      {"BEEODU", "UpdateOrders", {kTokenFailure, kSends[0].failure}},
      {"BEEODD", "DeleteOrders", {kTokenFailure, kSends[2].failure}},
      {"BEEODC", "UpdateOrders", {kTokenFailure, kSends[0].failure}},
      {"BEEODM", "UpdateOrders", {kTokenFailure, kSends[0].failure}},
  };
  return kCodes;
}

void TOrders::CloseQueries() {
  for (db::ResultSet* rows : {&zDebtor, &zBilling, &zShipping, &zHeaders, &zLines}) *rows = db::ResultSet();
}

bool TOrders::Serve(const PublisherCode& code, const BeesOperation&) {
  const std::string& txtp = code.txtp;
  if (txtp == "BEEODG") return DownloadOrders();
  if (txtp == "BEEODC") return PatchCompleteOrders();
  if (txtp == "BEEODM") return PatchOrderStatus();
  if (!LoadLocalOrder()) return false;
  if (txtp == "BEEODU") return UploadOrderUpdate();
  if (txtp == "BEEODA") return UploadNewOrder();
  return DeleteBEESOrder();
}

bool TOrders::SendOrders(const Json& array, const std::string& verb) {
  for (const PlatformSend& send : kSends)
    if (Trim(verb) == send.verb)
      return SendToPlatform(*FindBeesOperation(send.operation), array, {kTokenFailure, send.failure}, LocalTrigger);
  return FailRow(LocalTrigger, "[SendOrders] No order operation for the verb " + Quoted(verb));
}

Json TOrders::BillingAddressObj(const std::string& account) {
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", LocalTrigger.CO)
      .Text("Branch", SessionContext.SHDEB)
      .Text("Account", account)
      .Text("BillingAddr", "Y");
  db::ResultSet rows;
  ReadOrFail(
      Database::kStore,
      [&keys](const db::Dialect& d) { return "SELECT * FROM DEBMstAddresses" + d.NoLock() + WhereSql(keys, kPlainAnd); },
      rows,
      {.text = "[BillingAddressObj] - ERROR Reading DEBMstAddresses - ",
       .level = 2,
       .direction = 1,
       .row = &LocalTrigger,
       .raise = true,
       .separator = ""});
  Json address = Json::object();
  if (rows.Empty()) return address;
  try {
    sld_GetCityDetail(Column(rows, "CityCode"));
    for (const char* line : {"1", "2", "3", "4"})
      address[std::string("addressLine") + line] = Trim(Column(rows, std::string("Address") + line));
    address["city"] = LookupResults.Text[4];
    address["state"] = LookupResults.Text[1];
    address["country"] = ModuleParams.Get("SYS", 202);
    address["zipCode"] = LookupResults.Text[3];
    Json geo = Json::object();
    geo["latitude"] = Column(rows, "Latitude");
    geo["longitude"] = Column(rows, "Longitude");
    address["geoCoordinates"] = geo;
  } catch (const std::exception& e) {
    if (db::IsOutage(e)) throw;
    FailRow(LocalTrigger, std::string("[BillingAddressObj] - ERROR Building Billing Address JSON - ") + e.what());
    throw;
  }
  return address;
}

Json TOrders::InvoicingObj(bool download) const {
  Json phones = Json::array();
  for (const char* column : {"CellPhone", "Telephone", "Telephone2"}) {
    const std::string phone = Column(zDebtor, column);
    if (!phone.empty() || (download && std::string(column) != "Telephone2")) phones.push_back(phone);
  }
  Json invoicing = Json::object();
  invoicing["legalName"] = Column(zDebtor, "Name");
  invoicing["displayName"] = Column(zDebtor, "TradeName");
  invoicing["email"] = Json::array({Column(zDebtor, "Email")});
  invoicing["phone"] = phones;
  if (!Column(zDebtor, "VATNumber").empty()) {
    Json tax = Json::object();
    tax["type"] = "VAT";
    tax["value"] = Column(zDebtor, "VATNumber");
    invoicing["taxIds"] = Json::array({tax});
  }
  return invoicing;
}

// ---- download -----------------------------------------------------------------------

bool TOrders::DownloadOrders() {
  TBeesAPI api;
  api.SetBaseURL(ModuleParams.Get("SYS", 199));
  api.SetClientID(ModuleParams.Get("SYS", 200));
  api.SetClientSecret(ModuleParams.Get("SYS", 201));
  api.SetCountry(ModuleParams.Get("SYS", 202));
  if (!api.GenerateToken())
    return FailRow(LocalTrigger, "Failed to Generate Access Token for Orders [GET]: " + api.LastErrorMessage());

  QueryParams query = {
      {"orderBy", "PLACEMENT_DATE"}, {"orderStatus", "PENDING"}, {"orderStatusCondition", "INCLUDE"}, {"sort", "ASC"}};
  const std::string vendor = ModuleParams.Get("SYS", 216);
  if (!vendor.empty()) query.emplace_back("vendorId", vendor);

  // The pages are read in turn while the platform says another follows. The
  // orders confirmed or refused on the way leave the pending list and shift
  // the later pages, so a sweep that took any is followed by a new sweep from
  // the first page; the download ends with a sweep that took none, or after
  // kMaxOrderPages requests.
  Download download;
  const int64_t budget_ms = SecondsSetting("TARVO_BEES_ORDERS_BUDGET", 600000);
  download.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  std::string trace, replies, failure;
  size_t replies_size = 0;
  int64_t page = 0;
  bool sweep_took = false, more = false;
  std::vector<std::string> previous;
  for (int request = 0; request < kMaxOrderPages; ++request) {
    QueryParams params = query;
    const std::string which = page == 0 ? "" : " (page " + IntToStr(page + 1) + ")";
    if (page > 0) params.emplace_back("page", IntToStr(page));
    if (!api.GetOrders(LocalTrigger.APIRequest, &params)) {
      failure = "Failed to Download Orders" + which + ": " + api.LastErrorMessage();
      break;
    }
    if (request == 0) trace = api.TraceId();
    // What APIResponse keeps is bounded; the rest is only counted.
    const std::string piece = (request == 0 ? "" : "\r\n") + api.LastResponse();
    replies_size += piece.size();
    if (replies.size() <= kStoredReplyBytes) replies += piece.substr(0, kStoredReplyBytes + 1 - replies.size());
    // The reply as received is read; only what is stored is scrubbed.
    if (!ParseOrders(api.RawResponse(), download)) {
      failure = "Failed to Read Orders" + which + ": " + download.reply_error;
      break;
    }
    if (download.out_of_time) break;
    sweep_took = sweep_took || download.taken > 0;
    // A page like the one before: the platform does not page; the sweep ends.
    more = download.has_next && download.numbers != previous;
    previous = download.numbers;
    if (more) {
      ++page;
      continue;
    }
    more = sweep_took;
    if (!more) break;
    page = 0;
    sweep_took = false;
    previous.clear();
    download.first_sweep = false;
  }
  if (download.out_of_time)
    LogNote("The order download took longer than " + FloatToStr(static_cast<double>(budget_ms) / 1000) +
                " s: the next download goes on",
            1, 1);
  else if (more && failure.empty())
    LogNote("More pending orders than " + IntToStr(kMaxOrderPages) + " requests read: the next download goes on", 1,
            1);
  if (!download.last_sent.empty()) LocalTrigger.APIRequest = download.last_sent;
  if (!replies.empty()) LocalTrigger.APIResponse = StoredReply(replies, replies_size);

  const size_t handled = download.written + download.confirmed_again + download.refused + download.failed.size();
  if (failure.empty() && download.failed.empty()) {
    LocalTrigger.ReturnMsg = "Trace #Id:" + trace;
    return true;
  }
  std::string text = failure;
  if (handled > 0) {
    std::string orders = IntToStr(download.written) + " Orders written, " +
                         IntToStr(static_cast<int64_t>(download.failed.size())) + " failed";
    if (!download.failed.empty()) {
      std::string numbers, reasons;
      for (size_t i = 0; i < download.failed.size(); ++i) {
        numbers += (i ? ", " : "") + download.failed[i];
        reasons += (i ? "; " : "") + download.failures[i];
      }
      orders += " (" + numbers + "): " + reasons;
    }
    text = text.empty() ? orders : text + "; " + orders;
  }
  return FailRow(LocalTrigger, text);
}

bool TOrders::ParseOrders(const std::string& reply, Download& download) {
  download.has_next = false;
  download.numbers.clear();
  download.taken = 0;
  if (reply == "No content") return true;
  const Json parsed = Json::parse(reply, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    download.reply_error = "the reply is not a JSON object";
    return false;
  }
  const auto list = parsed.find("orders");
  if (list == parsed.end() || !list->is_array()) {
    download.reply_error = "the reply holds no \"orders\" array";
    return false;
  }
  const auto pagination = parsed.find("pagination");
  if (pagination != parsed.end() && pagination->is_object()) {
    orders::TPagination page;
    orders::LoadPagination(page, *pagination);
    download.has_next = page.HasNext();
  }
  size_t position = 0;
  for (const Json& element : *list) {
    ++position;
    if (!element.is_object()) continue;
    // A value that cannot be stored fails its order before anything is read.
    std::string unusable = orders::NulTextProblem(element);
    try {
      LoadOrderFromJSON(element);
    } catch (const orders::ReplyValueError& e) {
      if (unusable.empty()) unusable = e.what();
    }
    if (Pagination().HasNext()) download.has_next = true;
    std::string number = OrderNumber();
    if (!unusable.empty()) {
      const auto raw = element.find("orderNumber");
      number = raw != element.end() && raw->is_string() ? raw->get<std::string>() : "";
    }
    download.numbers.push_back(number);
    if (number.empty() ? !download.first_sweep : !download.seen.insert(number).second) continue;  // met before
    OrderEnd end = OrderEnd::kFailed;
    zCommitted = false;
    try {
      if (unusable.empty())
        end = CreateOrder(element);
      else
        FailRow(LocalTrigger, "[CreateOrder] Unusable order: " + unusable, 2, 0);
    } catch (const std::exception& e) {
      if (db::IsOutage(e)) throw;
      FailRow(LocalTrigger, std::string("[CreateOrder] Order stopped by an error: ") + e.what(), 2, 0);
    }
    // A lost link or lock wait met on the way ends the download; the pass leaves the row open.
    if (db::OutageLatch::Tripped()) throw db::OutageLatch::Error();
    if (zCommitted) ++download.written;
    switch (end) {
      case OrderEnd::kWritten: break;
      case OrderEnd::kConfirmedAgain: ++download.confirmed_again; break;
      case OrderEnd::kRefused: ++download.refused; break;
      case OrderEnd::kFailed: {
        const std::string name = number.empty() ? "#" + IntToStr(static_cast<int64_t>(position)) : Quoted(number);
        const std::string written = zCommitted ? "written as " + Quoted(zDocNo) + ", not confirmed: " : "";
        download.failed.push_back(name);
        download.failures.push_back(name + " - " + written + LocalTrigger.ReturnMsg);
        break;
      }
    }
    if (end != OrderEnd::kFailed) {
      download.last_sent = LocalTrigger.APIRequest;
      ++download.taken;
    }
    if (std::chrono::steady_clock::now() >= download.deadline) {
      download.out_of_time = true;
      break;
    }
  }
  return true;
}

TOrders::OrderEnd TOrders::CreateOrder(const Json& order) {
  static_cast<TOrderWork&>(*this) = TOrderWork();
  CloseQueries();
  zBatch = WorkPart();
  zDemand.clear();
  zReservations.clear();
  zInventoryItems.clear();
  zRawItems.clear();

  if (OrderNumber().empty()) {
    FailRow(LocalTrigger, "Cannot process order with no order number", 2, 0);
    return OrderEnd::kFailed;
  }
  zAccount = Vendor().AccountId();
  bool refused = false;
  if (!GetDebtor(refused)) return refused ? OrderEnd::kRefused : OrderEnd::kFailed;
  bool exists = false;
  if (!VerifySalesOrder(exists)) return OrderEnd::kFailed;
  // The confirmation is composed before the order is stored, so that an
  // order is not written when its confirmation cannot be made.
  Json confirmation;
  if (exists)
    confirmation = ConfirmationPayload();
  else if (!WriteOrder(order, confirmation))
    return OrderEnd::kFailed;
  if (!SendOrders(confirmation, "PATCH")) return OrderEnd::kFailed;
  LogNote("Order " + Quoted(OrderNumber()) + " was successfully created. Local Order Number: " + Quoted(zDocNo) + ".",
          0, 0);
  return exists ? OrderEnd::kConfirmedAgain : OrderEnd::kWritten;
}

bool TOrders::WriteOrder(const Json& order, Json& confirmation) {
  zTxTp = "DEBSOR";
  zTillNo.clear();
  zTransport = Delivery().Fee().Value();
  if (!SplitISODateTime(Audit().CreateAt(), zTranDate, zTranTime))
    return FailRow(LocalTrigger,
                   "[CreateOrder] Unreadable order date: audit.createAt " + Quoted(Audit().CreateAt()) +
                       " is no ISO 8601 date-time",
                   2, 0);
  std::string ignored_date, ignored_time;
  if (!Audit().UpdateAt().empty() && !SplitISODateTime(Audit().UpdateAt(), ignored_date, ignored_time))
    return FailRow(LocalTrigger,
                   "[CreateOrder] Unreadable order date: audit.updateAt " + Quoted(Audit().UpdateAt()) +
                       " is no ISO 8601 date-time",
                   2, 0);

  std::string number = "0", reason;
  try {
    sld_GenerateDocNo(SessionContext.CO, SessionContext.Branch, "DEB", "DEBSOR", number);
  } catch (const LookupError& e) {
    number = "0";
    reason = e.what();
  }
  if (number == "0")
    return FailRow(LocalTrigger,
                   "[CreateOrder] Error generating orderdocument number. Reason: " +
                       (reason.empty() ? SessionContext.LastError : reason),
                   2, 0);
  zDocNo = number;

  const auto items = order.find("items");
  if (items != order.end() && items->is_array())
    for (const Json& item : *items)
      if (item.is_object()) zRawItems.push_back(&item);

  if (!WriteORDDetails()) return false;
  if (zTransport != 0 && !CreateOrderLines()) return false;
  if (!WriteReservations() || !WriteORDHeader()) return false;
  confirmation = ConfirmationPayload();
  if (!RunUnitOfWork(Database::kStore, {zBatch}))
    return FailRow(LocalTrigger,
                   "[CreateOrder] SQL commit error creating sales order. Reason: " + SessionContext.LastError, 2, 0);
  zCommitted = true;
  return true;
}

bool TOrders::GetDebtor(bool& refused) {
  refused = false;
  const std::string nolock = StoreDB().dialect().NoLock();
  const std::string read_error = "[GetDebtor] SQL Errror retreiving Vendor Information. Reason: ";
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", SessionContext.CO).Text("Branch", SessionContext.SHDEB).Text("Account", zAccount);
  if (!ReadStoreRows("SELECT * FROM DEBMaster" + nolock + WhereSql(keys, kPlainAnd), read_error, zDebtor, 0))
    return false;
  if (zDebtor.Empty()) {
    Json order = Json::object();
    order["status"] = "DENIED";
    order["orderNumber"] = OrderNumber();
    Json refusal = Json::object();
    refusal["order"] = order;
    refused = SendOrders(Json::array({refusal}), "PATCH");
    const std::string send_failure = refused ? "" : LocalTrigger.ReturnMsg;
    FailRow(LocalTrigger, "[GetDebtor] Order DENIED. Reason: Account " + Quoted(zAccount) + " does not exist.", 2, 0);
    if (!refused) LocalTrigger.ReturnMsg += " The refusal did not reach the platform: " + send_failure;
    return false;
  }
  const std::string missing = "[GetDebtor] Missing data. Reason: Account " + Quoted(zAccount) + " does not exist.";
  for (auto [flag, rows] : {std::pair{"BillingAddr", &zBilling}, std::pair{"ShippingAddr", &zShipping}}) {
    SqlRow address = keys;
    address.Text(flag, "Y");
    if (!ReadStoreRows("SELECT * FROM DEBMstAddresses" + nolock + WhereSql(address, kPlainAnd), read_error, *rows,
                       0))
      return false;
    if (rows->Empty()) return FailRow(LocalTrigger, missing, 2, 0);
  }
  return true;
}

bool TOrders::VerifySalesOrder(bool& exists) {
  exists = false;
  // The platform's order number names the order within its account. An
  // order this store sent the platform (BEEODA) is known there by our own
  // number, as orderNumber and as the vendor's number. The database may
  // compare texts without regard to case, so the match is made exactly here.
  const std::string number = OrderNumber();
  const bool ours = !SessionContext.SuiteCode.empty() && Vendor().OrderNumber() == number;
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", SessionContext.CO)
      .Text("Branch", SessionContext.SHDEB)
      .Text("TxTp", "DEBSOR")
      .Text("Account", zAccount);
  std::string sql = "SELECT [DocNo], [DocOrigin], [DocOriginRef] FROM ORDHeader" + StoreDB().dialect().NoLock() +
                    WhereSql(keys, kPlainAnd) + " AND ([DocOriginRef] = " + QuotedStr(number);
  if (ours) sql += " OR [DocNo] = " + QuotedStr(number);
  sql += ")";
  db::ResultSet rows;
  if (!ReadStoreRows(sql, "[VerifySalesOrder] SQL Error Reading ORDHeader: ", rows, 0)) return false;
  for (size_t i = 0; i < rows.RowCount() && !exists; ++i) {
    const std::string doc_no = rows.Get(i, "DocNo").AsString();
    exists = rows.Get(i, "DocOriginRef").AsString() == number ||
             (ours && doc_no == number && rows.Get(i, "DocOrigin").AsString() == SessionContext.SuiteCode);
    if (exists) zDocNo = doc_no;
  }
  return true;
}

bool TOrders::WriteORDHeader() {
  zDeliveryMethod = Delivery().Type_();
  auto date_of = [](const std::string& text) {
    std::string date = LeftStr(text, 10);
    for (char& c : date)
      if (c == '-') c = '/';
    return date;
  };
  zDeliveryDate = date_of(Delivery().Date());
  if (zDeliveryMethod == "PICKUP")
    for (const orders::TDistributionCenter& centre : Delivery().DistributionCenters())
      zDeliveryDate = date_of(centre.MinDate());
  zCash = zCheques = zCreditCards = zWallets = zTransfers = zVouchers = zPaid = 0;
  zOrderStatus = "0";
  zTotalExcl = OrderSummary().Subtotal();
  zTotalIncl = OrderSummary().Total();
  zFinalTotal = zTotalIncl;
  zTotalVAT = 0;
  for (const orders::TTax& tax : OrderSummary().Taxes()) zTotalVAT += tax.Value();
  if (zDVATRate != 0) {
    zTotalTaxable = zTotalExcl;
    zTotalExempt = 0;
  } else {
    zTotalExempt = zTotalIncl;
    zTotalTaxable = 0;
  }

  auto r2 = [](double value) { return RoundDecimals(2, value); };
  TDocHeader h(StoreDB());
  h.Prepare();
  h.DocTable = "ORD";
  h.CO = SessionContext.CO;
  h.Branch = SessionContext.SHDEB;
  h.TxTp = zTxTp;
  h.TillNo = zTillNo;
  h.DocNo = zDocNo;
  h.Account = zAccount;
  h.TranDate = zTranDate;
  h.TranTime = zTranTime;
  h.Name = Utf8Left(Column(zDebtor, "Name"), 50);
  h.Address1 = Utf8Left(Column(zBilling, "Address1"), 40);
  h.Address2 = Utf8Left(Column(zBilling, "Address2"), 40);
  h.Address3 = Utf8Left(Column(zBilling, "Address3"), 40);
  h.Address4 = Utf8Left(Column(zBilling, "Address4"), 40);
  h.Contact = Column(zDebtor, "Contact");
  h.Fax = Column(zDebtor, "Fax");
  h.VATNumber = Column(zDebtor, "VATNumber");
  h.SalesRep = Column(zDebtor, "SalesRep");
  h.VATIndicator = Column(zDebtor, "VATIndicator");
  h.Telephone = Column(zBilling, "Telephone");
  h.CellPhone = Column(zBilling, "CellPhone");
  h.Reference = OrderNumber();
  h.BaseType.clear();
  h.BaseRef.clear();
  h.DocDiscount = r2(zTotalDiscount);
  h.TotalVAT = r2(zTotalVAT);
  h.TotalExcl = r2(zTotalExcl);
  h.TotalIncl = r2(zTotalIncl);
  h.TotalTaxable = r2(zTotalTaxable);
  h.TotalExempt = r2(zTotalExempt);
  h.TotalCostExcl = r2(zTotalCostExcl);
  h.TotalCostIncl = r2(zTotalCostIncl);
  h.Profit = r2(zProfit);
  h.AP = sld_GetPeriod(zTranDate);
  h.WH = ModuleParams.Get("BRANCH", 1);
  h.Details = FloatToStr(PurchaseId());
  h.Notes = OrderGenericInfo().Note();
  h.PurchaseOrder = OrderGenericInfo().PONumber();
  h.Status = zOrderStatus;
  h.DeliveryMethod = zDeliveryMethod;
  h.DeliveryDate = zDeliveryDate;
  h.Cash = h.Cheques = h.CreditCards = h.Vouchers = h.Transfers = h.Wallets = h.Paid = 0;
  if (!Audit().UpdateAt().empty()) SplitISODateTime(Audit().UpdateAt(), h.DTODate, h.DTOTime);
  h.DTOUser = SessionContext.UserCode;
  h.DTOMacID = SessionContext.ComputerName;
  h.CashUpNumber = 0;
  h.TermDays = zDebtor.Get(0, "MonthEnd").AsInteger();
  h.DeliveryAddress1 = Utf8Left(Column(zShipping, "Address1"), 40);
  h.DeliveryAddress2 = Utf8Left(Column(zShipping, "Address2"), 40);
  h.DeliveryAddress3 = Utf8Left(Column(zShipping, "Address3"), 40);
  h.DeliveryAddress4 = Utf8Left(Column(zShipping, "Address4"), 40);
  h.SAPDocNo = Column(zDebtor, "Area");
  h.Weight = zTotalWeight;
  h.Cases = zCases;
  h.Pallets = zPallets;
  h.Dimensions = zDimensions;
  h.DrCr = "D";
  h.DetailLines = zDetaillines;
  h.TotalDiscount = h.ManDiscount = OrderSummary().Discount();
  h.FinalTotal = r2(zFinalTotal);
  h.ManTotal = r2(zTotalIncl);
  h.ManProfit = r2(zProfit);
  h.ManVAT = r2(zTotalVAT);
  h.Version = SessionContext.ProgramVersion;
  h.ScanUser = Channel();
  h.ScanDate = zTranDate;
  h.ScanTime = zTranTime;
  h.SourceBranch = LocalTrigger.Branch;
  h.DispatchBranch = SessionContext.Branch;
  h.OnlineAccount = BeesAccountId();
  h.LicenseNo.clear();
  h.LicenseExpDate.clear();
  h.CashierID.clear();
  h.Transport = zTransport;
  h.DocOrigin = Channel();
  h.DocOriginRef = OrderNumber();
  const std::string result = h.GenerateSQL();
  if (result != "0")
    return FailRow(LocalTrigger,
                   "Failed to create order! Error writing order header information.\rError Details: " + result);
  zBatch.Add(h.ReturnSQL());

  if (!BeesAccountId().empty()) {
    SqlRow set(SqlRow::kBracketed), keys(SqlRow::kBracketed);
    set.Text("BEESAccountId", BeesAccountId());
    keys.Text("CO", SessionContext.CO).Text("Branch", SessionContext.SHDEB).Text("Account", zAccount);
    std::string update;
    AppendUpdate(update, "DEBMaster", set, WhereSql(keys, kPlainAnd));
    zBatch.Add(update);
  }
  return true;
}

Json TOrders::ConfirmationPayload() {
  Json payment = Json::object();
  payment["paymentMethod"] = zPaymentMethod;
  if (Payment().PaymentTerm() == 0) payment["paymentTerm"] = Column(zDebtor, "TermFromValue");
  payment["billingAddress"] = BillingAddressObj(zAccount);

  Json vendor = Json::object();
  vendor["accountId"] = zAccount;
  vendor["orderNumber"] = zDocNo;

  Json order = Json::object();
  order["status"] = "PLACED";
  order["orderNumber"] = OrderNumber();
  order["payment"] = payment;
  order["vendor"] = vendor;
  order["invoicing"] = InvoicingObj(true);
  Json element = Json::object();
  element["order"] = order;
  return Json::array({element});
}

// ---- identifiers and dates ---------------------------------------------------------

bool TOrders::SplitISODateTime(std::string_view iso, std::string& date, std::string& time) {
  const std::string t = Trim(iso);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !Digits(t, 5, 2, month) || t[7] != '-' ||
      !Digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't') || !Digits(t, 11, 2, hour) || t[13] != ':' ||
      !Digits(t, 14, 2, minute) || t[16] != ':' || !Digits(t, 17, 2, second))
    return false;
  size_t at = 19;
  if (at < t.size() && (t[at] == '.' || t[at] == ',')) {
    const size_t start = ++at;
    while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) ++at;
    if (at == start) return false;
  }
  int offset = 0;
  if (!ZoneOffset(t, at, offset) || hour > 23 || minute > 59 || second > 59) return false;
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  if (!ymd.ok()) return false;
  const sys_seconds utc = sys_days{ymd} + hours{hour} + minutes{minute - offset} + seconds{second};
  const sys_days utc_day = floor<days>(utc);
  const year_month_day d{utc_day};
  const hh_mm_ss<seconds> clock{utc - utc_day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d/%02u/%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  date = text;
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  time = text;
  return true;
}

std::string TOrders::NewGuid() { return NewTraceGuid(); }

std::string TOrders::NewLineKey() {
  const std::string digits = UpperCase(NewTraceGuid());
  return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" + digits.substr(16, 4) +
         "-" + digits.substr(20);
}

}  // namespace tarvo::bees
