#include "bees/orders.h"

#include <chrono>
#include <exception>

#include "bees/order_reply.h"
#include "bees/transport.h"
#include "core/data_modules.h"
#include "core/frontend.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/lookups.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace {

constexpr const char* kTokenFailure = "Failed to Generate Access Token for Orders: ";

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

// The debtor of the vendor account; false fails the order. An unknown
// account is refused ("DENIED" sent): refused tells whether the platform
// took the refusal.
bool ReadDebtor(const orders::TOrderModel& order, const std::string& account, TTriggerRecord& row, OrderDebtor& debtor,
                bool& refused) {
  refused = false;
  const std::string read_error = "[GetDebtor] SQL Errror retreiving Vendor Information. Reason: ";
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", SessionContext.CO).Text("Branch", DebtorBranch()).Text("Account", account);
  if (!ReadStoreRows(Select().From("DEBMaster").Where(keys, kPlainAnd), read_error, debtor.master, row, 0))
    return false;
  if (debtor.master.Empty()) {
    Json denied = Json::object();
    denied["status"] = "DENIED";
    denied["orderNumber"] = order.OrderNumber();
    Json refusal = Json::object();
    refusal["order"] = denied;
    refused = SendOrders(Json::array({refusal}), "PATCH", row);
    const std::string send_failure = refused ? "" : row.ReturnMsg;
    FailRow(row, "[GetDebtor] Order DENIED. Reason: Account " + Quoted(account) + " does not exist.", 2, 0);
    if (!refused) row.ReturnMsg += " The refusal did not reach the platform: " + send_failure;
    return false;
  }
  const std::string missing = "[GetDebtor] Missing data. Reason: Account " + Quoted(account) + " does not exist.";
  for (auto [flag, rows] : {std::pair{"BillingAddr", &debtor.billing}, std::pair{"ShippingAddr", &debtor.shipping}}) {
    SqlRow address = keys;
    address.Text(flag, "Y");
    if (!ReadStoreRows(Select().From("DEBMstAddresses").Where(address, kPlainAnd), read_error, *rows, row, 0))
      return false;
    if (rows->Empty()) return FailRow(row, missing, 2, 0);
  }
  return true;
}

// Whether the order was written before; doc_no is then the local number.
bool FindWrittenOrder(const orders::TOrderModel& order, const std::string& account, TTriggerRecord& row, bool& exists,
                      std::string& doc_no) {
  exists = false;
  // The platform's order number names the order within its account. An
  // order this store sent the platform (BEEODA) is known there by our own
  // number, as orderNumber and as the vendor's number. The database may
  // compare texts without regard to case, so the match is made exactly here.
  const std::string& number = order.OrderNumber();
  const bool ours = !SessionContext.SuiteCode.empty() && order.Vendor().OrderNumber() == number;
  SqlRow keys(SqlRow::kBracketed);
  // Stores sharing a debtor branch file their orders under it, each by its own SourceBranch and numbers.
  keys.Text("CO", SessionContext.CO)
      .Text("Branch", DebtorBranch())
      .Text("SourceBranch", row.Branch)
      .Text("TxTp", "DEBSOR")
      .Text("Account", account);
  SqlRow own_number = SqlRow::Bracketed();
  if (ours) own_number.Text("DocNo", number);
  const Select read = Select("[DocNo], [DocOrigin], [DocOriginRef]")
                          .From("ORDHeader")
                          .Where(keys, kPlainAnd)
                          .And(Condition::AnyOf({SqlRow::Bracketed().Text("DocOriginRef", number), own_number}));
  db::ResultSet rows;
  if (!ReadStoreRows(read, "[VerifySalesOrder] SQL Error Reading ORDHeader: ", rows, row, 0)) return false;
  for (size_t i = 0; i < rows.RowCount() && !exists; ++i) {
    const std::string found = TextOf(rows, i, "DocNo");
    exists = TextOf(rows, i, "DocOriginRef") == number ||
             (ours && found == number && TextOf(rows, i, "DocOrigin") == SessionContext.SuiteCode);
    if (exists) doc_no = found;
  }
  return true;
}

