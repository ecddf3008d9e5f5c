// Shared set-up of the platform tests.
//
// PlatformEnv: for its lifetime the client trusts the test CA through
// TARVO_BEES_CA_BUNDLE, loopback addresses bypass any proxy, the time-out
// settings are unset (or as a test sets them with Set) and the transport
// fault seam is disarmed; everything is put back afterwards.
//
// SweepTransportFaults: the transport twin of SweepDatabaseFaults. For n = 1,
// 2, ...: setup(), arm the n-th request to fail with kind, run(), disarm,
// verify(n). Ends after the first run that never reached the n-th request and
// returns that n; fails the test when limit runs were not enough.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bees/bees_api.h"
#include "bees/transport.h"
#include "tests/bees/support/platform_server.h"

namespace tarvo::test {

inline constexpr const char* kClientId = "client 7";
inline constexpr const char* kClientSecret = "s3cr&t=Zq9\"x";
inline constexpr const char* kCountry = "ZA";

class PlatformEnv {
 public:
  PlatformEnv();
  ~PlatformEnv();
  PlatformEnv(const PlatformEnv&) = delete;
  PlatformEnv& operator=(const PlatformEnv&) = delete;
  // Sets (or with nullopt unsets) a variable until the end of the scope.
  void Set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A client for server with the test credentials and country.
std::unique_ptr<bees::TBeesAPI> ClientFor(const PlatformServer& server);

int64_t SweepTransportFaults(bees::TransportError kind, const std::function<void()>& setup,
                             const std::function<void()>& run, const std::function<void(int64_t n)>& verify,
                             int64_t limit = 50);

}  // namespace tarvo::test
