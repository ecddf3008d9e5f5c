// Case tables run on both engines: every case once on the embedded engine,
// under the case's own name, and once on the ODBC test server, as
// "Odbc_" + name (which gives it the label odbc, tests/CMakeLists.txt).
//
//   class MyCases : public EngineCaseTest<MyFixture, MyCase> {};
//   INSTANTIATE_TEST_SUITE_P(Mine, MyCases, OnBothEngines(kCases), EngineCaseName());
//
// In the tests GetParam() is the case, as in a table of one engine. The
// cases of a generator (::testing::Values(...)) run on both engines through
// CasesOnBothEngines; CasesOnEngines runs only some of them on the server.
//
// A fixture's single tests run on both engines as TEST_P of an
// EngineTest<Fixture>, instantiated with BothEngines():
//
//   class MyTest : public EngineTest<MyFixture> {};
//   INSTANTIATE_TEST_SUITE_P(Mine, MyTest, BothEngines(), EngineParamName);
//
// which names each test ".../Sqlite" or ".../Odbc".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/support/engines.h"

namespace tarvo::test {

template <typename Fixture, typename Case>
class EngineCaseTest : public Fixture, public ::testing::WithParamInterface<std::tuple<Case, Engine>> {
 public:
  using Cases = ::testing::WithParamInterface<std::tuple<Case, Engine>>;
  static const Case& GetParam() { return std::get<0>(Cases::GetParam()); }

 protected:
  Engine DatabaseEngine() const override { return std::get<1>(Cases::GetParam()); }
  bool OnServer() const { return DatabaseEngine() == Engine::kOdbc; }
};

template <typename Case, size_t N>
auto OnBothEngines(const Case (&cases)[N]) {
  return ::testing::Combine(::testing::ValuesIn(cases), ::testing::Values(Engine::kSqlite, Engine::kOdbc));
}

template <typename Generator>
auto CasesOnBothEngines(Generator cases) {
  return ::testing::Combine(cases, ::testing::Values(Engine::kSqlite, Engine::kOdbc));
}

// Each of cases on the embedded engine and only those of server_cases on the
// server: a representative part of a sweep that costs too much there whole.
template <typename Case>
auto CasesOnEngines(const std::vector<Case>& cases, const std::vector<Case>& server_cases) {
  std::vector<std::tuple<Case, Engine>> all;
  for (const Case& c : cases) all.emplace_back(c, Engine::kSqlite);
  for (const Case& c : server_cases) all.emplace_back(c, Engine::kOdbc);
  return ::testing::ValuesIn(all);
}

template <typename Fixture>
class EngineTest : public Fixture, public ::testing::WithParamInterface<Engine> {
 protected:
  Engine DatabaseEngine() const override { return GetParam(); }
  bool OnServer() const { return GetParam() == Engine::kOdbc; }
};

inline auto BothEngines() { return ::testing::Values(Engine::kSqlite, Engine::kOdbc); }

struct EngineCaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<std::tuple<Case, Engine>>& info) const {
    return Named(std::get<0>(info.param).name, std::get<1>(info.param));
  }
  // A case's name on its engine, for name generators of cases named otherwise.
  static std::string Named(const std::string& name, Engine engine) {
    return engine == Engine::kOdbc ? "Odbc_" + name : name;
  }
};

}  // namespace tarvo::test
