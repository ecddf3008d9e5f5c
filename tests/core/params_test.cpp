/*
 * Fills the parameter and VAT tables case by case, runs the loaders and checks what callers then
 * read. Defaults come from the common database and overrides from the store; par_LoadParameters
 * merges them into a list read by GetParamValue and into the slots of ModuleParams, and the two
 * can differ. The rows must be in place before the load, because the getters are checked against
 * what it left in memory. The VAT tests do the same with SysTax, VatRateList and GetVATRate. The
 * failure tests expect false from the loader and check the state it leaves, such as
 * SessionContext.LastError.
 */
#include "core/params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/globals.h"
#include "tests/support/test_support.h"

namespace tarvo {
namespace {

class ParamsTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    if (!ConnectAll()) return;
  }
  // A default row of vcSysParmControl.
  static std::string Default(const std::string& type, const std::string& mod, int no, const std::string& value) {
    // The arguments go into the SQL text as they are, so a value with a single quote would break
    // the statement.
    return "INSERT INTO vcSysParmControl (Suite, ParmType, ModCode, ParmNo, ParmName, DefaultValue) VALUES "
           "('CORVALA', '" +
           type + "', '" + mod + "', " + std::to_string(no) + ", 'P', '" + value + "');";
  }
  // An override row of SYSParameter.
  static std::string Override(const std::string& branch, const std::string& mod, int no, const std::string& value,
                              const std::string& co = "A") {
    // UserCode is written empty. co defaults to "A", the company the cases load, so a case must
    // pass another code to make a foreign row.
    return "INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamValue) VALUES ('" + co + "', '" +
           branch + "', '" + mod + "', '', " + std::to_string(no) + ", '" + value + "');";
  }
};

