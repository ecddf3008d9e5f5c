// A platform that misbehaves, through the store pass and the real HTTPS test
// platform: hostile values in an order, replies too large, transport failures
// of the token request (each with the text the row ends with), a reply that
// ends in a NUL byte, and Stop during a request that stalls.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bees/order_reply.h"
#include "tests/bees/orders_fixture.h"
#include "tests/support/silent_listener.h"

namespace tarvo::bees {
namespace {

using test::ItemJson;
using test::OrderJson;
using test::PlatformReply;
using test::PlatformServer;
using test::PlatformTls;
using test::StoredTrigger;

using test::SilentListener;

class HostileTest : public test::OrdersTest {
 public:
  // Points SYS 199 at another address for the rest of the test.
  void UseBase(const std::string& url) { ModuleParams.Set("SYS", 199, url); }
  test::PlatformEnv& Env() { return env; }
  PlatformServer& Server() { return server; }
  std::unique_ptr<PlatformServer> other_server;
  std::unique_ptr<SilentListener> silent;
};

constexpr const char* kToken =
    "Failed to Generate Access Token for Orders [GET]: HTTP Error generating bearer token: -1 - ";

struct HostileCase {
  const char* name;
  std::function<void(HostileTest&, Json& order)> arrange;
  const char* status;
  std::string start;     // the row's ReturnMsg starts so
  std::string contains;  // ... and holds this further on ("" for none)
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string FailedOrder(const std::string& label, const std::string& text) {
  return "0 Orders written, 1 failed (" + label + "): " + label + " - " + text;
}

const HostileCase kHostileCases[] = {
    {"NulInTheOrderNumber", [](HostileTest&, Json& o) { o["orderNumber"] = std::string("B-\0-1", 5); }, "2",
     FailedOrder("\"B-\\x00-1\"", "[CreateOrder] Unusable order: member orderNumber holds a NUL character"), ""},
    {"NulInAFreeText", [](HostileTest&, Json& o) { o["orderGenericInfo"]["note"] = std::string("Back\0door", 9); }, "2",
     FailedOrder("\"B-1\"", "[CreateOrder] Unusable order: member orderGenericInfo.note holds a NUL character"), ""},
    {"NulInAMemberName", [](HostileTest&, Json& o) { o["items"][0][std::string("x\0y", 3)] = 1; }, "2",
     FailedOrder("\"B-1\"", "[CreateOrder] Unusable order: member name items[0].x\\x00y holds a NUL character"), ""},
    {"ControlCharactersInAFreeText", [](HostileTest&, Json& o) { o["orderGenericInfo"]["note"] = "Back\x01\x1b door"; },
     "9", "Processed Successfully. Trace #Id:orders-get-v3-", ""},
    {"QuantityOf1e300", [](HostileTest&, Json& o) { o["items"][0]["quantity"] = 1e300; }, "2",
     FailedOrder("\"B-1\"", "[CreateOrder] Unusable order: member quantity holds 1e+300, which is out of range"), ""},
    {"WholeNumberOf1e20", [](HostileTest&, Json& o) { o["payment"]["paymentTerm"] = 1e20; }, "2",
     FailedOrder("\"B-1\"", "[CreateOrder] Unusable order: member paymentTerm holds 1e+20, which is out of range"), ""},
    {"WholeNumberWithAFraction", [](HostileTest&, Json& o) { o["payment"]["paymentTerm"] = 2.5; }, "2",
     FailedOrder("\"B-1\"", "[CreateOrder] Unusable order: member paymentTerm holds 2.5, which is no whole number"),
     ""},
    {"WholeNumberPastAWholeNumbersRange", [](HostileTest&, Json& o) { o["payment"]["paymentTerm"] = 2147483648.0; },
     "2",
     FailedOrder("\"B-1\"",
                 "[CreateOrder] Unusable order: member paymentTerm holds 2147483648.0, which is out of range"),
     ""},
    {"WholeNumberBelowAWholeNumbersRange", [](HostileTest&, Json& o) { o["payment"]["paymentTerm"] = -2147483649.0; },
     "2",
     FailedOrder("\"B-1\"",
                 "[CreateOrder] Unusable order: member paymentTerm holds -2147483649.0, which is out of range"),
     ""},
    {"QuantityOfTheWrongType", [](HostileTest&, Json& o) { o["items"][0]["quantity"] = true; }, "2",
     FailedOrder("\"B-1\"", "[WriteORDDetails] Quantity of SKU \"S1\" is not a number: true"), ""},
    {"ReplyOverTheLimit",
     [](HostileTest& t, Json&) {
       t.Env().Set("TARVO_BEES_MAX_REPLY_MB", "0.05");
       t.Server().Set("GET", PlatformServer::kOrdersPath,
                      {200, "{\"orders\":[],\"padding\":\"" + std::string(100000, 'x') + "\"}"});
     },
     "2", "Failed to Download Orders: Error: reply larger than 0.05 MB", ""},
    {"UnknownAuthority", [](HostileTest& t, Json&) { t.Env().Set("TARVO_BEES_CA_BUNDLE", std::nullopt); }, "2",
     std::string(kToken) + "SSL certificate problem: ", ""},
    {"WrongHostName",
     [](HostileTest& t, Json&) {
       t.other_server = std::make_unique<PlatformServer>(PlatformTls::kWrongHost);
       t.UseBase(t.other_server->BaseURL());
     },
     "2", kToken, "127.0.0.1"},
    {"StalledHandshake",
     [](HostileTest& t, Json&) {
       t.Env().Set("TARVO_BEES_CONNECT_TIMEOUT", "0.5");
       t.silent = std::make_unique<SilentListener>();
       t.UseBase("https://127.0.0.1:" + std::to_string(t.silent->Port()));
     },
     "2", kToken, "time"},
    {"PlainHttpAddress",
     [](HostileTest& t, Json&) { t.UseBase("http://127.0.0.1:" + std::to_string(t.Server().Port())); }, "2", kToken,
     "HTTPS only"},
};

class HostileReplyTest : public HostileTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileReplyTest, EndsTheRowWithItsText) {
  const HostileCase& c = GetParam();
  Json order = OrderJson("B-1", {ItemJson("S1", 2, 20, 23)});
  c.arrange(*this, order);
  server.SetPendingOrders({order});
  StoredTrigger t = Download();
  EXPECT_EQ(t.Status, c.status) << t.ReturnMsg;
  EXPECT_EQ(t.ReturnMsg.substr(0, c.start.size()), c.start) << t.ReturnMsg;
  if (!c.contains.empty()) {
    EXPECT_NE(t.ReturnMsg.find(c.contains, c.start.size()), std::string::npos) << t.ReturnMsg;
  }
  for (char ch : t.ReturnMsg + t.APIRequest + t.APIResponse) EXPECT_NE(ch, '\0');
  if (std::string(c.status) == "9") {
    // Storable control characters are kept as the platform sent them.
    EXPECT_EQ(Rows("SELECT Notes FROM ORDHeader"), "Back\x01\x1b door");
    EXPECT_EQ(Confirmations(), std::vector<std::string>{"PLACED B-1 1"});
  } else {
    EXPECT_EQ(Count("ORDHeader"), 0);
    EXPECT_TRUE(Confirmations().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, HostileReplyTest, ::testing::ValuesIn(kHostileCases), test::CaseName());

// A whole number written with a point is taken up to the limits of a whole
// number field.
TEST_F(HostileTest, AWholeNumberWrittenWithAPointIsTaken) {
  for (const double term : {30.0, 2147483647.0, -2147483648.0}) {
    SCOPED_TRACE(term);
    Store("DELETE FROM ORDHeader; DELETE FROM ORDDetails");
    Json order = OrderJson("B-1", {ItemJson("S1", 2, 20, 23)});
    order["payment"]["paymentTerm"] = term;
    server.SetPendingOrders({order});
    const StoredTrigger t = Download();
    EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
    EXPECT_EQ(Count("ORDHeader"), 1);
  }
}

// A client secret that also stands inside the reply's values changes nothing
// that is read; only what is stored is scrubbed.
TEST_F(HostileTest, ASecretInsideTheReplyIsReadAsSent) {
  ModuleParams.Set("SYS", 201, "AC1");
  server.SetPendingOrders({OrderJson("B-1", {ItemJson("S1", 1, 10, 11.5)})});
  StoredTrigger t = Download();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Confirmations(), std::vector<std::string>{"PLACED B-1 1"});
  EXPECT_EQ(t.APIResponse.find("AC1"), std::string::npos);
  EXPECT_NE(t.APIResponse.find("***"), std::string::npos);

  ModuleParams.Set("SYS", 201, "2026");
  server.SetPendingOrders({OrderJson("B-2", {ItemJson("S1", 1, 10, 11.5)})});
  t = Download();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Rows("SELECT DocOriginRef, Account, TranDate, TranTime FROM ORDHeader ORDER BY RecID"),
            "B-1|AC1|2026/01/13|07:30:00;B-2|AC1|2026/01/13|07:30:00");
}

// The stored reply keeps a bounded head and says how large the reply was.
TEST_F(HostileTest, AStoredReplyIsBounded) {
  const std::string big(kStoredReplyBytes + 10, 'r');
  const std::string kept = StoredReply(big);
  EXPECT_EQ(kept, std::string(kStoredReplyBytes, 'r') + " ... [reply of " + IntToStr(int64_t(big.size())) +
                      " bytes, the first " + IntToStr(int64_t(kStoredReplyBytes)) + " kept]");
  EXPECT_EQ(StoredReply("short"), "short");
  // Never a split character.
  const std::string wide = std::string(kStoredReplyBytes - 1, 'r') + "\xC3\xA9" + "tail";
  EXPECT_EQ(StoredReply(wide).substr(0, kStoredReplyBytes), std::string(kStoredReplyBytes - 1, 'r') + " ");
}

// An accepted update whose reply ends in a NUL byte closes its row once.
TEST_F(HostileTest, AReplyEndingInANulIsStoredVisiblyAndSentOnce) {
  server.Set("PATCH", kIngestion, {200, std::string("{\"status\":\"ACCEPTED\"}\0", 22)});
  test::TriggerRow row;
  row.TxTp = "BEEODM";
  row.DocNo = "B-1";
  row.Text1 = "DELIVERED";
  const int64_t id = test::InsertTrigger(StoreDB(), row);
  for (int pass = 0; pass < 3; ++pass) ProcessLocalTriggers();
  StoredTrigger t = test::ReadTrigger(StoreDB(), id);
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(t.APIResponse, "{\"status\":\"ACCEPTED\"}\\x00");
  EXPECT_EQ(server.Requests("PATCH", kIngestion).size(), 1u);
  EXPECT_TRUE(fe.messages.empty());
}

// A download whose time is spent stops after the current order; the next
// row goes on with the rest.
TEST_F(HostileTest, ASpentTimeBudgetLeavesTheRestForTheNextRow) {
  env.Set("TARVO_BEES_ORDERS_BUDGET", "0.001");
  server.SetPendingOrders(
      {OrderJson("B-1", {ItemJson("S1", 1, 10, 11.5)}), OrderJson("B-2", {ItemJson("S1", 1, 10, 11.5)})});
  StoredTrigger t = Download();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(LocalOrders(), "1|B-1");
  EXPECT_TRUE(fe.Logged("The order download took longer than 0.001 s: the next download goes on"));
  EXPECT_EQ(server.PendingOrderNumbers(), std::vector<std::string>{"B-2"});
  t = Download();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(LocalOrders(), "1|B-1;2|B-2");
}

// Stop while the token request stalls: answered at once, the row stays open.
TEST_F(HostileTest, StopDuringAStalledRequestLeavesTheRowOpen) {
  env.Set("TARVO_BEES_CONNECT_TIMEOUT", "60");
  env.Set("TARVO_BEES_TIMEOUT", "120");
  silent = std::make_unique<SilentListener>();
  UseBase("https://127.0.0.1:" + std::to_string(silent->Port()));
  server.SetPendingOrders({OrderJson("B-1", {ItemJson("S1", 2, 20, 23)})});
  const auto start = std::chrono::steady_clock::now();
  fe.on_events = [start] {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300)) ServiceContext.Stopping = true;
  };
  StoredTrigger t = Download();
  const auto took = std::chrono::steady_clock::now() - start;
  fe.on_events = nullptr;
  ServiceContext.Stopping = false;
  EXPECT_EQ(t.Status, "0");
  EXPECT_EQ(t.ReturnMsg, "earlier text");
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_EQ(Count("ORDHeader"), 0);
}

