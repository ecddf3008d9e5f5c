/*
 * Sends payloads to the platform over HTTP and keeps a bounded, scrubbed record of what came back.
 * GenerateToken stores the bearer token that PrepareRequest puts into later requests, so it or
 * SetBearerToken has to come first. The named operations go through Upload; it and GetOrders both
 * build a request, pass it to Send and sort the outcome by transport error, then status. KeepText
 * does the masking and cutting for Scrub, Stored and StoredReply. Reply, error text and trace id
 * are instance state that the next upload or GetOrders overwrites, so calls on one instance must
 * not overlap.
 */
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

// Callers pass replies that came through Send, so the status line put into the error text is
// already scrubbed.
std::string StatusText(const HttpResponse& r) { return std::to_string(r.status) + " - " + r.status_line; }

// One secret's search state (Knuth-Morris-Pratt): border[i] is the longest
// proper border of text[0..i].
struct SecretSearch {
  // A view, not a copy: the secrets given to KeepText must outlive the search. The text must not
  // be empty, since Step reads text[0]; KeepText filters empty secrets out.
  std::string_view text;
  // For "abab" the borders are 0, 0, 1, 2. After "aba", another "a" falls back from 3 matched to
  // 1, then to 0, and matches the first letter again, so no input byte is read twice.
  std::vector<size_t> border;
  // How many leading bytes of the secret the input currently ends with. Once it reaches the full
  // length it has to be reset before the next Step, which would otherwise index past the end of
  // the secret.
  size_t matched = 0;

  explicit SecretSearch(std::string_view secret) : text(secret), border(secret.size(), 0) {
    for (size_t i = 1, k = 0; i < secret.size(); ++i) {
      while (k > 0 && secret[i] != secret[k]) k = border[k - 1];
      if (secret[i] == secret[k]) ++k;
      border[i] = k;
    }
  }
  // True when c completes the secret.
  bool Step(char c) {
    while (matched > 0 && c != text[matched]) matched = border[matched - 1];
    if (c == text[matched]) ++matched;
    return matched == text.size();
  }
};

// Writes the kept text, stopping at the budget.
class KeptWriter {
 public:
  KeptWriter(std::string_view text, size_t budget, bool printable, KeptText& out)
      : text_(text), budget_(budget), printable_(printable), out_(out) {}

  // Writes text[from, to); false once the budget is reached (out_.read set).
  bool Raw(size_t from, size_t to) {
    std::string& t = out_.text;
    for (size_t i = from; i < to; ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      // The width is checked before anything is appended, so an escape goes in whole or not at
      // all.
      const size_t width = printable_ ? PrintableWidth(c) : 1;
      if (t.size() + width > budget_) return Cut(i);
      if (width == 1)
        t.push_back(static_cast<char>(c));
      else
        AppendPrintable(t, c);
    }
    return true;
  }
  // Writes "***" for the secret at text[at, ...); false once the budget is reached.
  bool Mask(size_t at) {
    // The mask also counts against the budget; if its three bytes do not fit, the text ends before
    // the secret and no part of it is written.
    if (out_.text.size() + 3 > budget_) return Cut(at);
    out_.text += "***";
    return true;
  }

 private:
  // Ends the kept text before text[at], never inside a character.
  bool Cut(size_t at) {
    std::string& t = out_.text;
    // A UTF-8 continuation byte at the cut means its character has already been partly written.
    // Those bytes are taken back up to and including the lead byte: cutting a two-byte character
    // after its first byte removes that byte and lowers at by one.
    if ((static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) {
      while (!t.empty() && at > 0 && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) {
        t.pop_back();
        --at;
      }
      if (!t.empty() && at > 0 && static_cast<unsigned char>(t.back()) >= 0xC0) {
        t.pop_back();
        --at;
      }
    }
    // Set after the step back, so read counts just the input bytes that the kept text really
    // stands for, and the cut marker reports that number.
    out_.read = at;
    out_.cut = true;
    return false;
  }

  std::string_view text_;
  size_t budget_;
  bool printable_;
  KeptText& out_;
};

}  // namespace

