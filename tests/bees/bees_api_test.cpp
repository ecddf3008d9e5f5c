// The platform client against the test platform on loopback: the token
// request, every entity operation, the status-code sets per verb, the order
// fetch and the failure texts.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "bees/bees_api.h"
#include "core/triggers/trigger_record.h"
#include "tests/bees/support/bees_fixture.h"
#include "tests/bees/support/platform_server.h"

namespace tarvo::bees {

// Found by the test framework next to the type.
void PrintTo(const BeesOperation& op, std::ostream* os) { *os << op.name; }

namespace {

using test::PlatformReply;
using test::PlatformServer;

// Uploads of every operation go to this one path, so a scripted reply is picked by its verb, and
// the envelope's entity tells the operations apart.
constexpr const char* kIngestion = PlatformServer::kIngestionPath;

using OperationFn = bool (TBeesAPI::*)(const Json&);
// Pairs each operation's name with its member function, built from the same macro list the
// operations come from. An operation added to that list is therefore callable here without an
// edit, and a listed name that is no member of TBeesAPI does not compile. The keys are string
// literals, so the views stay valid for the whole run.
const std::map<std::string_view, OperationFn>& Members() {
// The trailing dots take in the list's other columns, as just the name is needed here. The macro
// is undefined right after its use, to keep it out of the rest of the file.
#define TARVO_TEST_MEMBER(name, ...) {#name, &TBeesAPI::name},
  static const std::map<std::string_view, OperationFn> kMembers = {TARVO_BEES_OPERATIONS(TARVO_TEST_MEMBER)};
#undef TARVO_TEST_MEMBER
  return kMembers;
}

bool Call(TBeesAPI& api, std::string_view operation, const Json& payload) {
  // at() throws for a name that is not in the list, so a mistyped operation fails its test instead
  // of calling through a null member pointer.
  return (api.*Members().at(operation))(payload);
}

// Builds the smallest payload of the kind the operation takes: {"vendorItemId":"L1"} for an object
// operation, the same item inside a one-element array for the others.
Json PayloadFor(const BeesOperation& op) {
  Json item = Json::object();
  item["vendorItemId"] = "L1";
  return op.payload == PayloadKind::kObject ? item : Json::array({item});
}

// A trace id is its prefix followed by 32 lower-case hexadecimal digits: with "token-" that makes
// 6 + 32 = 38 characters. The length is asserted first, because the digit search finds nothing
// wrong in an id that ends with its prefix. The assertion leaves this helper alone; the calling
// test goes on.
void ExpectTraceId(const std::string& id, const std::string& prefix) {
  ASSERT_EQ(id.size(), prefix.size() + 32) << id;
  EXPECT_EQ(id.substr(0, prefix.size()), prefix);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", prefix.size()), std::string::npos) << id;
}

// Each test gets a fresh server, so its journal holds that test's requests and nothing else. The
// environment is declared before the server, hence set up first and torn down last.
class BeesApiTest : public ::testing::Test {
 protected:
  // A short request time-out where the reply is held back, the default
  // elsewhere (a loaded machine's handshake may take longer).
  void SetTimeoutFor(const PlatformReply& reply) {
    // The held-back replies wait 3000 ms, far beyond this half second, so the time-out is certain
    // to come first. The tests call this before they make their client.
    env.Set("TARVO_BEES_TIMEOUT", reply.delay_ms > 0 ? std::optional<std::string>("0.5") : std::nullopt);
  }
  test::PlatformEnv env;
  PlatformServer server;
};

// ---- token -----------------------------------------------------------------------------

TEST_F(BeesApiTest, TokenRequestIsAFormWithoutAuthorization) {
  auto api = test::ClientFor(server);
  ASSERT_TRUE(api->GenerateToken()) << api->LastErrorMessage();
  EXPECT_EQ(api->BearerToken(), PlatformServer::kToken);
  // The token request carries a trace id of its own, checked below on the wire, but does not leave
  // it in TraceId(), which stays for the uploads and the order fetch.
  EXPECT_EQ(api->TraceId(), "");
  EXPECT_EQ(api->LastResponse(), "");
  auto sent = server.Requests("POST", PlatformServer::kTokenPath);
  ASSERT_EQ(sent.size(), 1u);
  // The space, ampersand, equals sign and quote inside the values are percent-encoded. A bare
  // ampersand or equals sign would split the secret into further form fields.
  EXPECT_EQ(sent[0].body, "client_id=client%207&client_secret=s3cr%26t%3DZq9%22x");
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(sent[0].Header("Accept"), "*/*");
  EXPECT_FALSE(sent[0].HasHeader("Authorization"));
  EXPECT_FALSE(sent[0].HasHeader("x-bees-origin"));
  EXPECT_EQ(sent[0].Header("Country"), "ZA");
  ExpectTraceId(sent[0].Header("RequestTraceId"), "token-");
}

struct TokenCase {
  const char* name;
  PlatformReply reply;
  const char* base;  // nullptr: the server; "closed": a port nobody listens on; "": none
  const char* text;
  const char* reason = "";  // the transport's reason, found after text (then text is its start)
};

// Without this the test framework would print a failing parameter as raw bytes.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

// The parameter is mixed in here rather than in BeesApiTest, which stays a plain fixture that
// TEST_F can use.
class TokenFailureTest : public BeesApiTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenFailureTest, FailsWithItsText) {
  const TokenCase& c = GetParam();
  SetTimeoutFor(c.reply);
  server.Set("POST", PlatformServer::kTokenPath, c.reply);
  auto api = test::ClientFor(server);
  // A null base keeps the address ClientFor has set; an empty one is passed on, to try a client
  // that has no root address.
  if (c.base != nullptr)
    api->SetBaseURL(std::string(c.base) == "closed" ? "https://127.0.0.1:" + std::to_string(test::ClosedPort())
                                                    : c.base);
  // Puts a token in place beforehand, so that the check at the end can tell a token that was kept
  // from one that was cleared or replaced by the failed request.
  api->SetBearerToken("earlier");
  EXPECT_FALSE(api->GenerateToken());
  // The transport words its own reasons, so these rows compare the fixed start and then look for a
  // fragment. The search begins after that start, so a match there cannot stand in for the reason.
  if (*c.reason) {
    const std::string& text = api->LastErrorMessage();
    EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text) << text;
    EXPECT_NE(text.find(c.reason, std::string(c.text).size()), std::string::npos) << text;
  } else {
    EXPECT_EQ(api->LastErrorMessage(), c.text);
  }
  EXPECT_EQ(api->BearerToken(), "earlier");
  EXPECT_EQ(api->TraceId(), "");
}