// The text of object's member key, or "" when it holds none.
std::string TextMember(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The kept replies of several pages, joined by CR LF, as APIResponse keeps
// them: the head and, when anything was cut, the size of all of them.
std::string JoinedReplies(const std::string& joined, size_t full_size, bool any_cut) {
  KeptText kept = KeepText(joined, {}, kStoredReplyBytes, true);
  if (kept.cut || any_cut) kept.text += CutMarker("reply", full_size, kept.read);
  return std::move(kept.text);
}

// The "PLACED" confirmation of the order written as doc_no.
Json ConfirmationPayload(const orders::TOrderModel& order, const std::string& account, const std::string& doc_no,
                         const OrderDebtor& debtor, TTriggerRecord& row) {
  Json payment = Json::object();
  payment["paymentMethod"] = "";
  if (order.Payment().PaymentTerm() == 0) payment["paymentTerm"] = TextOf(debtor.master, 0, "TermFromValue");
  payment["billingAddress"] = BillingAddressObj(account, row);

  Json vendor = Json::object();
  vendor["accountId"] = account;
  vendor["orderNumber"] = doc_no;

  Json confirmed = Json::object();
  confirmed["status"] = "PLACED";
  confirmed["orderNumber"] = order.OrderNumber();
  confirmed["payment"] = payment;
  confirmed["vendor"] = vendor;
  confirmed["invoicing"] = InvoicingObj(debtor.master, true);
  Json element = Json::object();
  element["order"] = confirmed;
  return Json::array({element});
}

}  // namespace

// ---- shared steps -------------------------------------------------------------------

