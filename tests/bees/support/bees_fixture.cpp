/*
 * Puts the process environment into a known state for a test and restores it from saved_, creates
 * API clients that point at the loopback platform, and repeats a piece of work with the transport
 * fault armed one request later on each run.
 */
#include "tests/bees/support/bees_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/bees/support/test_pki.h"

namespace tarvo::test {

PlatformEnv::PlatformEnv() {
  Set("TARVO_BEES_CA_BUNDLE", TestCertificates().ca_cert);
  Set("TARVO_BEES_CONNECT_TIMEOUT", std::nullopt);
  Set("TARVO_BEES_TIMEOUT", std::nullopt);
  Set("no_proxy", "127.0.0.1,localhost");
  Set("NO_PROXY", "127.0.0.1,localhost");
  bees::TransportFaults::Disarm();
}

PlatformEnv::~PlatformEnv() {
  bees::TransportFaults::Disarm();
  for (const auto& [name, value] : saved_) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
}

void PlatformEnv::Set(const std::string& name, const std::optional<std::string>& value) {
  // Only the first Set of a name records the old value, so a second Set cannot overwrite what the
  // destructor restores. A variable that did not exist is saved as nullopt and is unset again.
  if (!saved_.count(name)) {
    const char* old = getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value)
    setenv(name.c_str(), value->c_str(), 1);
  else
    unsetenv(name.c_str());
}

std::unique_ptr<bees::TBeesAPI> ClientFor(const PlatformServer& server) {
  auto api = std::make_unique<bees::TBeesAPI>();
  api->SetBaseURL(server.BaseURL());
  api->SetClientID(kClientId);
  api->SetClientSecret(kClientSecret);
  api->SetCountry(kCountry);
  return api;
}

int64_t SweepTransportFaults(bees::TransportError kind, const std::function<void()>& setup,
                             const std::function<void()>& run, const std::function<void(int64_t n)>& verify,
                             int64_t limit) {
  for (int64_t n = 1; n <= limit; ++n) {
    setup();
    bees::TransportFaults::Arm(n, kind);
    run();
    // For work that always sends 3 requests, n = 4 leaves Calls() at 3, so that undisturbed run is
    // still verified and 4 is returned.
    bool reached = bees::TransportFaults::Calls() >= n;
    bees::TransportFaults::Disarm();
    verify(n);
    if (!reached) return n;
  }
  ADD_FAILURE() << "work still reaching the fault after " << limit << " runs";
  return limit;
}

}  // namespace tarvo::test