// The wording depends on how far the request came. A refused status gives "HTTP Error" with code
// and status line; a 200 or 204 without JSON gives "Error" with the same; JSON that is no object
// gives "Invalid JSON response"; an object without a textual access_token is an "HTTP Error"
// again, although its code is 200. Where no complete reply arrived, the code is -1 and the
// transport's reason follows.
const TokenCase kTokenCases[] = {
    {"Unauthorized", {401, "{}"}, nullptr, "HTTP Error generating bearer token: 401 - HTTP/1.1 401 Unauthorized"},
    {"ServerError", {500, ""}, nullptr, "HTTP Error generating bearer token: 500 - HTTP/1.1 500 Internal Server Error"},
    {"Redirect", {302, ""}, nullptr, "HTTP Error generating bearer token: 302 - HTTP/1.1 302 Found"},
    {"NotJson", {200, "token=abc", "text/plain"}, nullptr, "Error generating bearer token: 200 - HTTP/1.1 200 OK"},
    {"NoContent", {204, ""}, nullptr, "Error generating bearer token: 204 - HTTP/1.1 204 No Content"},
    {"JsonArray", {200, "[{\"access_token\":\"t\"}]"}, nullptr, "Error generating bearer token: Invalid JSON response"},
    {"NoAccessToken", {200, "{\"token\":\"t\"}"}, nullptr, "HTTP Error generating bearer token: 200 - HTTP/1.1 200 OK"},
    {"AccessTokenNotText",
     {200, "{\"access_token\":{}}"},
     nullptr,
     "HTTP Error generating bearer token: 200 - HTTP/1.1 200 OK"},
    {"Dropped",
     {200, "{\"access_token\":\"t\"}", "application/json", 0, true},
     nullptr,
     "HTTP Error generating bearer token: -1 - ",
     "transfer closed"},
    {"TimedOut",
     {200, "{\"access_token\":\"t\"}", "application/json", 3000},
     nullptr,
     "HTTP Error generating bearer token: -1 - ",
     "timed out"},
    {"Unreachable", {}, "closed", "HTTP Error generating bearer token: -1 - ", "127.0.0.1"},
    {"NoRootAddress", {}, "", "HTTP Error generating bearer token: -1 - ", "URL"},
};

