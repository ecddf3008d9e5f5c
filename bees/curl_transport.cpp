// The libcurl transport: the only code that calls libcurl.
#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <string_view>

#include "bees/transport.h"

namespace tarvo::bees {

namespace {

// libcurl wants its global setup done before other use. call_once runs it a single time in the
// process and makes threads that arrive meanwhile wait for it.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Sorts libcurl's codes into the kinds callers see. Codes from a callback that stopped the
// transfer land in kOther; Send replaces that kind when its own flags tell the real cause.
TransportError KindOf(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return TransportError::kTimeout;
    case CURLE_COULDNT_CONNECT:
      return TransportError::kRefused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TransportError::kDns;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return TransportError::kReset;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return TransportError::kTls;
    default:
      return TransportError::kOther;
  }
}

std::string_view TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

// What the body callback writes into; a short count abandons the transfer.
struct BodySink {
  HttpResponse* reply;
  CURL* handle;
  int64_t max_bytes;  // 0: no bound
  // libcurl reports either stop as the same write error, so these two flags are what lets Send
  // tell them apart.
  bool too_large = false;
  bool out_of_memory = false;
};

// Room for the whole body at its first bytes: the length the reply gives
// (the bound when it gives none), so that the body is never copied as it
// grows. Pages are taken only as the body fills them.
void ReserveBody(BodySink& sink) {
  curl_off_t length = -1;
  curl_easy_getinfo(sink.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // A given length of 5000 under a bound of 1000 reserves 1000. With neither a length nor a bound,
  // room is not positive and nothing is reserved.
  int64_t room = length > 0 ? static_cast<int64_t>(length) : sink.max_bytes;
  if (sink.max_bytes > 0) room = std::min(room, sink.max_bytes);
  if (room > 0) sink.reply->body.reserve(static_cast<size_t>(room));
}

size_t OnBody(char* data, size_t size, size_t count, void* user) noexcept {
  auto* sink = static_cast<BodySink*>(user);
  const size_t n = size * count;
  // Checked before the append, so the body never grows past the bound. With a bound of 1000 and
  // 900 bytes held, a block of 100 is taken and one of 101 ends the transfer.
  if (sink->max_bytes > 0 && sink->reply->body.size() + n > static_cast<size_t>(sink->max_bytes)) {
    sink->too_large = true;
    return 0;
  }
  try {
    if (sink->reply->body.empty()) ReserveBody(*sink);
    sink->reply->body.append(data, n);
  } catch (...) {
    // An exception must not travel through libcurl's C code, so it becomes a flag and a short
    // count.
    sink->out_of_memory = true;
    return 0;
  }
  return n;
}

// One call per header line; a status line starts the headers of a new reply.
size_t OnHeader(char* data, size_t size, size_t count, void* user) noexcept try {
  auto* r = static_cast<HttpResponse*>(user);
  std::string_view line = TrimLineEnd(std::string_view(data, size * count));
  if (line.substr(0, 5) == "HTTP/") {
    r->status_line = std::string(line);
    // Keeps the headers of an interim reply, such as a 100 Continue, from mixing with those of the
    // final one.
    r->headers.clear();
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    r->headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  // The full length received must be returned, not the trimmed one: libcurl takes a different
  // count as an error.
  return size * count;
} catch (...) {
  return 0;
}

// Asks the request's abandon callback; true when it gives the request up.
bool Abandoned(const HttpRequest& request) noexcept {
  if (!request.abandon) return false;
  try {
    return request.abandon();
  } catch (...) {
    // A callback that throws counts as a wish to stop.
    return true;
  }
}

// Runs the transfer, polling the abandon callback every 100 ms.
CURLcode Perform(CURL* h, const HttpRequest& request, bool& abandoned) {
  abandoned = false;
  // Without a callback there is nothing to poll, so the plain blocking call is enough.
  if (!request.abandon) return curl_easy_perform(h);
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, h);
  CURLcode result = CURLE_OK;
  int running = 1;
  while (running > 0) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    // Comes before the abandon question, so a transfer that has just finished is not thrown away.
    if (running == 0) break;
    if (Abandoned(request)) {
      abandoned = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Returns early when the socket has work; 100 ms is only the longest wait between two abandon
    // checks.
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  if (!abandoned) {
    int left = 0;
    // The multi interface gives a transfer's own result only in these messages. Without reading
    // them a failed transfer would still look like CURLE_OK.
    while (CURLMsg* message = curl_multi_info_read(multi, &left))
      if (message->msg == CURLMSG_DONE && message->easy_handle == h) result = message->data.result;
  }
  // The handle is detached before the multi handle is freed. It still belongs to Send, which reads
  // the status from it afterwards.
  curl_multi_remove_handle(multi, h);
  curl_multi_cleanup(multi);
  return result;
}

// Holds only the path of the CA bundle. Each Send makes and frees its own handle, so calls share
// no connection or other transfer state.
class CurlTransport : public Transport {
 public:
  explicit CurlTransport(std::string ca_bundle) : ca_bundle_(std::move(ca_bundle)) { GlobalInit(); }

  HttpResponse Send(const HttpRequest& request) override {
    HttpResponse r;
    CURL* h = curl_easy_init();
    if (h == nullptr) {
      r.error = TransportError::kOther;
      r.error_text = "could not create an HTTP handle";
      return r;
    }
    // libcurl keeps a pointer to this list and does not copy it, so it is freed only after the
    // transfer.
    curl_slist* headers = nullptr;
    // "Expect:" keeps libcurl from waiting for a 100 Continue.
    headers = curl_slist_append(headers, "Expect:");
    for (const HttpHeader& header : request.headers)
      headers = curl_slist_append(headers, (header.name + ": " + header.value).c_str());

    char error_buffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for timeouts, which do not go well with several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    // A redirect is returned to the caller as the reply, with its own status.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // This sets the lowest version accepted; later TLS versions may still be negotiated.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_bundle_.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_bundle_.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout_ms));
    // Bounds the whole request, the connecting included.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout_ms));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    BodySink sink{&r, h, request.max_reply_bytes};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
    if (request.method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      // The body is not copied, so request must stay unchanged until Perform returns. The explicit
      // size lets it contain zero bytes.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      // PATCH, PUT or DELETE run as a POST with another method word, so their body is sent the
      // same way.
      if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    bool abandoned = false;
    CURLcode code = Perform(h, request, abandoned);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // A status can stand beside an error: a reply cut off for its size may keep its 200 while
    // error says kTooLarge. -1 means that no status arrived.
    r.status = status > 0 ? static_cast<int>(status) : -1;
    if (r.status < 0) r.status_line.clear();
    if (code != CURLE_OK) {
      r.error = KindOf(code);
      r.error_text = error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
      if (code == CURLE_UNSUPPORTED_PROTOCOL) r.error_text = "HTTPS only: " + r.error_text;
      if (sink.too_large) {
        r.error = TransportError::kTooLarge;
        r.error_text = ReplyTooLargeText(request.max_reply_bytes);
      } else if (sink.out_of_memory) {
        r.error = TransportError::kOther;
        r.error_text = "no memory left for the reply";
      } else if (abandoned) {
        r.error = TransportError::kAbandoned;
        r.error_text = "request abandoned: the service is stopping";
      }
      // Part of a body is never returned with an error; status and headers stay.
      r.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return r;
  }

 private:
  std::string ca_bundle_;
};

}  // namespace

std::unique_ptr<Transport> CreateCurlTransport(const std::string& ca_bundle) {
  return std::make_unique<CurlTransport>(ca_bundle);
}

}  // namespace tarvo::bees
