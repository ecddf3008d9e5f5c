// The order exchange's new identifiers: a GUID and a line key, both new
// every time and of the form the platform keeps.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "bees/guids.h"

namespace tarvo::bees {
namespace {

TEST(Guids, GuidsAndLineKeysAreNewVersionFourIdentifiers) {
  const std::regex guid("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
  const std::regex key("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string g = NewGuid(), k = NewLineKey();
    EXPECT_TRUE(std::regex_match(g, guid)) << g;
    EXPECT_TRUE(std::regex_match(k, key)) << k;
    seen.insert(g);
    seen.insert(k);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace tarvo::bees