// Stop while a long reply arrives (set once the platform has sent part of
// it): the request is given up and the row stays open, nothing written.
TEST_F(HostileTest, StopDuringALongReplyLeavesTheRowOpen) {
  env.Set("TARVO_BEES_TIMEOUT", "120");
  std::string body = "{\"orders\":[" + OrderJson("B-1", {ItemJson("S1", 2, 20, 23)}).dump() + "],\"padding\":\"";
  body += std::string(size_t{4} << 20, 'x') + "\"}";
  server.Set("GET", kOrders, {200, body, "application/json", 0, false, size_t{1} << 20});
  fe.on_events = [this] {
    if (server.Stalled() > 0) ServiceContext.Stopping = true;
  };
  const StoredTrigger t = Download();
  fe.on_events = nullptr;
  ServiceContext.Stopping = false;
  EXPECT_EQ(server.Stalled(), 1);
  EXPECT_EQ(t.Status, "0");
  EXPECT_EQ(t.ReturnMsg, "earlier text");
  EXPECT_EQ(Count("ORDHeader"), 0);
}

// ---- what is sent ---------------------------------------------------------------

// Every type that sends a store row's data, a NUL in each of the row's texts:
// the row fails "2" naming the NUL and nothing reaches the platform.
TEST_F(HostileTest, ANulInARowOfEachOutgoingTypeIsRefusedUnsent) {
  const char* const kTypes[] = {"BEEACA", "BEEACD", "BEECRD", "BEECXA", "BEECXD", "BEECXU", "BEEDWA",
                                "BEEDWD", "BEEFLA", "BEEFLD", "BEEINA", "BEEIND", "BEEITA", "BEEITD",
                                "BEEIVA", "BEEIVU", "BEEODA", "BEEODC", "BEEODD", "BEEODM", "BEEODU",
                                "BEEPIA", "BEEPID", "BEEPRA", "BEEPRD", "BEEPUA", "BEEPUD", "BEEVDA",
                                "BEEVDD", "BEEVXA", "BEEVXD", "BEEXAA", "BEEXAD", "BEEXDA", "BEEXDD"};
  for (const char* type : kTypes) {
    SCOPED_TRACE(type);
    server.ClearJournal();
    test::TriggerRow row;
    row.TxTp = type;
    row.Text1 = "DELIVERED";
    const int64_t id = test::InsertTrigger(StoreDB(), row);
    Store("UPDATE SvrTrig SET " +
          [] {
            std::string set;
            for (const char* column :
                 {"StockCode", "LinkCode", "PriceCode", "Account", "SubAccount", "DocNo", "Text1", "Text2", "Text3"})
              set +=
                  std::string(set.empty() ? "" : ", ") + column + " = COALESCE(" + column + ", '') || '1' || char(0)";
            return set;
          }() +
          " WHERE RecID = " + std::to_string(id));
    ProcessLocalTriggers();
    const StoredTrigger t = test::ReadTrigger(StoreDB(), id);
    EXPECT_EQ(t.Status, "2") << t.ReturnMsg;
    // These refuse the row for a reason of their own first.
    if (std::string(type) != "BEEDWA" && std::string(type) != "BEEPUA" && std::string(type) != "BEEPUD") {
      EXPECT_NE(t.ReturnMsg.find("NUL character"), std::string::npos) << t.ReturnMsg;
    }
    EXPECT_TRUE(server.Journal().empty()) << server.Journal().size() << " requests";
  }
}