TEST_F(ParamsTest, OverridePriorityAndDistribution) {
  struct Case {
    const char* name;
    std::vector<std::string> defaults, overrides;
    std::string code;
    int no;
    // value is expected from the list, slot from ModuleParams. They differ for duplicates, for
    // numbers 0 and 301, and for the USER and SVR codes, whose slot stays empty.
    std::string value, slot;  // GetParamValue, ModuleParams
  };
  // Duplicates show how the two results part. With defaults "first" and "second" for CO 1 and an
  // override "X", only the first entry is overridden: the list gives "X" because its first match
  // counts, while the slot ends with "second" because the later entry is stored over it. The
  // module code case works the same way after sorting: A comes before Z although Z was inserted
  // first, so "a" becomes "X" and the slot holds "z".
  const std::vector<Case> cases = {
      {"company override wins over default",
       {Default("C", "", 65, "N")},
       {Override("", "", 65, "G")},
       "CO",
       65,
       "G",
       "G"},
      {"override of another company is not read",
       {Default("C", "", 65, "N")},
       {Override("", "", 65, "G", "B")},
       "CO",
       65,
       "N",
       "N"},
      {"branch override of the login branch",
       {Default("B", "", 134, "N")},
       {Override("01", "", 134, "Y")},
       "BRANCH",
       134,
       "Y",
       "Y"},
      {"branch override of another branch is not read",
       {Default("B", "", 134, "N")},
       {Override("02", "", 134, "Y")},
       "BRANCH",
       134,
       "N",
       "N"},
      {"STK is per branch: a company-level STK row is not read",
       {Default("M", "STK", 5, "D")},
       {Override("", "STK", 5, "X")},
       "STK",
       5,
       "D",
       "D"},
      {"STK row of the login branch is read",
       {Default("M", "STK", 5, "D")},
       {Override("01", "STK", 5, "X")},
       "STK",
       5,
       "X",
       "X"},
      {"GSM is per company: a branch-level GSM row is not read",
       {Default("M", "GSM", 7, "D")},
       {Override("01", "GSM", 7, "X")},
       "GSM",
       7,
       "D",
       "D"},
      {"GSM company-level row is read",
       {Default("M", "GSM", 7, "D")},
       {Override("", "GSM", 7, "X")},
       "GSM",
       7,
       "X",
       "X"},
      {"user-group override (empty group)",
       {Default("U", "", 3, "D")},
       {"INSERT INTO SYSGrpParam (CO, UserGroup, ParamNo, ParamValue) VALUES ('A', '', 3, 'X');"},
       "USER",
       3,
       "X",
       ""},
      {"override without a default is appended", {}, {Override("01", "SYS", 198, "Y")}, "SYS", 198, "Y", "Y"},
      {"module code differing in case is a new parameter",
       {Default("M", "STK", 9, "D")},
       {Override("01", "stk", 9, "X")},
       "STK",
       9,
       "D",
       "X"},
      {"duplicate defaults: first overridden, slot holds the second",
       {Default("C", "", 1, "first"), Default("C", "", 1, "second")},
       {Override("", "", 1, "X")},
       "CO",
       1,
       "X",
       "second"},
      {"duplicates of one branch number are taken in module code order",
       {Default("B", "Z", 1, "z"), Default("B", "A", 1, "a")},
       {Override("01", "", 1, "X")},
       "BRANCH",
       1,
       "X",
       "z"},
      {"duplicates of one code and number are taken in parameter type order",
       {Default("M", "BRANCH", 1, "m"), Default("B", "ZZZ", 1, "b")},
       {Override("01", "", 1, "X")},
       "BRANCH",
       1,
       "X",
       "m"},
      {"number 0 lives only in the list", {Default("C", "", 0, "zero")}, {}, "CO", 0, "zero", ""},
      {"number 301 lives only in the list", {Default("C", "", 301, "big")}, {}, "CO", 301, "big", ""},
      {"ParmType b in lower case takes the ModCode", {Default("b", " STK ", 4, "D")}, {}, "STK", 4, "D", "D"},
      {"ParmType b in lower case is not BRANCH", {Default("b", " STK ", 4, "D")}, {}, "BRANCH", 4, "", ""},
      {"SVR parameters are only in the list", {Default("M", "SVR", 2, "30")}, {}, "SVR", 2, "30", ""},
      {"code lookup ignores case", {Default("M", "SYS", 198, "Y")}, {}, "sys", 198, "Y", "Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tables are emptied before each case, so a row of an earlier case can neither act as a
    // default nor override one.
    Exec(common_db, "DELETE FROM vcSysParmControl;");
    Exec(store_db, "DELETE FROM SYSParameter; DELETE FROM SYSGrpParam;");
    for (const auto& sql : c.defaults) Exec(common_db, sql);
    for (const auto& sql : c.overrides) Exec(store_db, sql);
    // Cleared here so that a case expecting an empty slot cannot meet a value from the case before
    // it.
    ModuleParams.Clear();
    par_LoadParameters("A", "01");  // false: no VAT rates, which does not matter here
    EXPECT_EQ(GetParamValue(c.code, c.no), c.value);
    EXPECT_EQ(ModuleParams.Get(c.code, c.no), c.slot);
    // The three-argument form must overwrite out even when nothing is found: in the lower-case b
    // case that is asked for BRANCH, "stale" has to become "".
    std::string out = "stale";
    GetParamValue(c.code, c.no, out);
    EXPECT_EQ(out, c.value);
  }
}

TEST_F(ParamsTest, VatRateDateRule) {
  // Inserted out of SeqNo order: the load orders by SeqNo.
  Exec(store_db,
       "INSERT INTO SysTax (SeqNo, TaxCode, TaxDesc, TaxRate, FromDate, ToDate) VALUES "
       "(6, 'E', 'Exempt later', 20, '', ''),"
       "(2, 'S', 'Standard', 15, '2018/04/01', ''),"
       "(1, 'S', 'Standard old', 14, '', '2018/03/31'),"
       "(5, 'E', 'Exempt', 10, '', ''),"
       "(7, 'D', 'Date column', 5, '2019-01-01 00:00:00', '2019-12-31');");
  ASSERT_TRUE(par_LoadVATRates());
  ASSERT_EQ(VatRateList.size(), 5u);
  // The SeqNo values 1, 2, 5, 6 and 7 land at indexes 0 to 4, so the first entry is the old
  // standard rate and the last is the row with dashed dates. Those dates are stored with slashes
  // and without the time, the form in which GetVATRate is given its dates.
  EXPECT_EQ(VatRateList[0].Description, "Standard old");
  EXPECT_EQ(VatRateList[4].FromDate, "2019/01/01");
  EXPECT_EQ(VatRateList[4].ToDate, "2019/12/31");

  struct Case {
    std::string code, date;
    double rate;
  };
  // Both ends of a range belong to it: S gives 14 on 2018/03/31 and 15 on 2018/04/01. The code is
  // matched without regard to case, and a code or date that no row covers gives 0. The blank-date
  // cases hold while the server's date lies between 2018/04/01 and 2100/01/01.
  const std::vector<Case> cases = {
      {"S", "1999/12/31", 0},  // an empty FromDate means 2000/01/01
      {"S", "2000/01/01", 14}, {"s", "2018/03/31", 14}, {"S", "2018/04/01", 15},
      {"S", "2100/01/01", 15}, {"S", "2100/01/02", 0},  // an empty ToDate means 2100/01/01
      {"E", "2050/06/30", 10},                          // the lower SeqNo wins
      {"D", "2019/06/01", 5},  {"D", "2020/01/01", 0},  {"X", "2020/01/01", 0},
      {"S", "", 15},  // blank date: the server's date
      {"S", "   ", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + " on '" + c.date + "'");
    EXPECT_DOUBLE_EQ(GetVATRate(c.code, c.date), c.rate);
  }
}

TEST_F(ParamsTest, EmptySysTaxFailsAndGivesNoRates) {
  // An old rate is put in first to show that a failed load empties the list, so GetVATRate cannot
  // go on answering with 15.
  VatRateList.push_back(TVatRate{"S", "stale", 15, "", ""});
  EXPECT_FALSE(par_LoadVATRates());
  EXPECT_EQ(SessionContext.LastError, "NO VAT Rates Found.");
  EXPECT_TRUE(VatRateList.empty());
  EXPECT_EQ(GetVATRate("S", "2020/01/01"), 0);
}

TEST_F(ParamsTest, LoaderErrorsGiveFalseWithTheirText) {
  struct Case {
    const char* name;
    std::function<bool()> load;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"defaults", [] { return par_Load_ParamControl(); },
       "[SysLoadParams.par_Load_ParamControl] SQL Error reading \"vcSysParmControl\".\r\"injected fault\"."},
      {"overrides",
       [] {
         ParamIndex index;
         return par_LoadAllParam_Overrides(index, "A", "01", "");
       },
       "[SysLoadParams.par_LoadAllParam_Overrides] SQL Error loading parameter overrides. \"injected fault\"."},
      {"VAT rates", [] { return par_LoadVATRates(); },
       "[SysLoadParams.par_LoadVATRates] SQL Error reading \"SysTax\".\r\"injected fault\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LastError is cleared so that the text checked below comes from this case and not from the
    // loader before it.
    SessionContext.LastError.clear();
    // The fault is armed just before the load and disarmed right after it, so it cannot reach the
    // next case. Each loader returns false instead of throwing, and puts its own name and the
    // database's text into LastError.
    db::FaultInjector::Arm(1);
    EXPECT_FALSE(c.load());
    db::FaultInjector::Disarm();
    EXPECT_EQ(SessionContext.LastError, c.text);
  }
}

TEST_F(ParamsTest, FailedDefaultsStopTheLoadBeforeVatRates) {
  // With a rate in SysTax, an empty VatRateList can only mean that the VAT rates were not loaded,
  // not that there were none.
  Exec(store_db, "INSERT INTO SysTax (SeqNo, TaxCode, TaxRate) VALUES (1, 'S', 15);");
  Exec(common_db, "DROP TABLE vcSysParmControl;");
  EXPECT_FALSE(par_LoadParameters("A", "01"));
  EXPECT_TRUE(VatRateList.empty());
  // The company is recorded even though the load failed, so par_LoadedCompany is no sign of a
  // successful load.
  EXPECT_EQ(par_LoadedCompany(), "A");
}

}  // namespace
}  // namespace tarvo
