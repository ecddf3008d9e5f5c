/*
 * Reads the connection settings from the environment and builds the transport that carries
 * requests to the platform. NewTransport wraps the libcurl transport in FaultSeamTransport, whose
 * Send asks TransportFaults whether this request must fail before passing it on. The armed fault
 * and the request count live in one process-wide state, so requests of separate transports count
 * together.
 */
#include "bees/transport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "core/strings.h"

namespace tarvo::bees {

const char* TransportErrorName(TransportError kind) {
  switch (kind) {
    case TransportError::kNone:
      return "none";
    case TransportError::kTimeout:
      return "time-out";
    case TransportError::kRefused:
      return "refused";
    case TransportError::kReset:
      return "reset";
    case TransportError::kTls:
      return "TLS";
    case TransportError::kDns:
      return "DNS";
    case TransportError::kOther:
      return "other";
    case TransportError::kTooLarge:
      return "too large";
    case TransportError::kAbandoned:
      return "abandoned";
  }
  return "other";
}

int64_t SecondsSetting(const char* name, int64_t fallback_ms) {
  const char* value = std::getenv(name);
  if (value == nullptr) return fallback_ms;
  double seconds = StrToFloatDef(value, 0);
  // Written as a negation so that NaN is refused too. "2.5" gives 2500 ms; "90000" is over a day
  // and gives the fallback.
  if (!(seconds > 0) || !std::isfinite(seconds) || seconds > 86400) return fallback_ms;
  int64_t ms = static_cast<int64_t>(std::llround(seconds * 1000));
  // A tiny setting such as "0.0001" rounds to 0 ms and is raised to 1.
  return ms > 0 ? ms : 1;
}

namespace {

struct FaultState {
  int64_t fail_at = 0;
  int64_t calls = 0;
  TransportError kind = TransportError::kNone;
};

FaultState& Faults() {
  static FaultState state;
  return state;
}

}  // namespace

TransportSettings TransportSettingsFromEnv() {
  TransportSettings s;
  if (const char* ca = std::getenv("TARVO_BEES_CA_BUNDLE")) s.ca_bundle = ca;
  s.connect_timeout_ms = SecondsSetting("TARVO_BEES_CONNECT_TIMEOUT", 15000);
  s.timeout_ms = SecondsSetting("TARVO_BEES_TIMEOUT", 60000);
  if (const char* mb = std::getenv("TARVO_BEES_MAX_REPLY_MB")) {
    const double value = StrToFloatDef(mb, 0);
    // "0.5" gives 524288 bytes. The floor of 1 matters because a limit of 0 means no bound in
    // HttpRequest.
    if (value > 0 && value <= 4096) s.max_reply_bytes = std::max<int64_t>(1, std::llround(value * 1024 * 1024));
  }
  return s;
}

std::string ReplyTooLargeText(int64_t max_reply_bytes) {
  return "reply larger than " + FloatToStr(RoundDecimals(2, static_cast<double>(max_reply_bytes) / (1024 * 1024))) +
         " MB";
}

std::unique_ptr<Transport> NewTransport(const TransportSettings& settings) {
  // Only the CA bundle is handed over here; time-outs and the reply limit travel in each
  // HttpRequest.
  return std::make_unique<FaultSeamTransport>(CreateCurlTransport(settings.ca_bundle));
}

void TransportFaults::Arm(int64_t fail_at, TransportError kind) {
  Faults() = {fail_at, 0, fail_at > 0 ? kind : TransportError::kNone};
}

void TransportFaults::Disarm() { Faults() = {}; }

int64_t TransportFaults::Calls() { return Faults().calls; }

// Counts even when disarmed. The test is for equality, so Arm(3, kReset) lets two requests pass,
// fails the third and lets the fourth through.
TransportError TransportFaults::Next() {
  FaultState& f = Faults();
  ++f.calls;
  return f.fail_at > 0 && f.calls == f.fail_at ? f.kind : TransportError::kNone;
}

HttpResponse FaultSeamTransport::Send(const HttpRequest& request) {
  TransportError fault = TransportFaults::Next();
  if (fault == TransportError::kNone) return inner_->Send(request);
  // Time-outs and resets strike after the request went out.
  if (fault == TransportError::kTimeout || fault == TransportError::kReset) inner_->Send(request);
  // Status stays -1 and the body empty, as when no reply arrived.
  HttpResponse lost;
  lost.error = fault;
  lost.error_text = std::string("injected fault: ") + TransportErrorName(fault);
  return lost;
}

}  // namespace tarvo::bees