// ---- replies of any shape ----------------------------------------------------------

struct PaddedReply {
  const char* name;
  char pad;  // 0: the bearer token
  size_t bytes;
};

void PrintTo(const PaddedReply& c, std::ostream* os) { *os << c.name; }

const PaddedReply kPaddedReplies[] = {
    {"XPadded2MiB", 'x', size_t{2} << 20},         {"XPadded6MiB", 'x', size_t{6} << 20},
    {"TokenPadded2MiB", 0, size_t{2} << 20},       {"TokenPadded6MiB", 0, size_t{6} << 20},
    {"ControlBytes2MiB", '\x01', size_t{2} << 20}, {"ControlBytes6MiB", '\x01', size_t{6} << 20},
};

class PaddedReplyTest : public HostileTest, public ::testing::WithParamInterface<PaddedReply> {};

// An accepted update whose reply is padded: APIResponse keeps the promised
// head (control characters written out, the token scrubbed) and says how
// much was cut.
TEST_P(PaddedReplyTest, KeepsTheHeadOfTheReply) {
  const PaddedReply& c = GetParam();
  std::string body;
  body.reserve(c.bytes);
  const std::string unit = c.pad == 0 ? std::string(PlatformServer::kToken) : std::string(1, c.pad);
  while (body.size() + unit.size() <= c.bytes) body += unit;
  server.Set("PATCH", kIngestion, {200, body, "text/plain"});
  test::TriggerRow row;
  row.TxTp = "BEEODM";
  row.DocNo = "B-1";
  row.Text1 = "DELIVERED";
  const StoredTrigger t = RunRow(row);
  ASSERT_EQ(t.Status, "9") << t.ReturnMsg;
  const std::string kept_unit = c.pad == 0 ? "***" : c.pad == '\x01' ? "\\x01" : unit;
  const size_t all = body.size() / unit.size(), units = std::min(all, kStoredReplyBytes / kept_unit.size());
  std::string head;
  for (size_t i = 0; i < units; ++i) head += kept_unit;
  if (units < all)
    head += " ... [reply of " + std::to_string(body.size()) + " bytes, the first " +
            std::to_string(units * unit.size()) + " kept]";
  EXPECT_EQ(t.APIResponse.size(), head.size());
  EXPECT_TRUE(t.APIResponse == head) << t.APIResponse.substr(0, 80) << " ... "
                                     << t.APIResponse.substr(kStoredReplyBytes - 80);
}

