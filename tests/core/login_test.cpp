/*
 * Runs LoginCompany against store and common databases seeded by the fixture, then checks what it
 * leaves in the process-wide state. ServiceContext names the company and branch to log in.
 * SessionContext, ModuleParams, VatRateList and AccessRuleList receive the result, and
 * fe.system_errors records errors shown to the user. Rows and parameters must be in place before
 * LoginCompany is called, because the session is filled during that call. A refused login returns
 * false with SessionContext.LastError set, while a database error or an unconvertible parameter is
 * thrown.
 */
#include "core/login.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/globals.h"
#include "core/params.h"
#include "tests/support/test_support.h"

namespace tarvo {
namespace {

// Gives the tests company A with branch 01 and one VAT rate. A test then adds just the parameters
// and rows it is about, through the helpers below.
class LoginTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The inserts below need both databases open, so seeding stops here when connecting fails.
    if (!ConnectAll()) return;
    ServiceContext.ServiceCO = "A";
    ServiceContext.ServiceBranch = "01";
    AddCompany("A", "Alpha Co");
    AddBranch("A", "01", "Alpha Branch");
    // A single rate, so a VatRateList of size 1 after a second login shows that the list was
    // replaced and not appended to.
    Exec(store_db, "INSERT INTO SysTax (SeqNo, TaxCode, TaxDesc, TaxRate) VALUES (1, 'S', 'Standard', 15);");
  }
  // The details start with "Co" where AddBranch writes "Br", so a test can tell from the text
  // alone which row a session field came from. Arguments are joined into the SQL as they stand and
  // must not contain a single quote.
  void AddCompany(const std::string& co, const std::string& name) {
    Exec(store_db,
         "INSERT INTO SysCompany (CO, COName, COBusAddress1, COPhone, COBankName, COBranchCode, COAccNo) VALUES ('" +
             co + "', '" + name + "', 'Co street', 'Co phone', 'Co bank', 'Co bcode', 'Co acc');");
  }
  void AddBranch(const std::string& co, const std::string& branch, const std::string& name) {
    Exec(store_db,
         "INSERT INTO SysBranch (CO, Branch, BRName, BRBusAddress1, BRTel, BRBankName, BRBranchCode, BRAccNo, "
         "TradingBranch) VALUES ('" +
             co + "', '" + branch + "', '" + name +
             "', 'Br street', 'Br phone', 'Br bank', 'Br bcode', 'Br acc', 'Y');");
  }
  // A suite default of the common database (ParmType C, B or M + module code).
  void Default(const std::string& type, const std::string& mod, int no, const std::string& value) {
    // Company parameters are stored with type C and an empty module code, module parameters with
    // type M and their module. CO 69 is therefore Default("C", "", 69, ...) and SVR 2 is
    // Default("M", "SVR", 2, ...).
    Exec(common_db,
         "INSERT INTO vcSysParmControl (Suite, ParmType, ModCode, ParmNo, DefaultValue) VALUES ('CORVALA', '" + type +
             "', '" + mod + "', " + std::to_string(no) + ", '" + value + "');");
  }
  // A company's override in SYSParameter.
  void Override(const std::string& co, const std::string& branch, const std::string& mod, int no,
                const std::string& value) {
    // The empty columns decide the level: branch and module both empty is a CO parameter, a branch
    // with no module is a BRANCH parameter, and a module code makes it a parameter of that module.
    // UserCode stays empty, so the row is not tied to a user.
    Exec(store_db, "INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamValue) VALUES ('" + co +
                       "', '" + branch + "', '" + mod + "', '', " + std::to_string(no) + ", '" + value + "');");
  }
};