// The row's name becomes part of the test's name, so it must be unique in its table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Token, TokenFailureTest, ::testing::ValuesIn(kTokenCases),
                         [](const ::testing::TestParamInfo<TokenCase>& i) { return std::string(i.param.name); });

// ---- uploads ---------------------------------------------------------------------------

TEST_F(BeesApiTest, UploadSendsTheEnvelopeWithTheBearerToken) {
  auto api = test::ClientFor(server);
  ASSERT_TRUE(api->GenerateToken());
  server.Set("PUT", kIngestion, {200, "{\"accepted\":1}"});
  Json payload = Json::parse(R"([{"sku":"S1","name":"O\"Brien Caf\u00e9"}])");
  ASSERT_TRUE(api->CreateItems(payload)) << api->LastErrorMessage();
  EXPECT_EQ(api->LastResponse(), "{\"accepted\":1}");
  ExpectTraceId(api->TraceId(), "items-put-v2-");
  auto sent = server.Requests("PUT", kIngestion);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            R"({"entity":"ITEMS","version":"v2","payload":"[{\"sku\":\"S1\",\"name\":\"O\\\"Brien Caf\\u00e9\"}]"})");
  EXPECT_EQ(sent[0].Header("Authorization"), std::string("Bearer ") + PlatformServer::kToken);
  EXPECT_EQ(sent[0].Header("Accept"), "application/json");
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].Header("Country"), "ZA");
  EXPECT_EQ(sent[0].Header("RequestTraceId"), api->TraceId());
  EXPECT_FALSE(sent[0].HasHeader("x-bees-origin"));
}

TEST_F(BeesApiTest, OriginHeaderOnlyWhenSet) {
  auto api = test::ClientFor(server);
  api->SetxBeesOrigin("store-7");
  // No token is asked for in this test, so the upload is the first entry of the journal.
  ASSERT_TRUE(api->DeleteItems(Json::object()));
  EXPECT_EQ(server.Journal().at(0).Header("x-bees-origin"), "store-7");
}

// CreateItems takes an array and DeleteItems an object, and each is given the other kind. The
// delete operation's message starts with "Error: ", as its status and transport failures do. The
// empty journal shows that the refusal comes before anything is sent.
TEST_F(BeesApiTest, PayloadOfTheWrongKindIsRefusedUnsent) {
  auto api = test::ClientFor(server);
  EXPECT_FALSE(api->CreateItems(Json::object()));
  EXPECT_EQ(api->LastErrorMessage(), "The payload of CreateItems must be a JSON array");
  EXPECT_FALSE(api->DeleteItems(Json::array()));
  EXPECT_EQ(api->LastErrorMessage(), "Error: The payload of DeleteItems must be a JSON object");
  EXPECT_TRUE(server.Journal().empty());
}