bool SendOrders(const Json& array, const std::string& verb, TTriggerRecord& row) {
  for (const PlatformSend& send : kSends)
    if (Trim(verb) == send.verb)
      return SendToPlatform(*FindBeesOperation(send.operation), array, {kTokenFailure, send.failure}, row);
  return FailRow(row, "[SendOrders] No order operation for the verb " + Quoted(verb));
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

Json BillingAddressObj(const std::string& account, TTriggerRecord& row) {
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", row.CO).Text("Branch", DebtorBranch()).Text("Account", account).Text("BillingAddr", "Y");
  db::ResultSet rows;
  ReadOrFail(Database::kStore, Select().From("DEBMstAddresses").Where(keys, kPlainAnd), rows,
             {.text = "[BillingAddressObj] - ERROR Reading DEBMstAddresses - ",
              .level = 2,
              .direction = 1,
              .row = &row,
              .raise = true,
              .separator = ""});
  Json address = Json::object();
  if (rows.Empty()) return address;
  RunOrReport(
      [&] {
        sld_GetCityDetail(TextOf(rows, 0, "CityCode"));
        for (const char* line : {"1", "2", "3", "4"})
          address[std::string("addressLine") + line] = Trim(TextOf(rows, 0, std::string("Address") + line));
        address["city"] = LookupResults.Text[4];
        address["state"] = LookupResults.Text[1];
        address["country"] = ModuleParams.Get("SYS", 202);
        address["zipCode"] = LookupResults.Text[3];
        Json geo = Json::object();
        geo["latitude"] = TextOf(rows, 0, "Latitude");
        geo["longitude"] = TextOf(rows, 0, "Longitude");
        address["geoCoordinates"] = geo;
      },
      [&](const std::exception& e) {
        FailRow(row, std::string("[BillingAddressObj] - ERROR Building Billing Address JSON - ") + e.what());
        throw;  // raised on, as the contract says
      });
  return address;
}

Json InvoicingObj(const db::ResultSet& debtor, bool download) {
  Json phones = Json::array();
  for (const char* column : {"CellPhone", "Telephone", "Telephone2"}) {
    const std::string phone = TextOf(debtor, 0, column);
    if (!phone.empty() || (download && std::string(column) != "Telephone2")) phones.push_back(phone);
  }
  Json invoicing = Json::object();
  invoicing["legalName"] = TextOf(debtor, 0, "Name");
  invoicing["displayName"] = TextOf(debtor, 0, "TradeName");
  invoicing["email"] = Json::array({TextOf(debtor, 0, "Email")});
  invoicing["phone"] = phones;
  if (!TextOf(debtor, 0, "VATNumber").empty()) {
    Json tax = Json::object();
    tax["type"] = "VAT";
    tax["value"] = TextOf(debtor, 0, "VATNumber");
    invoicing["taxIds"] = Json::array({tax});
  }
  return invoicing;
}

// ---- the registered publisher -------------------------------------------------------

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

bool TOrders::Serve(const PublisherCode& code, const BeesOperation&) {
  if (code.txtp == "BEEODG") return TOrderDownload(Row()).Run();
  return TOrderStatusExchange(Row()).Run(code.txtp);
}

// ---- download -----------------------------------------------------------------------

bool TOrderDownload::Run() {
  TBeesAPI api;
  api.SetBaseURL(ModuleParams.Get("SYS", 199));
  api.SetClientID(ModuleParams.Get("SYS", 200));
  api.SetClientSecret(ModuleParams.Get("SYS", 201));
  api.SetCountry(ModuleParams.Get("SYS", 202));
  if (!api.GenerateToken())
    return FailRow(row_, "Failed to Generate Access Token for Orders [GET]: " + api.LastErrorMessage());

  QueryParams query = {
      {"orderBy", "PLACEMENT_DATE"}, {"orderStatus", "PENDING"}, {"orderStatusCondition", "INCLUDE"}, {"sort", "ASC"}};
  const std::string vendor = ModuleParams.Get("SYS", 216);
  if (!vendor.empty()) query.emplace_back("vendorId", vendor);

  // The pages are read in turn while the platform says another follows. The
  // orders confirmed or refused on the way leave the pending list and shift
  // the later pages, so a sweep that took any is followed by a new sweep from
  // the first page; the download ends with a sweep that took none, or after
  // kMaxOrderPages requests.
  const int64_t budget_ms = SecondsSetting("TARVO_BEES_ORDERS_BUDGET", 600000);
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  std::string trace, replies, failure;
  size_t replies_size = 0, pages = 0;
  bool replies_cut = false;
  int64_t page = 0;
  bool sweep_took = false, more = false;
  PageDigest previous;
  for (int request = 0; request < kMaxOrderPages; ++request) {
    QueryParams params = query;
    const std::string which = page == 0 ? "" : " (page " + IntToStr(page + 1) + ")";
    if (page > 0) params.emplace_back("page", IntToStr(page));
    if (!api.GetOrders(row_.APIRequest, &params)) {
      failure = "Failed to Download Orders" + which + ": " + api.LastErrorMessage();
      break;
    }
    if (request == 0) trace = api.TraceId();
    // What APIResponse keeps is bounded; the rest is only counted.
    ++pages;
    replies_size += (request == 0 ? 0 : 2) + api.RawResponse().size();
    replies_cut = replies_cut || api.LastResponse().size() > kStoredReplyBytes;
    if (replies.size() <= kStoredReplyBytes) replies += (request == 0 ? "" : "\r\n") + api.LastResponse();
    // The reply as received is read; only what is stored is scrubbed.
    if (!ReadPage(api.RawResponse())) {
      failure = "Failed to Read Orders" + which + ": " + reply_error_;
      break;
    }
    if (out_of_time_) break;
    sweep_took = sweep_took || taken_ > 0;
    // A page like the one before: the platform does not page; the sweep ends.
    more = has_next_ && !(page_ == previous);
    previous = page_;
    if (more) {
      ++page;
      continue;
    }
    more = sweep_took;
    if (!more) break;
    page = 0;
    sweep_took = false;
    previous = {};
    first_sweep_ = false;
  }
  if (out_of_time_)
    LogNote("The order download took longer than " + FloatToStr(static_cast<double>(budget_ms) / 1000) +
                " s: the next download goes on",
            1, 1);
  else if (more && failure.empty())
    LogNote("More pending orders than " + IntToStr(kMaxOrderPages) + " requests read: the next download goes on", 1, 1);
  if (!last_sent_.empty()) row_.APIRequest = last_sent_;
  if (!replies.empty()) row_.APIResponse = pages == 1 ? replies : JoinedReplies(replies, replies_size, replies_cut);

  if (failure.empty() && failed_count_ == 0) {
    row_.ReturnMsg = "Trace #Id:" + trace;
    return true;
  }
  std::string text = failure;
  if (handled_ > 0) {
    std::string orders = IntToStr(written_) + " Orders written, " + IntToStr(failed_count_) + " failed";
    if (failed_count_ > 0) {
      std::string numbers, reasons;
      for (size_t i = 0; i < failed_.size(); ++i) {
        numbers += (i ? ", " : "") + failed_[i];
        reasons += (i ? "; " : "") + failures_[i];
      }
      if (failed_count_ > static_cast<int64_t>(failed_.size()))
        numbers += " and " + IntToStr(failed_count_ - static_cast<int64_t>(failed_.size())) + " more";
      orders += " (" + numbers + "): " + reasons;
    }
    text = text.empty() ? orders : text + "; " + orders;
  }
  return FailRow(row_, text);
}

bool TOrderDownload::GoOn() {
  const auto now = std::chrono::steady_clock::now();
  // The window's events run while a long reply is read, as during a request.
  if (now >= next_events_) {
    UI().ProcessEvents();
    next_events_ = now + std::chrono::milliseconds(100);
  }
  if (ServiceContext.Stopping) {
    // Nobody's fault: the row stays open.
    db::OutageLatch::Note(db::DbError("order download given up: the service is stopping", db::DbErrorKind::kTransient));
    return false;
  }
  // Each row handles one order at least, so that a long reply still moves on.
  if (handled_ > 0 && now >= deadline_) {
    out_of_time_ = true;
    return false;
  }
  return true;
}

bool TOrderDownload::ReadPage(const std::string& reply) {
  has_next_ = false;
  page_ = {};
  taken_ = 0;
  if (reply == "No content") return true;
  const auto go_on = [this] { return GoOn(); };
  orders::OrderReply shape;
  reply_error_.clear();
  const bool readable = orders::CheckOrderReply(reply, shape, reply_error_, go_on);
  RaiseOutageMet();
  if (!readable) return reply_error_.empty();
  if (shape.pagination.is_object()) {
    orders::TPagination page;
    orders::LoadPagination(page, shape.pagination);
    has_next_ = page.HasNext();
  }
  orders::EachOrderElement(
      reply, shape,
      [this](size_t position, Json& element, const std::string& too_large) {
        HandleElement(position, element, too_large);
        return !out_of_time_;
      },
      go_on);
  RaiseOutageMet();
  return true;
}

void TOrderDownload::HandleElement(size_t position, const Json& element, const std::string& too_large) {
  // A value that cannot be stored fails its order before anything is read.
  std::string unusable = too_large.empty() ? orders::NulTextProblem(element) : "the order " + too_large;
  orders::TOrderModel order;
  if (too_large.empty()) {
    try {
      order.LoadOrderFromJSON(element);
    } catch (const orders::ReplyValueError& e) {
      if (unusable.empty()) unusable = e.what();
    }
  }
  if (order.Pagination().HasNext()) has_next_ = true;
  std::string number = order.OrderNumber(), account = order.Vendor().AccountId();
  if (!unusable.empty()) {
    number = TextMember(element, "orderNumber");
    const auto vendor = element.find("vendor");
    account = vendor != element.end() ? TextMember(*vendor, "accountId") : "";
  }
  page_.Add(number);
  // An order is named by its number within its account.
  if (number.empty() ? !first_sweep_ : !seen_.insert({account, number}).second) return;  // met before
  ++handled_;
  Outcome outcome;
  RunOrReport(
      [&] {
        if (unusable.empty())
          HandleOrder(order, element, outcome);
        else
          FailRow(row_, "[CreateOrder] Unusable order: " + unusable, 2, 0);
      },
      [&](const std::exception& e) {
        FailRow(row_, std::string("[CreateOrder] Order stopped by an error: ") + e.what(), 2, 0);
      });
  // A lost link or lock wait met on the way ends the download; the pass leaves the row open.
  RaiseOutageMet();
  if (outcome.committed) ++written_;
  switch (outcome.end) {
    case OrderEnd::kWritten:
      break;
    case OrderEnd::kConfirmedAgain:
      ++confirmed_again_;
      break;
    case OrderEnd::kRefused:
      ++refused_;
      break;
    case OrderEnd::kFailed: {
      const std::string name = number.empty() ? "#" + IntToStr(static_cast<int64_t>(position)) : Quoted(number);
      ++failed_count_;
      // The row names the first failures; the log has every one.
      if (failed_.size() >= kNamedFailures) break;
      const std::string written = outcome.committed ? "written as " + Quoted(outcome.doc_no) + ", not confirmed: " : "";
      failed_.push_back(name);
      failures_.push_back(name + " - ");
      failures_.back() += written;
      failures_.back() += row_.ReturnMsg;
      break;
    }
  }
  if (outcome.end != OrderEnd::kFailed) {
    last_sent_ = row_.APIRequest;
    ++taken_;
  }
  if (std::chrono::steady_clock::now() >= deadline_) out_of_time_ = true;
}

void TOrderDownload::HandleOrder(const orders::TOrderModel& order, const Json& raw, Outcome& outcome) {
  if (order.OrderNumber().empty()) {
    FailRow(row_, "Cannot process order with no order number", 2, 0);
    return;
  }
  const std::string account = order.Vendor().AccountId();
  OrderDebtor debtor;
  bool refused = false;
  if (!ReadDebtor(order, account, row_, debtor, refused)) {
    if (refused) outcome.end = OrderEnd::kRefused;
    return;
  }
  bool exists = false;
  if (!FindWrittenOrder(order, account, row_, exists, outcome.doc_no)) return;
  // The confirmation is composed before the order is stored, so that an
  // order is not written when its confirmation cannot be made.
  Json confirmation;
  if (exists) {
    confirmation = ConfirmationPayload(order, account, outcome.doc_no, debtor, row_);
  } else {
    TOrderWriter writer({order, raw, account, debtor}, row_);
    if (!writer.Compose(outcome.doc_no)) return;
    confirmation = ConfirmationPayload(order, account, outcome.doc_no, debtor, row_);
    if (!writer.Commit()) return;
    outcome.committed = true;
  }
  if (!SendOrders(confirmation, "PATCH", row_)) return;
  LogNote("Order " + Quoted(order.OrderNumber()) +
              " was successfully created. Local Order Number: " + Quoted(outcome.doc_no) + ".",
          0, 0);
  outcome.end = exists ? OrderEnd::kConfirmedAgain : OrderEnd::kWritten;
}

}  // namespace tarvo::bees