TEST_F(LoginTest, LoadsCompanyBranchPeriodSharesAndParameterValues) {
  ServiceContext.ServiceCO = "a";  // the company row's own spelling is kept
  // The period runs from 2000 to 2999 so that it covers the day of the run. SHCRD is left empty on
  // purpose, to tell an empty column from a missing share row.
  Exec(store_db,
       "INSERT INTO SysAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES ('A', 7, '2000/01/01', '2999/12/31', "
       "'Y', 'Y');"
       "INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP) VALUES "
       "('A', '01', '02', '', '03', '04', '05', '06');"
       "INSERT INTO SysCurrencyMst (CCYCode, CCYName, CCYSymbol, CCYNumCode) VALUES ('ZAR', 'Rand', 'R', 710);");
  Exec(common_db, "INSERT INTO vcSysAccess (Suite, ModCode, AccessNo, AccessName) VALUES ('CORVALA', 'UTL', 1, 'U');");
  // The blanks around these values show which parameters are trimmed: " ZAR " must still find the
  // currency row ZAR, and CO 80 loses its blanks while CO 30 keeps them.
  Default("C", "", 29, " Currency ");
  Default("C", "", 32, " ZAR ");
  Default("C", "", 30, " as stored ");
  Default("C", "", 80, " v80 ");
  Default("M", "SVR", 2, "30");
  // Set at company level, with no default added for GLG 29 by this test, so the 2 expected below
  // comes from the override.
  Override("A", "", "GLG", 29, "2");

  ASSERT_TRUE(LoginCompany()) << SessionContext.LastError;
  const TSessionContext& s = SessionContext;
  EXPECT_EQ(s.CO, "A");
  EXPECT_EQ(s.Branch, "01");
  EXPECT_EQ(s.COName, "Alpha Co");
  EXPECT_EQ(s.BRName, "Alpha Branch");
  EXPECT_EQ(s.TradingBranch, "Y");
  EXPECT_EQ(s.AP, 7);
  EXPECT_EQ(s.APFromDate, "2000/01/01");
  EXPECT_EQ(s.APToDate, "2999/12/31");
  EXPECT_EQ(s.SHSTK, "02");
  EXPECT_EQ(s.SHCRD, "");  // an empty column is taken as it stands
  EXPECT_EQ(s.SHDEB, "03");
  EXPECT_EQ(s.SHVIP, "06");
  EXPECT_EQ(s.SHCRDCO, "A");
  EXPECT_EQ(s.CCYCode, "ZAR");
  // The currency row wins over the name in CO 29, which would have given "Currency".
  EXPECT_EQ(s.CCYName, "Rand");
  EXPECT_EQ(s.CCYSymbol, "R");
  EXPECT_EQ(s.CCYNumCode, 710);
  EXPECT_EQ(s.CO30, " as stored ");
  EXPECT_EQ(s.CO80, "v80");
  // This test sets neither GLG 28 nor GLG 30, so these are the values a login gives when nothing
  // is stored.
  EXPECT_EQ(s.GLG28, "N");
  EXPECT_EQ(s.GLG29, 2);
  EXPECT_EQ(s.GLG30, 0);
  EXPECT_EQ(s.StkBldInterval, 30);
  EXPECT_EQ(VatRateList.size(), 1u);
  // Must stop the test on failure, since the next line indexes the first element.
  ASSERT_EQ(AccessRuleList.size(), 1u);
  EXPECT_EQ(AccessRuleList[0].AccessValue, "Y");
  EXPECT_EQ(s.COBankName, "Co bank");  // CO 69 empty: no default bank
}

// Optional rows may be missing without failing the login. Shared branches fall back to the login
// branch 01, the period to 0 with empty dates, and the currency name to the trimmed text of CO 29.
TEST_F(LoginTest, NoShareRowNoPeriodNoCurrencyRow) {
  Default("C", "", 29, " Currency ");
  ASSERT_TRUE(LoginCompany());
  const TSessionContext& s = SessionContext;
  for (const std::string* shared : {&s.SHSTK, &s.SHCRD, &s.SHDEB, &s.SHGLG, &s.SHPUR, &s.SHVIP})
    EXPECT_EQ(*shared, "01");
  EXPECT_EQ(s.AP, 0);
  EXPECT_EQ(s.APFromDate, "");
  EXPECT_EQ(s.CCYName, "Currency");
  EXPECT_EQ(s.StkBldInterval, 0);
}

