// TBeesAPI: the client of the BEES platform's REST interface.
//
// One instance serves one send: set BaseURL, ClientID, ClientSecret and
// Country, call GenerateToken, then one entity operation (or GetOrders), read
// TraceId, LastResponse or LastErrorMessage, and drop it. Nothing is shared
// between instances: each has its own transport and its own token.
//
// No operation raises: every failure is a false result and a text in
// LastErrorMessage.
//   GenerateToken: POST of the form client_id=..&client_secret=.. (both
//     URL-encoded) to BaseURL + "/api/auth/token"; reads access_token of the
//     JSON object replied. Failures: "HTTP Error generating bearer token: %d -
//     %s" (no reply, or one cut short: -1 and the transport's reason; a
//     status of 300 or above; an object without a text access_token), "Error generating bearer token: %d - %s" (a reply
//     that is not JSON), "Error generating bearer token: Invalid JSON
//     response" (JSON that is no object). TraceId is left alone; a failure
//     keeps the earlier BearerToken.
//   Entity operations (the table below): the payload goes, as JSON text, into
//     the envelope {"entity","version","payload"} sent with the operation's
//     verb to BaseURL + "/api/v1/data-ingestion-relay-service/v1". Success:
//     200-206 for POST, PUT and PATCH; 200, 202 and 204 for DELETE;
//     LastResponse is then the reply body. A status below 300 outside that
//     set: "HTTP Error: %d - %s" (code, status line); a status of 300 or above:
//     the status line; a transport failure: its text. DELETE puts "Error: "
//     before the last two.
//   GetOrders: GET of BaseURL + "/api/v1/order-service/v3/orders" with the
//     query parameters in the order given (values URL-encoded); the full
//     address goes into the caller's address (a row's APIRequest) first.
//     200-203: LastResponse = body; 204: LastResponse = "No content"; other
//     statuses below 300: "HTTP Error: %d - %s"; otherwise "Error: " + status
//     line or transport text.
// A request given up because the service stops (ServiceContext.Stopping,
// polled while it waits) notes an outage in db::OutageLatch: the pass leaves
// the row open.
// Every upload and GetOrders sets TraceId = the operation's trace prefix + 32
// random lower-case hexadecimal digits, sent as header RequestTraceId (the
// token request sends "token-" + digits). Requests carry Accept,
// Content-Type, Authorization "Bearer " + token (not the token request),
// Country, RequestTraceId and, when set, x-bees-origin.
//
// Secrets: the client secret and the bearer token are never put into
// LastResponse or LastErrorMessage; a reply that echoes either has it
// replaced by "***" (Scrub), in what is kept only: LastResponse is the
// reply's stored head, scrubbed in one linear pass over no more of the reply
// than that head needs. The token reply itself is never kept.
// RawResponse is the reply body as received, for reading only: what is
// read from it is never altered by the scrubbing; what is stored, logged or
// shown comes from LastResponse.
//
// Values read from platform replies are outside input: a caller that puts one
// into SQL quotes it with QuotedStr like every other value.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bees/json_fwd.h"
#include "bees/transport.h"