// Runs all searches side by side over the text and delays output, so a secret's first bytes are
// never written before it is known whether the rest follows. With budget npos nothing is cut,
// which is how Scrub uses it.
KeptText KeepText(std::string_view text, const std::vector<std::string>& secrets, size_t budget, bool printable) {
  KeptText kept;
  kept.text.reserve(std::min(budget, text.size()) + 8);
  KeptWriter writer(text, budget, printable, kept);
  std::vector<SecretSearch> searches;
  for (const std::string& secret : secrets)
    if (!secret.empty()) searches.emplace_back(secret);
  // Bytes before `written` are written; a byte is written only once no
  // secret's partial match holds it.
  size_t written = 0;
  constexpr size_t kChunk = 4096;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t pending = 0;
    const SecretSearch* found = nullptr;
    for (SecretSearch& s : searches) {
      // Step stands first in the condition so that each search advances on this byte even after
      // another has matched. If two secrets end on the same byte, the one earlier in the list is
      // masked.
      if (s.Step(text[i]) && found == nullptr) found = &s;
      pending = std::max(pending, s.matched);
    }
    if (found != nullptr) {
      const size_t start = i + 1 - found->text.size();
      if (!writer.Raw(written, start) || !writer.Mask(start)) return kept;
      written = i + 1;
      // Matching restarts after a mask, so a later match cannot begin inside bytes already
      // replaced, and start never falls before written.
      for (SecretSearch& s : searches) s.matched = 0;
      continue;
    }
    // The longest partial match holds back its own bytes: at i = 99 with 10 bytes pending, 90 are
    // free to write. Output waits for a full chunk, and the budget is tested while writing, so
    // reading runs somewhat past the cut.
    const size_t safe = i + 1 - pending;
    if (safe - written >= kChunk) {
      if (!writer.Raw(written, safe)) return kept;
      written = safe;
    }
  }
  // The input is over, so a partial match still pending is ordinary text and is written too. When
  // Raw stops at the budget it has already set read itself.
  if (writer.Raw(written, text.size())) kept.read = text.size();
  return kept;
}

std::string CutMarker(const char* what, size_t full_size, size_t kept) {
  return std::string(" ... [") + what + " of " + IntToStr(static_cast<int64_t>(full_size)) + " bytes, the first " +
         IntToStr(static_cast<int64_t>(kept)) + " kept]";
}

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
  // Reached just for a value outside the enumeration; the switch has no default, so compilers can
  // warn when a new verb is not handled.
  return "POST";
}

const std::vector<BeesOperation>& BeesOperations() {
// Expands the operation table into initialisers. #name makes the lookup text from the same token
// that names the method, so the two cannot drift apart.
#define TARVO_BEES_OPERATION_ROW(name, payload, entity, version, verb, prefix) \
  {#name, PayloadKind::payload, entity, version, BeesVerb::verb, prefix},
  static const std::vector<BeesOperation> kOperations = {TARVO_BEES_OPERATIONS(TARVO_BEES_OPERATION_ROW)};
#undef TARVO_BEES_OPERATION_ROW
  return kOperations;
}

// The pointer refers to an element of the static list and stays valid until the program ends.
const BeesOperation* FindBeesOperation(std::string_view name) {
  for (const BeesOperation& op : BeesOperations())
    if (op.name == name) return &op;
  return nullptr;
}

bool UploadSucceeded(BeesVerb verb, int status) {
  // A DELETE answered with 201 or 206 is not a success, though the same status is one for the
  // other verbs.
  if (verb == BeesVerb::kDelete) return status == 200 || status == 202 || status == 204;
  return status >= 200 && status <= 206;
}

std::string EnvelopeText(const BeesOperation& op, const Json& payload) {
  Json envelope = Json::object();
  envelope["entity"] = std::string(op.entity);
  envelope["version"] = std::string(op.version);
  // The payload is serialised first and stored as a string, so its quotes are escaped in the
  // envelope: an object {"a":1} is sent as "{\"a\":1}".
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
  // The generator is shared by all instances and changes with each draw, so drawing must stay
  // under the lock. Its first initialisation needs none, as the language makes that thread-safe.
  std::lock_guard<std::mutex> lock(mutex);
  std::uniform_int_distribution<int> digit(0, 15);
  for (char& c : guid) {
    if (c == 'x') c = kHex[digit(generator)];
    // Keeps two random bits and adds 8, which gives 8 to 11, the digits 8, 9, a and b. A digit
    // just written for an x is never a y, so it is not replaced again.
    if (c == 'y') c = kHex[(digit(generator) & 0x3) + 8];
  }
  return guid;
}

std::string UrlEncode(std::string_view text) { return UrlEncode(text, ""); }

std::string UrlEncode(std::string_view text, std::string_view also_plain) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned on purpose: with a signed char, bytes from 0x80 up would give a negative index into
  // kHex. A space becomes %20 and the byte 0xE9 becomes %E9.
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

std::string StoredReply(std::string_view reply, size_t full_size, const char* what) {
  KeptText kept = KeepText(reply, {}, kStoredReplyBytes, true);
  // The default of 0 is raised to the size of reply, so a caller holding the whole reply gets no
  // marker unless the budget cut it.
  full_size = std::max(full_size, reply.size());
  if (kept.cut || full_size > reply.size()) kept.text += CutMarker(what, full_size, kept.read);
  return std::move(kept.text);
}

TBeesAPI::TBeesAPI() : zSettings(TransportSettingsFromEnv()) { zHTTPClient = NewTransport(zSettings); }

TBeesAPI::~TBeesAPI() = default;

// Fills in what all requests share. With json false it makes the token form request, which leaves
// out the Authorization header because no token need exist yet. The body is left to the caller.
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
  // The transport's texts can repeat parts of the request or reply, so they are scrubbed here,
  // before callers build error messages and before the outage note below. The body stays as
  // received; KeepReply scrubs the copy that is stored.
  r.status_line = Scrub(r.status_line);
  r.error_text = Scrub(r.error_text);
  // Given up because the service stops: nobody's fault, the row stays open.
  if (r.error == TransportError::kAbandoned)
    db::OutageLatch::Note(db::DbError(r.error_text, db::DbErrorKind::kTransient));
  return r;
}