TEST_F(LoginTest, MissingCompanyOrBranchRow) {
  ServiceContext.ServiceCO = "X";
  Exec(store_db, "DROP TABLE SysBranch;");  // reading it would raise
  // With SysBranch gone the call still returns false instead of throwing, which proves that the
  // company is checked before the branch is read.
  EXPECT_FALSE(LoginCompany());
  EXPECT_EQ(SessionContext.LastError, "Company Data NOT FOUND for Company: X");

  ServiceContext.ServiceCO = "A";
  ServiceContext.ServiceBranch = "02";
  // The table returns empty, so the branch read succeeds and finds no row. Company A exists, which
  // lets the login get as far as the branch.
  Exec(store_db, "CREATE TABLE SysBranch (CO TEXT, Branch TEXT);");
  EXPECT_FALSE(LoginCompany());
  EXPECT_EQ(SessionContext.LastError, "Branch Data NOT FOUND for Branch : [A] - 02");
  // A missing row is an ordinary refusal told through LastError, not a system error shown to the
  // user.
  EXPECT_TRUE(fe.system_errors.empty());
}

// With BRANCH 149 = Y the name, address, phone and bank come from the branch row, and the bank
// named by CO 69 is not used. With other values the company row supplies them, except that the CO
// 69 bank replaces the company's own bank.
TEST_F(LoginTest, Branch149ReplacesCompanyDetailsOnlyWhenExactlyY) {
  Exec(store_db,
       "INSERT INTO GLGBankMaster (CO, BankCode, BankName, BranchCode, BankAccNo) VALUES ('A', 'BNK', 'Default bank', "
       "'Def bcode', 'Def acc');");
  Default("C", "", 69, "BNK");
  struct Case {
    std::string value;
    std::string name, street, phone, bank, bcode, acc;
  };
  // Lower case "y" and " Y" with a leading blank count as no, so the value is compared without
  // trimming or folding case.
  const std::vector<Case> cases = {
      {"Y", "Alpha Branch", "Br street", "Br phone", "Br bank", "Br bcode", "Br acc"},
      {"y", "Alpha Co", "Co street", "Co phone", "Default bank", "Def bcode", "Def acc"},
      {" Y", "Alpha Co", "Co street", "Co phone", "Default bank", "Def bcode", "Def acc"},
      {"", "Alpha Co", "Co street", "Co phone", "Default bank", "Def bcode", "Def acc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("BRANCH 149 = '" + c.value + "'");
    // Removes the previous case's row, so that just one value of BRANCH 149 exists at a time.
    Exec(store_db, "DELETE FROM SYSParameter;");
    Override("A", "01", "", 149, c.value);
    ASSERT_TRUE(LoginCompany());
    const TSessionContext& s = SessionContext;
    EXPECT_EQ(s.COName, c.name);
    EXPECT_EQ(s.COBusAddress1, c.street);
    EXPECT_EQ(s.COPhone, c.phone);
    EXPECT_EQ(s.COBankName, c.bank);
    EXPECT_EQ(s.COBranchCode, c.bcode);
    EXPECT_EQ(s.COAccNo, c.acc);
  }
}

TEST_F(LoginTest, ParameterConversions) {
  struct Case {
    std::string mod;
    int no;
    std::string value;
    bool raises;
    // The session field to check, as a pointer to member. It is null in the cases that raise,
    // where no field is read.
    int64_t TSessionContext::*field;
    int64_t expected;
  };
  // A value that is no whole number fails the login naming the parameter.
  const std::vector<Case> cases = {
      {"SVR", 2, "", false, &TSessionContext::StkBldInterval, 0},
      {"SVR", 2, "  ", false, &TSessionContext::StkBldInterval, 0},
      {"SVR", 2, "30", false, &TSessionContext::StkBldInterval, 30},
      {"SVR", 2, "30 s", true, nullptr, 0},
      {"CO", 40, "7", false, &TSessionContext::CO40, 7},
      {"CO", 40, "12", false, &TSessionContext::CO40, 0},  // two characters: not converted
      {"CO", 40, "x", true, nullptr, 0},
      {"GLG", 29, "", false, &TSessionContext::GLG29, 4},
      {"GLG", 29, "2", false, &TSessionContext::GLG29, 2},
      {"GLG", 30, "5", false, &TSessionContext::GLG30, 5},
      {"GLG", 30, "five", true, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mod + " " + std::to_string(c.no) + " = '" + c.value + "'");
    // Starts each case with no defaults, so the value under test is the only one of its suite.
    Exec(common_db, "DELETE FROM vcSysParmControl;");
    // Another suite's default of the same parameter, before and after ours,
    // is not this suite's.
    const std::string other =
        "INSERT INTO vcSysParmControl (Suite, ParmType, ModCode, ParmNo, DefaultValue) VALUES "
        "('OTHER', '" +
        std::string(c.mod == "CO" ? "C" : "M") + "', '" + (c.mod == "CO" ? "" : c.mod) + "', " + std::to_string(c.no) +
        ", 'other');";
    // The text "other" is no number, so picking up this row for SVR 2 = "30" could not give the
    // expected 30. It is inserted on both sides of ours so that neither a first-row nor a last-row
    // read can pass by luck.
    Exec(common_db, other);
    Default(c.mod == "CO" ? "C" : "M", c.mod == "CO" ? "" : c.mod, c.no, c.value);
    Exec(common_db, other);
    if (c.raises) {
      try {
        LoginCompany();
        ADD_FAILURE() << "the login should fail";
      } catch (const std::invalid_argument& e) {
        // For SVR 2 = "30 s" the text is: Parameter SVR 2 '30 s' is not a whole number.
        EXPECT_EQ(std::string(e.what()),
                  "Parameter " + c.mod + " " + std::to_string(c.no) + " '" + c.value + "' is not a whole number");
      }
    } else {
      ASSERT_TRUE(LoginCompany());
      EXPECT_EQ(SessionContext.*c.field, c.expected);
    }
  }
}

// No row may run with parameters that could not be read: a failed parameter
// read fails the login with the loader's text; only an empty SysTax does not.
TEST_F(LoginTest, FailedParameterReadFailsTheLogin) {
  struct Case {
    const char* table;
    bool common;   // a table of the common database
    bool emptied;  // emptied instead of made unreadable
    bool logs_in;
    std::string last_error;  // its start
  };
  // The expected texts stop at the opening quote, because what follows comes from the database
  // engine.
  const Case cases[] = {
      {"vcSysParmControl", true, false, false,
       "[SysLoadParams.par_Load_ParamControl] SQL Error reading \"vcSysParmControl\".\r\""},
      {"SYSParameter", false, false, false,
       "[SysLoadParams.par_LoadAllParam_Overrides] SQL Error loading parameter overrides. \""},
      {"SysTax", false, false, false, "[SysLoadParams.par_LoadVATRates] SQL Error reading \"SysTax\".\r\""},
      {"SysTax", false, true, true, "NO VAT Rates Found."},
  };
  // Serves as a witness: StkBldInterval becomes 30 only if parameter values were taken into the
  // session.
  Default("M", "SVR", 2, "30");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.emptied ? " empty" : " unreadable"));
    const std::string& path = c.common ? common_db : store_db;
    const std::string t = c.table;
    // Renaming makes reads fail while keeping the rows. The emptied case copies them to Hidden
    // first, since the table itself must stay readable.
    Exec(path, c.emptied ? "CREATE TABLE Hidden AS SELECT * FROM " + t + "; DELETE FROM " + t + ";"
                         : "ALTER TABLE " + t + " RENAME TO Hidden;");
    EXPECT_EQ(LoginCompany(), c.logs_in);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(SessionContext.LastError.rfind(c.last_error, 0), 0u) << SessionContext.LastError;
    EXPECT_EQ(SessionContext.StkBldInterval, c.logs_in ? 30 : 0);  // nothing is read after a failure
    // Undoes the change before the next case, which needs both the original table and the name
    // Hidden free.
    Exec(path, c.emptied ? "INSERT INTO " + t + " SELECT * FROM Hidden; DROP TABLE Hidden;"
                         : "ALTER TABLE Hidden RENAME TO " + t + ";");
  }
}