namespace tarvo::bees {

enum class BeesVerb { kPost, kPut, kPatch, kDelete };
enum class PayloadKind { kObject, kArray };

const char* VerbText(BeesVerb verb);

// The entity operations: name, payload kind, entity, envelope version, verb
// and trace prefix.
#define TARVO_BEES_OPERATIONS(X)                                                                                      \
  X(DeleteAccounts, kObject, "ACCOUNTS", "v1", kDelete, "accounts-delete-v2-")                                        \
  X(CreateAccount, kArray, "ACCOUNTS", "v2", kPost, "accounts-post-v2-")                                              \
  X(DeleteCategories, kObject, "CATEGORIES", "v2", kDelete, "categories-delete-v2-")                                  \
  X(UpdateCategories, kArray, "CATEGORIES", "v2", kPatch, "categories-patch-v2-")                                     \
  X(CreateCategories, kObject, "CATEGORIES", "v2", kPut, "categories-put-v2-")                                        \
  X(DeleteCharges, kObject, "CHARGES", "v2", kDelete, "charges-delete-v2-")                                           \
  X(CreateGroupCharges, kObject, "CHARGES", "v2", kPut, "charges-put-v2-")                                            \
  X(DeleteCombos, kObject, "COMBOS", "v3", kDelete, "combos-delete-v3-")                                              \
  X(CreateCombos, kArray, "COMBOS", "v3", kPatch, "combos-patch-v3-")                                                 \
  X(DeleteCombosAccounts, kArray, "COMBOS_ACCOUNTS", "v3", kDelete, "combo-accounts-delete-v3-")                      \
  X(UpdateCombosAccounts, kArray, "COMBOS_ACCOUNTS", "v3", kPatch, "combo-accounts-patch-v3-")                        \
  X(CreateCombosAccounts, kObject, "COMBOS_ACCOUNTS", "v3", kPost, "combo-accounts-post-v3-")                         \
  X(CreateCombosConsumption, kArray, "COMBOS_CONSUMPTION", "v3", kPut, "combo-consumption-put-v3-")                   \
  X(CreateCredits, kArray, "CREDITS", "v1", kPost, "credits-post-v1-")                                                \
  X(DeleteDeals, kObject, "DEALS", "v3", kDelete, "deals-delete-v3-")                                                 \
  X(CreateDeals, kObject, "DEALS", "v3", kPut, "deals-put-v3-")                                                       \
  X(DeleteDeliveryWindows, kArray, "DELIVERY_WINDOWS", "v2", kDelete, "delivery-windows-delete-v2-")                  \
  X(CreateDeliveryWindows, kArray, "DELIVERY_WINDOWS", "v2", kPost, "delivery-windows-post-v2-")                      \
  X(CreateEnforcements, kObject, "ENFORCEMENTS", "v2", kPost, "enforcements-post-v2-")                                \
  X(DeleteFiles, kObject, "FILES", "v1", kDelete, "files-delete-v1-")                                                 \
  X(CreateFiles, kArray, "FILES", "v1", kPatch, "files-post-v1-")                                                     \
  X(DeleteInventory, kObject, "INVENTORY", "v3", kDelete, "inventory-delete-v3-")                                     \
  X(CreateInventory, kObject, "INVENTORY", "v3", kPost, "inventory-post-v3-")                                         \
  X(CreateInvoices, kArray, "INVOICES", "v3", kPost, "invoices-post-v3-")                                             \
  X(UpdateInvoices, kArray, "INVOICES", "v3", kPatch, "invoices-patch-v3-")                                           \
  X(DeleteItems, kObject, "ITEMS", "v2", kDelete, "items-delete-v2-")                                                 \
  X(CreateItems, kArray, "ITEMS", "v2", kPut, "items-put-v2-")                                                        \
  X(DeletePrice, kObject, "PRICES", "v3", kDelete, "prices-delete-v3-")                                               \
  X(CreatePrice, kObject, "PRICES", "v3", kPut, "prices-put-v3-")                                                     \
  X(CreateRedemption, kArray, "LOYALTY_BUSINESS_REDEMPTION", "v1", kPost, "redemption-post-v1-")                      \
  X(UpdateOrders, kArray, "ORDERS", "v3", kPatch, "orders-patch-v3-")                                                 \
  X(CreateOrders, kArray, "ORDERS", "v3", kPost, "orders-post-v3-")                                                   \
  X(DeleteOrders, kArray, "ORDERS", "v3", kDelete, "orders-delete-v3-")                                               \
  X(DeleteProdAssortIncl, kObject, "PRODUCT_ASSORTMENT_INCLUSION", "v3", kDelete, "prod-assort-incl-delete-v3-")      \
  X(CreateProdAssortIncl, kObject, "PRODUCT_ASSORTMENT_INCLUSION", "v3", kPost, "prod-assort-incl-post-v3-")          \
  X(DeleteProdAssortUnavailable, kObject, "PRODUCT_ASSORTMENT_UNAVAILABLE", "v3", kDelete,                            \
    "prod-assort-unav-delete-v3-")                                                                                    \
  X(CreateProdAssortUnavailable, kObject, "PRODUCT_ASSORTMENT_UNAVAILABLE", "v3", kPost, "prod-assort-unav-post-v3-") \
  X(DeletePromotions, kObject, "PROMOTIONS", "v3", kDelete, "promotion-delete-v3-")                                   \
  X(CreatePromotions, kArray, "PROMOTIONS", "v3", kPost, "promotions-post-v1-")                                       \
  X(DeletePromotionAccounts, kObject, "PROMOTIONS_ACCOUNTS", "v2", kDelete, "promotions-accounts-delete-v2-")         \
  X(CreatePromotionAccounts, kArray, "PROMOTIONS_ACCOUNTS", "v2", kPatch, "promotions-accounts-post-v2-")

struct BeesOperation {
  std::string_view name;
  PayloadKind payload;
  std::string_view entity;
  std::string_view version;
  BeesVerb verb;
  std::string_view trace_prefix;
};

// Every entity operation, in the order of the table above.
const std::vector<BeesOperation>& BeesOperations();
// nullptr when no operation has that name (exact).
const BeesOperation* FindBeesOperation(std::string_view name);
// True when status is in the operation verb's success set.
bool UploadSucceeded(BeesVerb verb, int status);

// The envelope text of op carrying payload; raises like JsonText.
std::string EnvelopeText(const BeesOperation& op, const Json& payload);
// 32 random lower-case hexadecimal digits of a version-4 identifier (the 13th
// digit "4", the 17th one of 8, 9, a, b), from a generator seeded once per
// process from the system's entropy source.
std::string NewTraceGuid();
// Percent-encoding of everything but letters, digits and "-._~" (and the
// characters of also_plain).
std::string UrlEncode(std::string_view text);
std::string UrlEncode(std::string_view text, std::string_view also_plain);

// The most of a reply that APIResponse keeps (and of a payload APIRequest keeps).
inline constexpr size_t kStoredReplyBytes = size_t{1024} * 1024;

// What is kept or logged of a text, made in one pass that reads no further
// than the kept part needs: every occurrence of one of secrets replaced by
// "***" (one left-to-right pass, at most a few steps per byte whatever the
// text holds), with printable control characters but CR, LF and TAB written
// as "\xNN" (PrintableText), at most budget bytes, never a split character
// or escape. read: how many bytes of text the kept part stands for; cut:
// some of text was left out.
struct KeptText {
  std::string text;
  size_t read = 0;
  bool cut = false;
};
KeptText KeepText(std::string_view text, const std::vector<std::string>& secrets, size_t budget, bool printable);
// " ... [<what> of N bytes, the first M kept]".
std::string CutMarker(const char* what, size_t full_size, size_t kept);
// reply as APIResponse keeps it: control characters written out, at most
// kStoredReplyBytes of that, and when cut (or full_size, the size of the
// reply that reply is the head of, is larger) the marker that says so.
std::string StoredReply(std::string_view reply, size_t full_size = 0, const char* what = "reply");

using QueryParams = std::vector<std::pair<std::string, std::string>>;

class TBeesAPI {
 public:
  TBeesAPI();  // transport and time-outs from TransportSettingsFromEnv()
  ~TBeesAPI();
  TBeesAPI(const TBeesAPI&) = delete;
  TBeesAPI& operator=(const TBeesAPI&) = delete;