// A text the platform must not get (a NUL, bytes that are no UTF-8) is named
// by its path and never sent.
TEST_F(BeesApiTest, PayloadThatCannotBeWrittenIsRefusedUnsent) {
  // The byte 0xff occurs in no valid UTF-8 text. The strings with a NUL are built with an explicit
  // length, since a plain literal would end at the NUL and the case would test nothing. In the
  // messages the path names array places as [0] and members after a dot, and the NUL is written
  // out as \x00, in a member's name too.
  const std::pair<Json, std::string> cases[] = {
      {Json::array({"\xff"}), "the text of [0] is no valid UTF-8 text"},
      {Json::array({{{"order", {{"orderNumber", std::string("1\0", 2)}}}}}),
       "the text of [0].order.orderNumber holds a NUL character: 1\\x00"},
      {Json::array({{{std::string("a\0b", 3), 1}}}), "the member name [0].a\\x00b holds a NUL character: a\\x00b"},
  };
  auto api = test::ClientFor(server);
  for (const auto& [payload, text] : cases) {
    EXPECT_FALSE(api->CreateItems(payload));
    EXPECT_EQ(api->LastErrorMessage(), text);
  }
  EXPECT_TRUE(server.Journal().empty());
}

// The table's values that do not follow from each other.
TEST(BeesOperationTable, KeepsItsIrregularValues) {
  struct Row {
    const char* name;
    const char* entity;
    const char* version;
    BeesVerb verb;
    const char* prefix;
  };
  // The trace prefix cannot be derived from the other columns. DeleteAccounts sends version v1
  // under a v2 prefix, CreatePromotions v3 under v1, CreateFiles is a PATCH whose prefix says
  // post, and DeletePromotions has "promotion" in the singular where CreatePromotions has the
  // plural.
  const Row rows[] = {
      {"DeleteAccounts", "ACCOUNTS", "v1", BeesVerb::kDelete, "accounts-delete-v2-"},
      {"CreatePromotions", "PROMOTIONS", "v3", BeesVerb::kPost, "promotions-post-v1-"},
      {"DeletePromotions", "PROMOTIONS", "v3", BeesVerb::kDelete, "promotion-delete-v3-"},
      {"CreateFiles", "FILES", "v1", BeesVerb::kPatch, "files-post-v1-"},
      {"CreatePromotionAccounts", "PROMOTIONS_ACCOUNTS", "v2", BeesVerb::kPatch, "promotions-accounts-post-v2-"},
      {"CreateCombosAccounts", "COMBOS_ACCOUNTS", "v3", BeesVerb::kPost, "combo-accounts-post-v3-"},
      {"CreateCombosConsumption", "COMBOS_CONSUMPTION", "v3", BeesVerb::kPut, "combo-consumption-put-v3-"},
      {"CreateRedemption", "LOYALTY_BUSINESS_REDEMPTION", "v1", BeesVerb::kPost, "redemption-post-v1-"},
  };
  // Pins the size of the table, so that an operation added or dropped has to be confirmed here as
  // well.
  EXPECT_EQ(BeesOperations().size(), 41u);
  for (const Row& r : rows) {
    const BeesOperation* op = FindBeesOperation(r.name);
    ASSERT_NE(op, nullptr) << r.name;
    EXPECT_EQ(op->entity, r.entity) << r.name;
    EXPECT_EQ(op->version, r.version) << r.name;
    EXPECT_EQ(op->verb, r.verb) << r.name;
    EXPECT_EQ(op->trace_prefix, r.prefix) << r.name;
  }
}

// Runs once for each row of the operation table itself, so a new operation is covered without a
// new case.
class EveryOperationTest : public BeesApiTest, public ::testing::WithParamInterface<BeesOperation> {};

