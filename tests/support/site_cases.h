// Case tables on two sites: the store's own branch, and a sharing site whose
// branch keeps its stock under kSharedStock and its debtors under
// kSharedDebtors (a SysBRShare row, read by the login's own routine).
//
//   class MyCases : public SiteCaseTest<MyFixture, MyCase> {};
//   INSTANTIATE_TEST_SUITE_P(Mine, MyCases, OnBothSites(kCases), EngineCaseName());
//
// GetParam() is the case; Shared() tells the site. Every case runs on both
// engines on each site ("<name>_Shared" on the sharing one). A fixture's
// single tests run so as TEST_P of a SiteTest<Fixture>:
//
//   class MyTest : public SiteTest<MyFixture> {};
//   INSTANTIATE_TEST_SUITE_P(Mine, MyTest, BothSites(), SiteParamName);
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/support/engine_cases.h"

namespace tarvo::test {

inline constexpr const char* kSharedStock = "S2";
inline constexpr const char* kSharedDebtors = "D2";

template <typename Case>
struct OnSite {
  Case c;
  bool shared;
  std::string name;
};

template <typename Case>
void PrintTo(const OnSite<Case>& s, std::ostream* os) {
  *os << ::testing::PrintToString(s.c) << (s.shared ? " (shared branches)" : "");
}

template <typename Case, size_t N>
auto OnBothSites(const Case (&cases)[N]) {
  std::vector<OnSite<Case>> all;
  for (const Case& c : cases) all.push_back({c, false, c.name});
  for (const Case& c : cases) all.push_back({c, true, std::string(c.name) + "_Shared"});
  return ::testing::Combine(::testing::ValuesIn(all), ::testing::Values(Engine::kSqlite, Engine::kOdbc));
}

template <typename Fixture, typename Case>
class SiteCaseTest : public EngineCaseTest<Fixture, OnSite<Case>> {
 public:
  static const OnSite<Case>& Site() { return EngineCaseTest<Fixture, OnSite<Case>>::GetParam(); }
  static const Case& GetParam() { return Site().c; }
  static bool Shared() { return Site().shared; }
};

template <typename Fixture>
class SiteTest : public Fixture, public ::testing::WithParamInterface<std::tuple<bool, Engine>> {
 protected:
  Engine DatabaseEngine() const override { return std::get<1>(GetParam()); }
  bool OnServer() const { return DatabaseEngine() == Engine::kOdbc; }
  static bool Shared() { return std::get<0>(GetParam()); }
};

inline auto BothSites() {
  return ::testing::Combine(::testing::Bool(), ::testing::Values(Engine::kSqlite, Engine::kOdbc));
}

// "Sqlite", "Odbc", "Shared", "Odbc_Shared".
std::string SiteParamName(const ::testing::TestParamInfo<std::tuple<bool, Engine>>& info);

// Makes the login branch share its stock and debtors: the SysBRShare row of
// the login company and branch in the store database at store_path
// (test_support.h's paths), then the login's shared branches loaded from it.
// False when they were not loaded as written.
bool ShareStockAndDebtors(const std::string& store_path);

// text with every field that is exactly from (fields apart by '|' or ';')
// read as to: the rows of a query as a sharing site keeps them.
std::string OnSharedBranch(const std::string& text, const std::string& from, const std::string& to);

}  // namespace tarvo::test