INSTANTIATE_TEST_SUITE_P(Replies, PaddedReplyTest, ::testing::ValuesIn(kPaddedReplies), test::CaseName());

// Replies read without a tree of the whole reply read as a tree would: the
// last "orders" counts, elements that are no object are passed over, a reply
// that is not JSON to its end handles no order; an order too large to read
// fails alone.
struct ShapeCase {
  const char* name;
  std::function<std::string(const std::string& order)> reply;
  const char* status;
  std::string text;    // the row's ReturnMsg starts so
  const char* orders;  // LocalOrders()
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

std::string Deep(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

const ShapeCase kShapeCases[] = {
    {"LastOrdersCounts", [](const std::string& o) { return "{\"orders\":[" + o + "],\"orders\":[]}"; }, "9",
     "Processed Successfully. Trace #Id:", ""},
    {"ElementsThatAreNoObject", [](const std::string& o) { return "{\"orders\":[1,\"x\",[]," + o + "]}"; }, "9",
     "Processed Successfully. Trace #Id:", "1|B-1"},
    {"CutShort", [](const std::string& o) { return "{\"orders\":[" + o + ","; }, "2",
     "Failed to Read Orders: the reply is not a JSON object", ""},
    {"OrdersNoArray", [](const std::string&) { return "{\"orders\":{}}"; }, "2",
     "Failed to Read Orders: the reply holds no \"orders\" array", ""},
    {"TooManyValues",
     [](const std::string& o) {
       std::string junk = "0";
       for (size_t i = 0; i < orders::kMaxOrderValues; ++i) junk += ",0";
       return "{\"orders\":[" + o.substr(0, o.size() - 1) + ",\"junk\":[" + junk + "]}]}";
     },
     "2", FailedOrder("\"B-1\"", "[CreateOrder] Unusable order: the order holds more than 100000 values"), ""},
    {"TooDeep",
     [](const std::string& o) {
       return "{\"orders\":[" + o.substr(0, o.size() - 1) + ",\"junk\":" + Deep(orders::kMaxOrderDepth) + "}]}";
     },
     "2", FailedOrder("\"B-1\"", "[CreateOrder] Unusable order: the order nests deeper than 64 levels"), ""},
    {"DeepEnough",
     [](const std::string& o) {
       return "{\"orders\":[" + o.substr(0, o.size() - 1) + ",\"junk\":" + Deep(orders::kMaxOrderDepth - 1) + "}]}";
     },
     "9", "Processed Successfully. Trace #Id:", "1|B-1"},
};

class ReplyShapeTest : public HostileTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ReplyShapeTest, IsReadAsATreeWouldBe) {
  const ShapeCase& c = GetParam();
  server.Set("GET", kOrders, {200, c.reply(OrderJson("B-1", {ItemJson("S1", 2, 20, 23)}).dump())});
  const StoredTrigger t = Download();
  EXPECT_EQ(t.Status, c.status) << t.ReturnMsg;
  EXPECT_EQ(t.ReturnMsg.substr(0, c.text.size()), c.text) << t.ReturnMsg;
  EXPECT_EQ(LocalOrders(), c.orders);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyShapeTest, ::testing::ValuesIn(kShapeCases), test::CaseName());

// The reader asks whether to go on every few thousand values and before
// each order, and stops at once when told.
TEST(OrderReplyReader, AsksToGoOnAsItReads) {
  std::string reply = "{\"orders\":[{},7,{},{}],\"padding\":[0";
  for (int i = 0; i < 100000; ++i) reply += ",0";
  reply += "]}";
  orders::OrderReply shape;
  std::string error;
  size_t asked = 0;
  ASSERT_TRUE(orders::CheckOrderReply(reply, shape, error, [&] { return ++asked > 0; }));
  EXPECT_GE(asked, 100000u / 4096);
  asked = 0;
  EXPECT_FALSE(orders::CheckOrderReply(reply, shape, error, [&] { return ++asked < 2; }));
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(error, "");
  std::vector<size_t> read;
  const auto keep = [&](size_t position, Json&, const std::string&) {
    read.push_back(position);
    return true;
  };
  EXPECT_FALSE(orders::EachOrderElement(reply, shape, keep, [&] { return read.size() < 2; }));
  EXPECT_EQ(read, (std::vector<size_t>{1, 3}));
}

// One order number in two accounts: two orders, both written in one download.
TEST_F(HostileTest, OneNumberInTwoAccountsIsTwoOrders) {
  Store(
      "INSERT INTO DEBMaster (CO, Branch, Account, Name, TradeName, VATIndicator, PriceCat, TermFromValue) "
      "  VALUES ('A', '01', 'AC2', 'Second Tavern', 'Second', 'I', 'RET', 7);"
      "INSERT INTO DEBMstAddresses (CO, Branch, Account, BillingAddr, ShippingAddr, Address1, CityCode) VALUES "
      "  ('A', '01', 'AC2', 'Y', 'N', '1 Hill Street', 'JHB'), ('A', '01', 'AC2', 'N', 'Y', '2 Hill Street', 'JHB')");
  server.SetPendingOrders(
      {OrderJson("B-1", {ItemJson("S1", 1, 10, 11.5)}), OrderJson("B-1", {ItemJson("S1", 2, 20, 23)}, 0, "AC2")});
  const StoredTrigger t = Download();
  EXPECT_EQ(t.Status, "9") << t.ReturnMsg;
  EXPECT_EQ(Rows("SELECT DocNo, DocOriginRef, Account FROM ORDHeader ORDER BY RecID"), "1|B-1|AC1;2|B-1|AC2");
  EXPECT_EQ(Confirmations(), (std::vector<std::string>{"PLACED B-1 1", "PLACED B-1 2"}));
}

}  // namespace
}  // namespace tarvo::bees