TEST_P(EveryOperationTest, SendsItsEnvelopeWithItsVerbAndTrace) {
  const BeesOperation& op = GetParam();
  auto api = test::ClientFor(server);
  // The token is set by hand, so no token request goes out and the journal must hold exactly one
  // entry, the upload.
  api->SetBearerToken("tok-1");
  ASSERT_TRUE(Call(*api, op.name, PayloadFor(op))) << api->LastErrorMessage();
  ExpectTraceId(api->TraceId(), std::string(op.trace_prefix));
  auto journal = server.Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].method, VerbText(op.verb));
  EXPECT_EQ(journal[0].path, kIngestion);
  EXPECT_EQ(journal[0].Header("RequestTraceId"), api->TraceId());
  Json envelope = journal[0].Json();
  ASSERT_TRUE(envelope.is_object()) << journal[0].body;
  // The size is checked before the members are read, because operator[] on a Json that is not
  // const adds a missing member as null.
  EXPECT_EQ(envelope.size(), 3u);
  EXPECT_EQ(envelope.begin().key(), "entity");
  EXPECT_EQ(envelope["entity"], std::string(op.entity));
  EXPECT_EQ(envelope["version"], std::string(op.version));
  // Compared as a JSON value, not as text; the exact escaping is pinned by
  // UploadSendsTheEnvelopeWithTheBearerToken.
  EXPECT_EQ(journal[0].Payload(), PayloadFor(op));
}

INSTANTIATE_TEST_SUITE_P(Table, EveryOperationTest, ::testing::ValuesIn(BeesOperations()),
                         [](const ::testing::TestParamInfo<BeesOperation>& i) { return std::string(i.param.name); });

