#include "bees/bees_api.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <stdexcept>

#include "bees/json_text.h"
#include "core/db/connection.h"
#include "core/frontend.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/triggers/trigger_record.h"

namespace tarvo::bees {

namespace {

const char* const kTokenPath = "/api/auth/token";
const char* const kIngestionPath = "/api/v1/data-ingestion-relay-service/v1";
const char* const kOrdersPath = "/api/v1/order-service/v3/orders";

std::string StatusText(const HttpResponse& r) { return std::to_string(r.status) + " - " + r.status_line; }

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

const char* VerbText(BeesVerb verb) {
  switch (verb) {
    case BeesVerb::kPost:
      return "POST";
    case BeesVerb::kPut:
      return "PUT";
    case BeesVerb::kPatch:
      return "PATCH";
    case BeesVerb::kDelete:
      return "DELETE";
  }
  return "POST";
}

const std::vector<BeesOperation>& BeesOperations() {
#define TARVO_BEES_OPERATION_ROW(name, payload, entity, version, verb, prefix) \
  {#name, PayloadKind::payload, entity, version, BeesVerb::verb, prefix},
  static const std::vector<BeesOperation> kOperations = {TARVO_BEES_OPERATIONS(TARVO_BEES_OPERATION_ROW)};
#undef TARVO_BEES_OPERATION_ROW
  return kOperations;
}

const BeesOperation* FindBeesOperation(std::string_view name) {
  for (const BeesOperation& op : BeesOperations())
    if (op.name == name) return &op;
  return nullptr;
}

bool UploadSucceeded(BeesVerb verb, int status) {
  if (verb == BeesVerb::kDelete) return status == 200 || status == 202 || status == 204;
  return status >= 200 && status <= 206;
}

std::string EnvelopeText(const BeesOperation& op, const Json& payload) {
  Json envelope = Json::object();
  envelope["entity"] = std::string(op.entity);
  envelope["version"] = std::string(op.version);
  envelope["payload"] = JsonText(payload);
  return JsonText(envelope);
}

std::string NewTraceGuid() {
  static std::mutex mutex;
  static std::mt19937_64 generator = [] {
    std::random_device entropy;
    std::seed_seq seed{entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy(), entropy()};
    return std::mt19937_64(seed);
  }();
  static const char kHex[] = "0123456789abcdef";
  std::string guid = "xxxxxxxxxxxx4xxxyxxxxxxxxxxxxxxx";
  std::lock_guard<std::mutex> lock(mutex);
  std::uniform_int_distribution<int> digit(0, 15);
  for (char& c : guid) {
    if (c == 'x') c = kHex[digit(generator)];
    if (c == 'y') c = kHex[(digit(generator) & 0x3) + 8];
  }
  return guid;
}

std::string UrlEncode(std::string_view text) { return UrlEncode(text, ""); }

std::string UrlEncode(std::string_view text, std::string_view also_plain) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~' || (c != 0 && also_plain.find(static_cast<char>(c)) != std::string_view::npos);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string StoredReply(const std::string& reply, size_t full_size) {
  full_size = std::max(full_size, reply.size());
  if (full_size <= kStoredReplyBytes) return reply;
  size_t cut = std::min(kStoredReplyBytes, reply.size());
  if (cut < reply.size())
    while (cut > 0 && (static_cast<unsigned char>(reply[cut]) & 0xC0) == 0x80) --cut;
  return reply.substr(0, cut) + " ... [reply of " + IntToStr(static_cast<int64_t>(full_size)) + " bytes, the first " +
         IntToStr(static_cast<int64_t>(cut)) + " kept]";
}

TBeesAPI::TBeesAPI() : zSettings(TransportSettingsFromEnv()) { zHTTPClient = NewTransport(zSettings); }

TBeesAPI::~TBeesAPI() = default;

HttpRequest TBeesAPI::PrepareRequest(const std::string& method, const std::string& url, const std::string& traceId,
                                     bool json) const {
  HttpRequest r;
  r.method = method;
  r.url = url;
  r.connect_timeout_ms = zSettings.connect_timeout_ms;
  r.timeout_ms = zSettings.timeout_ms;
  r.max_reply_bytes = zSettings.max_reply_bytes;
  // Stop or close during a request: the window's events run while it waits.
  r.abandon = [] {
    UI().ProcessEvents();
    return ServiceContext.Stopping;
  };
  if (json) {
    r.headers.push_back({"Accept", "application/json"});
    r.headers.push_back({"Content-Type", "application/json"});
    r.headers.push_back({"Authorization", "Bearer " + zBearerToken});
  } else {
    r.headers.push_back({"Accept", "*/*"});
    r.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  }
  r.headers.push_back({"Country", zCountry});
  r.headers.push_back({"RequestTraceId", traceId});
  if (!zxBeesOrigin.empty()) r.headers.push_back({"x-bees-origin", zxBeesOrigin});
  return r;
}

HttpResponse TBeesAPI::Send(const HttpRequest& request) {
  HttpResponse r = zHTTPClient->Send(request);
  r.status_line = Scrub(r.status_line);
  r.error_text = Scrub(r.error_text);
  // Given up because the service stops: nobody's fault, the row stays open.
  if (r.error == TransportError::kAbandoned)
    db::OutageLatch::Note(db::DbError(r.error_text, db::DbErrorKind::kTransient));
  return r;
}

std::string TBeesAPI::Scrub(std::string text) const {
  for (const std::string* secret : {&zClientSecret, &zBearerToken}) {
    if (secret->empty()) continue;
    ReplaceAll(text, *secret, "***");
    ReplaceAll(text, UrlEncode(*secret), "***");
    try {
      std::string escaped = JsonText(Json(*secret));
      ReplaceAll(text, escaped.substr(1, escaped.size() - 2), "***");
    } catch (const std::exception&) {
      // A secret that is no valid UTF-8 has no JSON form to look for.
    }
  }
  return text;
}

bool TBeesAPI::GenerateToken() {
  HttpRequest request = PrepareRequest("POST", zBaseURL + kTokenPath, "token-" + NewTraceGuid(), false);
  request.body = "client_id=" + UrlEncode(zClientID) + "&client_secret=" + UrlEncode(zClientSecret);
  HttpResponse r = Send(request);
  if (r.Failed()) {
    // A reply cut short counts as none; the transport says why.
    zLastErrorMessage = "HTTP Error generating bearer token: -1 - " + r.error_text;
    return false;
  }
  if (r.status >= 300) {
    zLastErrorMessage = "HTTP Error generating bearer token: " + StatusText(r);
    return false;
  }
  Json reply = Json::parse(r.body, nullptr, false);
  if (reply.is_discarded()) {
    zLastErrorMessage = "Error generating bearer token: " + StatusText(r);
    return false;
  }
  if (!reply.is_object()) {
    zLastErrorMessage = "Error generating bearer token: Invalid JSON response";
    return false;
  }
  try {
    zBearerToken = GetJSONStr(reply, "access_token");
  } catch (const std::exception&) {
    zLastErrorMessage = "HTTP Error generating bearer token: " + StatusText(r);
    return false;
  }
  return true;
}

bool TBeesAPI::Upload(const BeesOperation& op, const Json& payload) {
  zLastResponse.clear();
  zRawResponse.clear();
  zLastErrorMessage.clear();
  zTraceId = std::string(op.trace_prefix) + NewTraceGuid();
  const bool is_delete = op.verb == BeesVerb::kDelete;
  auto fail = [&](const std::string& text) {
    zLastErrorMessage = (is_delete ? "Error: " : "") + text;
    return false;
  };
  bool kind_ok = op.payload == PayloadKind::kObject ? payload.is_object() : payload.is_array();
  if (!kind_ok)
    return fail("The payload of " + std::string(op.name) + " must be a JSON " +
                (op.payload == PayloadKind::kObject ? "object" : "array"));
  HttpRequest request = PrepareRequest(VerbText(op.verb), zBaseURL + kIngestionPath, zTraceId, true);
  try {
    request.body = EnvelopeText(op, payload);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  HttpResponse r = Send(request);
  if (r.Failed()) return fail(r.error_text);
  if (r.status >= 300) return fail(r.status_line);
  if (!UploadSucceeded(op.verb, r.status)) {
    zLastErrorMessage = "HTTP Error: " + StatusText(r);
    return false;
  }
  zRawResponse = r.body;
  zLastResponse = Scrub(r.body);
  return true;
}

#define TARVO_BEES_DEFINE_OPERATION(name, ...) \
  bool TBeesAPI::name(const Json& payload) { return Upload(*FindBeesOperation(#name), payload); }
TARVO_BEES_OPERATIONS(TARVO_BEES_DEFINE_OPERATION)
#undef TARVO_BEES_DEFINE_OPERATION

bool TBeesAPI::GetOrders(std::string& address, const QueryParams* params) {
  zLastResponse.clear();
  zRawResponse.clear();
  zLastErrorMessage.clear();
  std::string url = zBaseURL + kOrdersPath;
  if (params != nullptr) {
    std::string joined;
    for (const auto& [key, value] : *params) joined += key + "=" + UrlEncode(value) + "&";
    if (!joined.empty()) joined.pop_back();
    url += "?" + joined;
  }
  zTraceId = "orders-get-v3-" + NewTraceGuid();
  HttpRequest request = PrepareRequest("GET", url, zTraceId, true);
  address = url;
  HttpResponse r = Send(request);
  if (r.Failed()) {
    zLastErrorMessage = "Error: " + r.error_text;
    return false;
  }
  if (r.status >= 300) {
    zLastErrorMessage = "Error: " + r.status_line;
    return false;
  }
  if (r.status == 204) {
    zLastResponse = zRawResponse = "No content";
    return true;
  }
  if (r.status >= 200 && r.status <= 203) {
    zRawResponse = r.body;
    zLastResponse = Scrub(r.body);
    return true;
  }
  zLastErrorMessage = "HTTP Error: " + StatusText(r);
  return false;
}

}  // namespace tarvo::bees
