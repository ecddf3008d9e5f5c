// HTTP transport of the platform client: one request in, one reply (or one
// transport failure) out.
//
// The only implementation that reaches the network is the libcurl one
// (NewTransport); no other code calls libcurl. It speaks HTTPS only, TLS 1.2
// or newer, always verifies the server's certificate chain and host name
// (against the CA bundle of the settings, or the system store when none is
// set), never follows redirects and never waits without limit: every request
// carries a connect and a whole-request time-out.
//
// A reply of any HTTP status is a reply, not a failure: status, status line,
// headers and body are given back as received. A transport failure (time-out,
// refused, reset, TLS, DNS, other) comes back as an error kind with the
// library's text; status and status line then hold what had arrived (-1 and ""
// when nothing had), the body is empty.
//
// Bounds: a reply whose body grows past max_reply_bytes is abandoned while it
// arrives (kTooLarge, "reply larger than N MB"); a request whose abandon
// callback says so (polled every 100 ms, the window's events run in the
// callback) is given up at once (kAbandoned). Nothing raises through the
// library's frames.
//
// Fault seam: every transport that NewTransport gives passes each request
// through TransportFaults first, which tests arm to make the N-th request from
// then on fail with a chosen kind. Refused and TLS faults fail before anything
// is sent; time-out and reset faults send the request and lose the reply, as
// the real failures do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::bees {

enum class TransportError { kNone, kTimeout, kRefused, kReset, kTls, kDns, kOther, kTooLarge, kAbandoned };

// "none", "time-out", "refused", "reset", "TLS", "DNS", "other", "too large",
// "abandoned".
const char* TransportErrorName(TransportError kind);

struct HttpHeader {
  std::string name, value;
};

struct HttpRequest {
  std::string method;               // GET, POST, PUT, PATCH, DELETE
  std::string url;                  // https:// only
  std::vector<HttpHeader> headers;  // sent in this order
  std::string body;                 // sent with every verb but GET
  int64_t connect_timeout_ms = 15000;
  int64_t timeout_ms = 60000;     // whole request, connect included
  int64_t max_reply_bytes = 0;    // 0: no bound
  std::function<bool()> abandon;  // true gives the request up; may be empty
};

struct HttpResponse {
  TransportError error = TransportError::kNone;
  std::string error_text;   // the library's text of a transport failure
  int status = -1;          // -1: no status line arrived
  std::string status_line;  // "HTTP/1.1 200 OK"
  std::vector<HttpHeader> headers;
  std::string body;
  bool Failed() const { return error != TransportError::kNone; }
};

class Transport {
 public:
  virtual ~Transport() = default;
  // Never raises.
  virtual HttpResponse Send(const HttpRequest& request) = 0;
};

// Settings of the platform's HTTPS connections, from the environment:
// TARVO_BEES_CA_BUNDLE (file of trusted roots; empty: the system store),
// TARVO_BEES_CONNECT_TIMEOUT (seconds, default 15) and TARVO_BEES_TIMEOUT
// (seconds for the whole request, default 60), TARVO_BEES_MAX_REPLY_MB (the
// largest reply body, default 32). A time-out that is not a number above 0
// gives the default; fractions of a second are allowed.
struct TransportSettings {
  std::string ca_bundle;
  int64_t connect_timeout_ms = 15000;
  int64_t timeout_ms = 60000;
  int64_t max_reply_bytes = int64_t{32} * 1024 * 1024;
};

// Seconds from the environment variable name as milliseconds; fallback_ms
// unless a number above 0 (at most a day) is set.
int64_t SecondsSetting(const char* name, int64_t fallback_ms);

// "reply larger than N MB".
std::string ReplyTooLargeText(int64_t max_reply_bytes);
TransportSettings TransportSettingsFromEnv();

// The libcurl transport with the settings' CA bundle, inside the fault seam.
std::unique_ptr<Transport> NewTransport(const TransportSettings& settings);

// Process-wide fault seam of the transports (tests).
class TransportFaults {
 public:
  // The fail_at-th request from now on fails with kind; 0 disarms.
  static void Arm(int64_t fail_at, TransportError kind);
  static void Disarm();
  static int64_t Calls();  // requests seen since the last Arm / Disarm
  // Counts one request; the kind it must fail with, or kNone.
  static TransportError Next();
};

// Passes requests through TransportFaults before inner sees them.
class FaultSeamTransport : public Transport {
 public:
  explicit FaultSeamTransport(std::unique_ptr<Transport> inner) : inner_(std::move(inner)) {}
  HttpResponse Send(const HttpRequest& request) override;

 private:
  std::unique_ptr<Transport> inner_;
};

// The libcurl implementation (curl_transport.cpp).
std::unique_ptr<Transport> CreateCurlTransport(const std::string& ca_bundle);

}  // namespace tarvo::bees