struct StatusCase {
  const char* name;
  const char* operation;
  PlatformReply reply;
  bool ok;
  const char* text;  // LastErrorMessage; with prefix_only its start
  bool prefix_only = false;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class UploadStatusTest : public BeesApiTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(UploadStatusTest, SucceedsOnlyInsideItsVerbsSet) {
  const StatusCase& c = GetParam();
  SetTimeoutFor(c.reply);
  // A row's operation has to be a name from the operation table, as the result is dereferenced at
  // once.
  const BeesOperation& op = *FindBeesOperation(c.operation);
  // The reply is set for this operation's verb alone, so a client that sent another verb would not
  // receive it.
  server.Set(VerbText(op.verb), kIngestion, c.reply);
  auto api = test::ClientFor(server);
  api->SetBearerToken("tok-1");
  EXPECT_EQ(Call(*api, op.name, PayloadFor(op)), c.ok);
  // Unlike a token request, an upload leaves its trace id behind on failure too, so a refused
  // upload can still be traced.
  ExpectTraceId(api->TraceId(), std::string(op.trace_prefix));
  if (c.ok) {
    EXPECT_EQ(api->LastResponse(), c.reply.body);
    EXPECT_EQ(api->LastErrorMessage(), "");
    return;
  }
  // A failed upload keeps no response, even where the platform sent a body, as in Post400.
  EXPECT_EQ(api->LastResponse(), "");
  if (c.prefix_only)
    EXPECT_EQ(api->LastErrorMessage().substr(0, std::string(c.text).size()), c.text) << api->LastErrorMessage();
  else
    EXPECT_EQ(api->LastErrorMessage(), c.text);
}

// Success depends on the verb: 206 is accepted for POST but refused for DELETE, which here takes
// 200, 202 and 204. The text depends on the code: a 2xx outside the set reads "HTTP Error: 201 -
// HTTP/1.1 201 Created", while another status gives its status line alone, with "Error: " in front
// for DELETE. Dropped and timed-out replies fail although their status is 200, and there just the
// start of the transport's text is compared.
const StatusCase kStatusCases[] = {
    {"Post200", "CreateAccount", {200, "{\"a\":1}"}, true, ""},
    {"Post201", "CreateAccount", {201, "{\"a\":1}"}, true, ""},
    {"Post206", "CreateAccount", {206, "{\"a\":1}"}, true, ""},
    {"Post207", "CreateAccount", {207, "{\"a\":1}"}, false, "HTTP Error: 207 - HTTP/1.1 207 Multi-Status"},
    {"Post302", "CreateAccount", {302, ""}, false, "HTTP/1.1 302 Found"},
    {"Post400", "CreateAccount", {400, "{\"e\":1}"}, false, "HTTP/1.1 400 Bad Request"},
    {"Put204", "CreateItems", {204, ""}, true, ""},
    {"Put404", "CreateItems", {404, ""}, false, "HTTP/1.1 404 Not Found"},
    {"Patch203", "UpdateOrders", {203, "{}"}, true, ""},
    {"Patch500", "UpdateOrders", {500, ""}, false, "HTTP/1.1 500 Internal Server Error"},
    {"Delete200", "DeleteItems", {200, "{}"}, true, ""},
    {"Delete202", "DeleteItems", {202, "{}"}, true, ""},
    {"Delete204", "DeleteItems", {204, ""}, true, ""},
    {"Delete201", "DeleteItems", {201, "{}"}, false, "HTTP Error: 201 - HTTP/1.1 201 Created"},
    {"Delete203", "DeleteItems", {203, "{}"}, false, "HTTP Error: 203 - HTTP/1.1 203 Non-Authoritative Information"},
    {"Delete205", "DeleteItems", {205, ""}, false, "HTTP Error: 205 - HTTP/1.1 205 Reset Content"},
    {"Delete206", "DeleteItems", {206, "{}"}, false, "HTTP Error: 206 - HTTP/1.1 206 Partial Content"},
    {"Delete401", "DeleteItems", {401, ""}, false, "Error: HTTP/1.1 401 Unauthorized"},
    {"PostDropped", "CreateAccount", {200, "{\"a\":1}", "application/json", 0, true}, false, "transfer closed", true},
    {"DeleteDropped",
     "DeleteItems",
     {200, "{\"a\":1}", "application/json", 0, true},
     false,
     "Error: transfer closed",
     true},
    {"PostTimedOut", "CreateAccount", {200, "{}", "application/json", 3000}, false, "Operation timed out", true},
    {"DeleteTimedOut", "DeleteItems", {200, "{}", "application/json", 3000}, false, "Error: Operation timed out", true},
};

INSTANTIATE_TEST_SUITE_P(Statuses, UploadStatusTest, ::testing::ValuesIn(kStatusCases),
                         [](const ::testing::TestParamInfo<StatusCase>& i) { return std::string(i.param.name); });

TEST_F(BeesApiTest, RefusedConnectionGivesTheTransportText) {
  auto api = test::ClientFor(server);
  api->SetBaseURL("https://127.0.0.1:" + std::to_string(test::ClosedPort()));
  EXPECT_FALSE(api->CreateItems(Json::array()));
  // "Failed to connect" is 17 characters; the "Error: " of a delete operation adds 7, hence the 24
  // below. What follows is the transport's own wording and is not compared.
  EXPECT_EQ(api->LastErrorMessage().substr(0, 17), "Failed to connect") << api->LastErrorMessage();
  EXPECT_FALSE(api->DeleteItems(Json::object()));
  EXPECT_EQ(api->LastErrorMessage().substr(0, 24), "Error: Failed to connect") << api->LastErrorMessage();
}

// ---- order fetch -----------------------------------------------------------------------

struct OrdersCase {
  const char* name;
  // No value and an empty map are different cases: the first passes a null pointer and leaves the
  // address bare, the second still adds the question mark.
  std::optional<QueryParams> params;
  PlatformReply reply;
  const char* address;  // after the orders path
  bool ok;
  const char* text;  // LastResponse on success, LastErrorMessage (its start) on failure
};

void PrintTo(const OrdersCase& c, std::ostream* os) { *os << c.name; }

class GetOrdersTest : public BeesApiTest, public ::testing::WithParamInterface<OrdersCase> {};

TEST_P(GetOrdersTest, FetchesAndKeepsTheAddress) {
  const OrdersCase& c = GetParam();
  server.Set("GET", PlatformServer::kOrdersPath, c.reply);
  // LocalTrigger outlives the single test, so it is reset, and an address left by an earlier case
  // cannot satisfy the check below.
  LocalTrigger = {};
  auto api = test::ClientFor(server);
  api->SetBearerToken("tok-1");
  EXPECT_EQ(api->GetOrders(LocalTrigger.APIRequest, c.params ? &*c.params : nullptr), c.ok);
  std::string address = server.BaseURL() + PlatformServer::kOrdersPath + c.address;
  // The address is written back into the caller's string whether the fetch succeeds or fails.
  EXPECT_EQ(LocalTrigger.APIRequest, address);
  ExpectTraceId(api->TraceId(), "orders-get-v3-");
  if (c.ok) {
    EXPECT_EQ(api->LastResponse(), c.text);
  } else {
    EXPECT_EQ(api->LastResponse(), "");
    EXPECT_EQ(api->LastErrorMessage().substr(0, std::string(c.text).size()), c.text) << api->LastErrorMessage();
  }
  auto sent = server.Requests("GET", PlatformServer::kOrdersPath);
  ASSERT_EQ(sent.size(), 1u);
  // The server records the query without its question mark, so that is dropped from the expected
  // address. For an empty address, index 0 reads the terminating NUL, which gives an empty query.
  std::string query = c.address[0] == '?' ? std::string(c.address + 1) : "";
  EXPECT_EQ(sent[0].query, query);
  EXPECT_EQ(sent[0].Header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].Header("RequestTraceId"), api->TraceId());
}