TEST_F(LoginTest, DatabaseErrorsShowTheSystemErrorAndRaise) {
  // Names a default bank, so that the login goes on to read GLGBankMaster in the last case.
  Default("C", "", 69, "BNK");
  struct Case {
    std::string table, error_no, message, routine;
  };
  // SysBRShare differs from the others: it has its own error number and no colon after the table
  // name.
  const std::vector<Case> cases = {
      {"SysCompany", "999999", "SQL Error on Table: SysCompany:", "sli_LoadCompany"},
      {"SysBranch", "999999", "SQL Error on Table: SysBranch:", "sli_LoadBranch"},
      {"SysBRShare", "500007", "SQL Error on Table: SysBRShare", "sli_SharedBranches"},
      {"SysCurrencyMst", "999999", "SQL Error on Table: SysCurrencyMst :-", "sli_LoadCCYDetails"},
      {"GLGBankMaster", "999999", "SQL Error on Table: GLGBankMaster :-", "sli_LoadDefaultBank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Exec(store_db, "ALTER TABLE " + c.table + " RENAME TO Hidden;");
    // Drops the error of the previous case, so the count of one below belongs to this login alone.
    fe.system_errors.clear();
    EXPECT_THROW(LoginCompany(), db::DbError);
    // Restores the table before the assertions, as the next case must get past this one to reach
    // its own.
    Exec(store_db, "ALTER TABLE Hidden RENAME TO " + c.table + ";");
    ASSERT_EQ(fe.system_errors.size(), 1u);
    const SystemErrorInfo& e = fe.system_errors[0];
    EXPECT_EQ(e.ErrorNo, c.error_no);
    // Only the start is compared, since the engine's own text may follow the second carriage
    // return.
    EXPECT_EQ(e.Message.rfind("\r" + c.message + "\r", 0), 0u) << e.Message;
    EXPECT_EQ(e.Routine, c.routine);
    EXPECT_EQ(e.PrgName, "SysLogIn");
  }
}

TEST_F(LoginTest, NothingOfThePreviousCompanySurvives) {
  AddCompany("B", "Beta Co");
  AddBranch("B", "01", "Beta Branch");
  // One override for each level that Override can write, because values of all three must vanish
  // when company B logs in.
  Override("A", "", "", 65, "G");
  Override("A", "01", "", 134, "Y");
  Override("A", "01", "SYS", 198, "Y");
  ASSERT_TRUE(LoginCompany());
  // Asserted first, as the empty values expected for company B would prove nothing if these had
  // not been loaded.
  ASSERT_EQ(ModuleParams.Get("CO", 65), "G");
  ASSERT_EQ(ModuleParams.Get("BRANCH", 134), "Y");
  ASSERT_EQ(ModuleParams.Get("SYS", 198), "Y");

  ServiceContext.ServiceCO = "B";
  ASSERT_TRUE(LoginCompany());
  EXPECT_EQ(SessionContext.COName, "Beta Co");
  EXPECT_EQ(ModuleParams.Get("CO", 65), "");
  EXPECT_EQ(ModuleParams.Get("BRANCH", 134), "");
  EXPECT_EQ(ModuleParams.Get("SYS", 198), "");
  EXPECT_EQ(GetParamValue("CO", 65), "");
  ASSERT_EQ(VatRateList.size(), 1u);

  // A load that fails before the VAT rates leaves none of the last company's.
  Exec(common_db, "DROP TABLE vcSysParmControl;");
  // Company B's rate is still in the list at this point, so the empty list below shows that it is
  // cleared before the parameters are read.
  ASSERT_FALSE(LoginCompany());
  EXPECT_TRUE(VatRateList.empty());

  // A failed login leaves no company details behind.
  ServiceContext.ServiceCO = "Z";
  EXPECT_FALSE(LoginCompany());
  EXPECT_EQ(SessionContext.COName, "");
  EXPECT_EQ(SessionContext.BRName, "");
  // The requested company code stays in the session even though the login failed; the names are
  // what is cleared.
  EXPECT_EQ(SessionContext.CO, "Z");
}

}  // namespace
}  // namespace tarvo