// A secret may be echoed in another spelling, such as "+" as %2B or a quote as \", so each form is
// searched for. Forms equal to one already listed are skipped, and so are empty secrets.
std::vector<std::string> TBeesAPI::SecretForms() const {
  std::vector<std::string> forms;
  auto add = [&forms](std::string form) {
    if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(std::move(form));
  };
  for (const std::string* secret : {&zClientSecret, &zBearerToken}) {
    if (secret->empty()) continue;
    add(*secret);
    add(UrlEncode(*secret));
    try {
      std::string escaped = JsonText(Json(*secret));
      // Takes off the quotes around the JSON string, since an echo may stand in the middle of a
      // longer one.
      add(escaped.substr(1, escaped.size() - 2));
    } catch (const std::exception&) {
      // A secret that is no valid UTF-8 has no JSON form to look for.
    }
  }
  return forms;
}

std::string TBeesAPI::Scrub(std::string_view text) const {
  return KeepText(text, SecretForms(), std::string::npos, false).text;
}

std::string TBeesAPI::Stored(std::string_view text, const char* what) const {
  KeptText kept = KeepText(text, SecretForms(), kStoredReplyBytes, true);
  if (kept.cut) kept.text += CutMarker(what, text.size(), kept.read);
  return std::move(kept.text);
}

// The raw body is moved in first and the stored head is then made from the member, so body must
// not be used after the move.
void TBeesAPI::KeepReply(std::string body) {
  zRawResponse = std::move(body);
  zLastResponse = Stored(zRawResponse, "reply");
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
  // With exceptions turned off, a body that is not JSON comes back as a discarded value. That
  // check has to precede is_object, because a discarded value is no object either and would get
  // the wrong message.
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
    // The member changes only when GetJSONStr returns; if it raises, the earlier token stays in
    // place.
    zBearerToken = GetJSONStr(reply, "access_token");
  } catch (const std::exception&) {
    zLastErrorMessage = "HTTP Error generating bearer token: " + StatusText(r);
    return false;
  }
  return true;
}

bool TBeesAPI::Upload(const BeesOperation& op, const Json& payload) {
  // Cleared before any check, so a call that fails early does not leave the previous call's reply
  // to be taken for its own.
  zLastResponse.clear();
  zRawResponse.clear();
  zLastErrorMessage.clear();
  zTraceId = std::string(op.trace_prefix) + NewTraceGuid();
  const bool is_delete = op.verb == BeesVerb::kDelete;
  auto fail = [&](const std::string& text) {
    zLastErrorMessage = (is_delete ? "Error: " : "") + text;
    return false;
  };
  // Checks the payload against the table before anything is sent: an object given to
  // CreateAccount, which takes an array, fails here without a request.
  bool kind_ok = op.payload == PayloadKind::kObject ? payload.is_object() : payload.is_array();
  if (!kind_ok)
    return fail("The payload of " + std::string(op.name) + " must be a JSON " +
                (op.payload == PayloadKind::kObject ? "object" : "array"));
  if (const std::string unsendable = UnsendableText(payload); !unsendable.empty()) return fail(unsendable);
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
    // Written without fail, so this text has no "Error: " in front even for DELETE. Only statuses
    // below 300 outside the verb's set get here, such as 201 for a DELETE.
    zLastErrorMessage = "HTTP Error: " + StatusText(r);
    return false;
  }
  KeepReply(std::move(r.body));
  return true;
}

// Defines a method per table row. The dereference is sound because the name looked up comes from
// the very table that BeesOperations is built from.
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
    // Drops the "&" that the loop leaves after the last parameter.
    if (!joined.empty()) joined.pop_back();
    url += "?" + joined;
  }
  zTraceId = "orders-get-v3-" + NewTraceGuid();
  HttpRequest request = PrepareRequest("GET", url, zTraceId, true);
  // Handed out before sending, so the caller has the full address to record even when the request
  // fails.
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
    // A 204 has no body, so both reply fields get this fixed text and a caller must not parse
    // RawResponse as JSON after it.
    zLastResponse = zRawResponse = "No content";
    return true;
  }
  if (r.status >= 200 && r.status <= 203) {
    KeepReply(std::move(r.body));
    return true;
  }
  zLastErrorMessage = "HTTP Error: " + StatusText(r);
  return false;
}

}  // namespace tarvo::bees