// Names and values are joined in the map's order with the values percent-encoded: "V 1&2=3"
// becomes V%201%262%3D3, so its ampersand does not start another parameter. A 204 succeeds with
// the fixed text "No content" in place of its empty body, while 205 is refused.
const OrdersCase kOrdersCases[] = {
    {"NoParameters", std::nullopt, {200, "{\"orders\":[]}"}, "", true, "{\"orders\":[]}"},
    {"OneParameter", QueryParams{{"sort", "ASC"}}, {200, "{\"orders\":[1]}"}, "?sort=ASC", true, "{\"orders\":[1]}"},
    {"EmptyMap", QueryParams{}, {200, "{}"}, "?", true, "{}"},
    {"InOrderAndEncoded",
     QueryParams{{"orderBy", "PLACEMENT_DATE"}, {"vendorId", "V 1&2=3"}},
     {200, "{}"},
     "?orderBy=PLACEMENT_DATE&vendorId=V%201%262%3D3",
     true,
     "{}"},
    {"Status203", std::nullopt, {203, "{\"x\":1}"}, "", true, "{\"x\":1}"},
    {"NoContent", std::nullopt, {204, ""}, "", true, "No content"},
    {"Status205", std::nullopt, {205, ""}, "", false, "HTTP Error: 205 - HTTP/1.1 205 Reset Content"},
    {"NotFound", std::nullopt, {404, ""}, "", false, "Error: HTTP/1.1 404 Not Found"},
    {"Dropped",
     std::nullopt,
     {200, "{\"orders\":[]}", "application/json", 0, true},
     "",
     false,
     "Error: transfer closed"},
};

INSTANTIATE_TEST_SUITE_P(Orders, GetOrdersTest, ::testing::ValuesIn(kOrdersCases),
                         [](const ::testing::TestParamInfo<OrdersCase>& i) { return std::string(i.param.name); });

// ---- secrets ---------------------------------------------------------------------------

