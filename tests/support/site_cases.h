// Case tables on the sites a store meets: its own branch; a sharing site
// whose branch keeps its stock under kSharedStock and its debtors under
// kSharedDebtors (a SysBRShare row, read by the login's own routine); and,
// with OnEverySite / EverySite, a site where a second store (kOtherStore) of
// the same company draws on the same two branches in the same store
// database, its rows beside the login store's.
//
//   class MyCases : public SiteCaseTest<MyFixture, MyCase> {};
//   INSTANTIATE_TEST_SUITE_P(Mine, MyCases, OnBothSites(kCases), EngineCaseName());
//
// GetParam() is the case; Shared() tells a sharing site (both kinds),
// TwoStores() the site of two stores. Every case runs on both engines on
// each site ("<name>_Shared", "<name>_TwoStores"). A fixture's single tests
// run so as TEST_P of a SiteTest<Fixture>:
//
//   class MyTest : public SiteTest<MyFixture> {};
//   INSTANTIATE_TEST_SUITE_P(Mine, MyTest, BothSites(), SiteParamName);
//
// Set-up on a sharing site: ShareStockAndDebtors(store_path, TwoStores()),
// which on the site of two stores also writes the other store's SysBRShare
// row.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/support/engine_cases.h"

namespace tarvo::test {

inline constexpr const char* kSharedStock = "S2";
inline constexpr const char* kSharedDebtors = "D2";
// The second store of the site of two stores: a branch of the login company
// whose SysBRShare row names kSharedStock and kSharedDebtors too.
inline constexpr const char* kOtherStore = "03";

enum class SiteKind { kOwn, kShared, kTwoStores };

template <typename Case>
struct OnSite {
  Case c;
  bool shared;
  std::string name;
  bool two_stores = false;
};

template <typename Case>
void PrintTo(const OnSite<Case>& s, std::ostream* os) {
  *os << ::testing::PrintToString(s.c)
      << (s.two_stores ? " (two stores on shared branches)"
          : s.shared   ? " (shared branches)"
                       : "");
}

template <typename Case, size_t N>
auto CasesOn(const Case (&cases)[N], std::initializer_list<SiteKind> sites) {
  std::vector<OnSite<Case>> all;
  for (SiteKind site : sites)
    for (const Case& c : cases) {
      const std::string name = c.name;
      if (site == SiteKind::kOwn) all.push_back({c, false, name});
      if (site == SiteKind::kShared) all.push_back({c, true, name + "_Shared"});
      if (site == SiteKind::kTwoStores) all.push_back({c, true, name + "_TwoStores", true});
    }
  return ::testing::Combine(::testing::ValuesIn(all), ::testing::Values(Engine::kSqlite, Engine::kOdbc));
}

template <typename Case, size_t N>
auto OnBothSites(const Case (&cases)[N]) {
  return CasesOn(cases, {SiteKind::kOwn, SiteKind::kShared});
}

template <typename Case, size_t N>
auto OnEverySite(const Case (&cases)[N]) {
  return CasesOn(cases, {SiteKind::kOwn, SiteKind::kShared, SiteKind::kTwoStores});
}

template <typename Fixture, typename Case>
class SiteCaseTest : public EngineCaseTest<Fixture, OnSite<Case>> {
 public:
  static const OnSite<Case>& Site() { return EngineCaseTest<Fixture, OnSite<Case>>::GetParam(); }
  static const Case& GetParam() { return Site().c; }
  static bool Shared() { return Site().shared; }
  static bool TwoStores() { return Site().two_stores; }
};

template <typename Fixture>
class SiteTest : public Fixture, public ::testing::WithParamInterface<std::tuple<SiteKind, Engine>> {
 protected:
  Engine DatabaseEngine() const override { return std::get<1>(GetParam()); }
  bool OnServer() const { return DatabaseEngine() == Engine::kOdbc; }
  static bool Shared() { return std::get<0>(GetParam()) != SiteKind::kOwn; }
  static bool TwoStores() { return std::get<0>(GetParam()) == SiteKind::kTwoStores; }
};

inline auto BothSites() {
  return ::testing::Combine(::testing::Values(SiteKind::kOwn, SiteKind::kShared),
                            ::testing::Values(Engine::kSqlite, Engine::kOdbc));
}

inline auto EverySite() {
  return ::testing::Combine(::testing::Values(SiteKind::kOwn, SiteKind::kShared, SiteKind::kTwoStores),
                            ::testing::Values(Engine::kSqlite, Engine::kOdbc));
}

// "Sqlite", "Odbc", "Shared", "Odbc_Shared", "TwoStores", "Odbc_TwoStores".
std::string SiteParamName(const ::testing::TestParamInfo<std::tuple<SiteKind, Engine>>& info);

// Makes the login branch share its stock and debtors: the SysBRShare row of
// the login company and branch in the store database at store_path
// (test_support.h's paths), then the login's shared branches loaded from it.
// False when they were not loaded as written.
// With other_store, a second store (kOtherStore) of the login company draws
// on the same stock and debtor branches: its SysBRShare row beside the
// login's (the site of two stores).
bool ShareStockAndDebtors(const std::string& store_path, bool other_store = false);

// text with every field that is exactly from (fields apart by '|' or ';')
// read as to: the rows of a query as a sharing site keeps them.
std::string OnSharedBranch(const std::string& text, const std::string& from, const std::string& to);

}  // namespace tarvo::test
