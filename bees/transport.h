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
// Fault seam: every transport that NewTransport gives passes each request
// through TransportFaults first, which tests arm to make the N-th request from
// then on fail with a chosen kind. Refused and TLS faults fail before anything
// is sent; time-out and reset faults send the request and lose the reply, as
// the real failures do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::bees {

enum class TransportError { kNone, kTimeout, kRefused, kReset, kTls, kDns, kOther };

// "none", "time-out", "refused", "reset", "TLS", "DNS", "other".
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
  int64_t timeout_ms = 60000;       // whole request, connect included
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
// (seconds for the whole request, default 60). A time-out that is not a
// number above 0 gives the default; fractions of a second are allowed.
struct TransportSettings {
  std::string ca_bundle;
  int64_t connect_timeout_ms = 15000;
  int64_t timeout_ms = 60000;
};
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