TEST_F(BeesApiTest, EchoedSecretsNeverReachTheResults) {
  // The platform echoes the secret in three spellings, plain, form-encoded and JSON-escaped,
  // together with the token, since masking just one spelling would let the others through.
  std::string echo = std::string("{\"raw\":\"") + test::kClientSecret + "\",\"form\":\"s3cr%26t%3DZq9%22x\"," +
                     "\"json\":\"s3cr&t=Zq9\\\"x\",\"token\":\"" + PlatformServer::kToken + "\"}";
  server.Set("PUT", kIngestion, {200, echo});
  server.Set("GET", PlatformServer::kOrdersPath, {200, echo});
  auto api = test::ClientFor(server);
  ASSERT_TRUE(api->GenerateToken());
  ASSERT_TRUE(api->CreateItems(Json::array()));
  // The list is evaluated from left to right and holds copies, so the upload's response is taken
  // before GetOrders replaces it in the client.
  for (const std::string& text : {api->LastResponse(), [&] {
                                    api->GetOrders(LocalTrigger.APIRequest);
                                    return api->LastResponse();
                                  }()}) {
    // The three spellings share this beginning, so one search covers them all.
    EXPECT_EQ(text.find("s3cr"), std::string::npos) << text;
    EXPECT_EQ(text.find(PlatformServer::kToken), std::string::npos) << text;
    // Shows that the text was masked and not simply left empty, which would pass the two searches
    // above.
    EXPECT_NE(text.find("***"), std::string::npos) << text;
  }
}

// What is kept of a text: secrets masked in one pass (also where a partial
// match overlaps, and across the writer's chunks), control characters written
// out, the budget never splitting a character, an escape or a mask.
TEST(KeepText, MasksWritesOutAndCuts) {
  struct Case {
    std::string text;
    std::vector<std::string> secrets;
    // The budget counts bytes of the kept text, with masks and written-out characters at their
    // written length, whereas read counts bytes of the input. "a secret b secret" keeps 11 bytes
    // and has read 17.
    size_t budget;
    bool printable;
    std::string kept;
    size_t read;
    bool cut;
  };
  // The secret begins at byte 4094 and ends past byte 4096, so it lies across that boundary.
  const std::string far = std::string(4094, 'x') + "secret" + "y";
  // In "abababc" the match begun at the first byte breaks off at the fifth, and the real one
  // starts at the third, inside the failed attempt: "ab" stays and the rest is masked. At a cut
  // the whole unit is left out: two letters plus a two-byte character make 4 bytes against a
  // budget of 3, a written-out control character needs 4 by itself, and "ab " plus a mask makes 6
  // against 5. Line breaks and tabs stay as they are.
  const Case cases[] = {
      {"a secret b secret", {"secret"}, 100, false, "a *** b ***", 17, false},
      {"aaab", {"aab"}, 100, false, "a***", 4, false},
      {"abababc", {"ababc"}, 100, false, "ab***", 7, false},
      {"x-tok-y-s3c", {"tok", "s3c"}, 100, false, "x-***-y-***", 11, false},
      {far, {"secret"}, 10000, false, std::string(4094, 'x') + "***y", far.size(), false},
      {"ab\xC3\xA9", {}, 3, false, "ab", 2, true},
      {"a\x01b", {}, 3, true, "a", 1, true},
      {"a\x01\r\n\t", {}, 100, true, "a\\x01\r\n\t", 5, false},
      {"ab secret", {"secret"}, 5, false, "ab ", 3, true},
      {"ab secret", {}, 100, false, "ab secret", 9, false},
  };
  for (const Case& c : cases) {
    // Shortened because one of the texts is over 4000 bytes long.
    SCOPED_TRACE(c.text.substr(0, 40));
    const KeptText kept = KeepText(c.text, c.secrets, c.budget, c.printable);
    EXPECT_EQ(kept.text, c.kept);
    EXPECT_EQ(kept.read, c.read);
    EXPECT_EQ(kept.cut, c.cut);
  }
}

}  // namespace
}  // namespace tarvo::bees