  const std::string& TraceId() const { return zTraceId; }
  void SetTraceId(const std::string& value) { zTraceId = value; }
  const std::string& Country() const { return zCountry; }
  void SetCountry(const std::string& value) { zCountry = value; }
  const std::string& xBeesOrigin() const { return zxBeesOrigin; }
  void SetxBeesOrigin(const std::string& value) { zxBeesOrigin = value; }
  const std::string& BaseURL() const { return zBaseURL; }
  void SetBaseURL(const std::string& value) { zBaseURL = value; }
  const std::string& ClientID() const { return zClientID; }
  void SetClientID(const std::string& value) { zClientID = value; }
  void SetClientSecret(const std::string& value) { zClientSecret = value; }
  const std::string& BearerToken() const { return zBearerToken; }
  void SetBearerToken(const std::string& value) { zBearerToken = value; }
  // The reply as it is kept: secrets scrubbed, StoredReply's head.
  const std::string& LastResponse() const { return zLastResponse; }
  // The reply as received (moved from the transport, never copied).
  const std::string& RawResponse() const { return zRawResponse; }
  const std::string& LastErrorMessage() const { return zLastErrorMessage; }

  bool GenerateToken();

#define TARVO_BEES_DECLARE_OPERATION(name, ...) bool name(const Json& payload);
  TARVO_BEES_OPERATIONS(TARVO_BEES_DECLARE_OPERATION)
#undef TARVO_BEES_DECLARE_OPERATION

  // The upload of any operation of the table (the named operations call it).
  bool Upload(const BeesOperation& op, const Json& payload);
  // params nullptr: the bare orders address.
  bool GetOrders(std::string& address, const QueryParams* params = nullptr);

  // text with the client secret and the bearer token (as they are, URL-encoded
  // and JSON-escaped) replaced by "***".
  std::string Scrub(std::string_view text) const;
  // text as APIRequest or APIResponse keeps it: scrubbed, StoredReply's head.
  std::string Stored(std::string_view text, const char* what) const;

 private:
  HttpRequest PrepareRequest(const std::string& method, const std::string& url, const std::string& traceId,
                             bool json) const;
  HttpResponse Send(const HttpRequest& request);
  std::vector<std::string> SecretForms() const;
  void KeepReply(std::string body);

  std::unique_ptr<Transport> zHTTPClient;
  TransportSettings zSettings;
  std::string zBaseURL, zClientID, zClientSecret, zBearerToken, zLastResponse, zLastErrorMessage, zTraceId, zCountry,
      zxBeesOrigin, zRawResponse;
};

}  // namespace tarvo::bees
