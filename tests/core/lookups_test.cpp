/*
 * Checks the lookup routines against seeded databases. Row lookups hand back several columns
 * through the shared LookupResults slots, while single-value lookups write to an out parameter and
 * leave those slots alone. Most lookups take the company from SessionContext.CO, so it must be set
 * before they are called. Read errors surface as LookupError, except in slc_GetEXETitle, which
 * reports through the front end. Document numbers come from a registered procedure that tests can
 * replace, and they are drawn outside any open transaction.
 */
#include "core/lookups.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/db/dialect.h"
#include "core/globals.h"
#include "tests/support/test_support.h"

namespace tarvo {
namespace {

// Logs the session into company A without running a real login. Rows of company B in the tests are
// decoys that a lookup for A must not return.
class LookupsTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    if (!ConnectAll()) return;
    SessionContext.CO = "A";
  }
  void TearDown() override {
    // The registration is not tied to this fixture object, so a replaced procedure would otherwise
    // still answer in later tests.
    RegisterEmbeddedDocNoProcedure();  // undo a test's stand-in
    CoreTest::TearDown();
  }
  // Puts a non-empty value in every slot, so that a slot a lookup forgot to clear shows up
  // afterwards.
  static void FillLookupResults() {
    for (auto& t : LookupResults.Text) t = "stale";
    LookupResults.Int.fill(9);
    LookupResults.Dbl.fill(9);
    LookupResults.Flag.fill(true);
  }
  // Looks at all slots of the four arrays, including index 0, which the row lookups are not
  // asserted to fill.
  static bool LookupResultsCleared() {
    for (const auto& t : LookupResults.Text)
      if (!t.empty()) return false;
    for (auto i : LookupResults.Int)
      if (i) return false;
    for (auto d : LookupResults.Dbl)
      if (d != 0) return false;
    for (auto f : LookupResults.Flag)
      if (f) return false;
    return true;
  }
  // Starts from "unset", so a call that never wrote its out value cannot pass for a drawn number.
  // Exceptions go through to the test.
  std::string Draw(const std::string& co, const std::string& branch, const std::string& mod, const std::string& tp) {
    std::string number = "unset";
    sld_GenerateDocNo(co, branch, mod, tp, number);
    return number;
  }
};

TEST_F(LookupsTest, RowLookupsFillTheirSlots) {
  // Company B has a period with the same dates but number 8, so getting 7 proves that the company
  // is part of the search.
  Exec(store_db,
       "INSERT INTO SYSCodeMaster (CO, CodeType, Code, Description, UserFld1, UserFld2, UserFld3, AllowVAT, GLAccNo) "
       "VALUES ('A', 'DEBRSN', 'R1', 'Reason', 'u1', 'u2', 'u3', 'Y', 4100);"
       "INSERT INTO SysAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES "
       "('A', 7, '2024/03/01', '2024/03/31', 'Y', 'N'), ('B', 8, '2024/03/01', '2024/03/31', 'Y', 'Y');"
       "INSERT INTO STKUOMContainer (CO, ContainerID, Material, Name, Returnable, Size, UnitOfMeasurement) VALUES "
       "('A', 'C1', 'Glass', 'Bottle', -1, 0.75, 'L');"
       "INSERT INTO STKUOMPackage (CO, PackageID, Count, ItemCount, Name, Pack, Size, UnitOfMeasurement) VALUES "
       "('A', 'P1', 6, 24, 'Case', 'CS', 4.5, 'L');");
  // 2024/03/15 lies inside 2024/03/01 to 2024/03/31. The return value is the period number, with 0
  // standing for none, and the slots take the dates and the two flags.
  EXPECT_EQ(sld_GetPeriod("2024/03/15"), 7);
  EXPECT_EQ(LookupResults.Text[1], "2024/03/01");
  EXPECT_EQ(LookupResults.Text[2], "2024/03/31");
  EXPECT_EQ(LookupResults.Text[3], "Y");
  EXPECT_EQ(LookupResults.Text[4], "N");

  // Slot numbers start at 1 within each type, so the account number 4100 is Int[1] although five
  // text slots come before it.
  ASSERT_TRUE(sld_GetCodeMaster("DEBRSN", "R1"));
  EXPECT_EQ(LookupResults.Text[1], "Reason");
  EXPECT_EQ(LookupResults.Text[5], "Y");
  EXPECT_EQ(LookupResults.Int[1], 4100);

  ASSERT_TRUE(sld_GetUOMContainer("C1"));
  EXPECT_EQ(LookupResults.Text[2], "Bottle");
  // Returnable is stored as -1, so any non-zero number must read as true, not just 1.
  EXPECT_TRUE(LookupResults.Flag[1]);
  EXPECT_DOUBLE_EQ(LookupResults.Dbl[1], 0.75);

  ASSERT_TRUE(sld_GetUOMPackage("P1"));
  EXPECT_EQ(LookupResults.Text[1], "P1");
  EXPECT_EQ(LookupResults.Text[3], "CS");
  // Count and ItemCount share the Int array in that order, 6 then 24, and mixing them up would not
  // fail to compile.
  EXPECT_EQ(LookupResults.Int[1], 6);
  EXPECT_EQ(LookupResults.Int[2], 24);
  EXPECT_DOUBLE_EQ(LookupResults.Dbl[1], 4.5);
}

// A miss must not leave the previous lookup's values behind, since callers read the slots after
// the call and could take them for the new row.
TEST_F(LookupsTest, NotFoundClearsEveryLookupSlot) {
  struct Case {
    const char* name;
    std::function<bool()> lookup;  // true when it reported found
  };
  // The city lookup has no result to test, so its wrapper returns false and the cleared slots are
  // the real check.
  const std::vector<Case> cases = {
      {"period", [] { return sld_GetPeriod("2024/03/15") != 0; }},
      {"code master", [] { return sld_GetCodeMaster("DEBRSN", "missing"); }},
      {"city",
       [] {
         sld_GetCityDetail("missing");
         return false;
       }},
      {"container", [] { return sld_GetUOMContainer("missing"); }},
      {"package", [] { return sld_GetUOMPackage("missing"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilled for each case, because the case before has just cleared the slots.
    FillLookupResults();
    EXPECT_FALSE(c.lookup());
    EXPECT_TRUE(LookupResultsCleared());
  }
}

TEST_F(LookupsTest, OutValueLookups) {
  // The only parameter row belongs to company B, branch 02, while the session is company A.
  // Finding it proves that sld_Get_Param_Value searches by the company it is given and not by the
  // session's.
  Exec(store_db,
       "INSERT INTO DEBProvinceMst (CO, ProvCode, Description) VALUES ('A', 'GP', 'Gauteng'), ('B', 'WC', 'Cape');"
       "INSERT INTO DEBMunicipalMst (CO, MunCode, Description) VALUES ('A', 'M1', 'Metro');"
       "INSERT INTO STKBrands (CO, BrandID, BrandName) VALUES ('A', 'B1', 'Brand One');"
       "INSERT INTO SysLanguageMst (CultureCode, Code1, CountryCode) VALUES ('EN', 'en', 'ZA');"
       "INSERT INTO DEBCategory1 (CO, Category1, Description) VALUES ('A', 'C1', 'Retail');"
       "INSERT INTO DEBCategory2 (CO, Category2, Description) VALUES ('A', 'C2', 'Spaza');"
       "INSERT INTO DEBRegion (CO, Region, Description) VALUES ('A', 'N', 'North');"
       "INSERT INTO DEBRoute (CO, Route, Description) VALUES ('A', 'R7', 'Route 7');"
       "INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamValue) VALUES "
       "('B', '02', '', '', 1, 'WH2');");
  using Fn = std::function<void(const std::string&, std::string&)>;
  struct Case {
    const char* name;
    Fn lookup;
    std::string code, found;
  };
  // The language value is put together from two columns: Code1 "en" and CountryCode "ZA" give
  // "en-ZA". Province WC exists only for company B and so reads as empty.
  const std::vector<Case> cases = {
      {"province", sld_GetProvinceName, "GP", "Gauteng"},
      {"province of another company", sld_GetProvinceName, "WC", ""},
      {"municipality", sld_GetMunicipalityName, "M1", "Metro"},
      {"brand", sld_GetBrandName, "B1", "Brand One"},
      {"language", sld_GetDefaultLanguage, "EN", "en-ZA"},
      {"category 1", sld_GetDEBCategory1, "C1", "Retail"},
      {"category 2", sld_GetDEBCategory2, "C2", "Spaza"},
      {"region", sld_GetDEBRegion, "N", "North"},
      {"route", sld_GetDEBRoute, "R7", "Route 7"},
      {"route missing", sld_GetDEBRoute, "R8", ""},
      {"parameter of the given company",
       [](const std::string& no, std::string& out) { sld_Get_Param_Value("B", "02", "", "", std::stoi(no), out); }, "1",
       "WH2"},
      {"parameter missing",
       [](const std::string& no, std::string& out) { sld_Get_Param_Value("A", "02", "", "", std::stoi(no), out); }, "1",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FillLookupResults();
    // A miss must overwrite this with an empty string, so old text in the caller's variable cannot
    // be taken for a found name.
    std::string out = "stale";
    c.lookup(c.code, out);
    EXPECT_EQ(out, c.found);
    EXPECT_EQ(LookupResults.Text[1], "stale");  // out-value lookups leave the slots alone
  }
}

TEST_F(LookupsTest, CityDetailReadsNamesOnlyForCodesItHas) {
  // The city has a municipality code but an empty province code, so only one of the two name
  // lookups has anything to look for.
  Exec(store_db,
       "INSERT INTO DEBCityMst (CO, CityCode, CityName, ProvCode, MunCode, PostalCode) VALUES "
       "('A', 'JHB', 'Johannesburg', '', 'M1', '2001');"
       "INSERT INTO DEBMunicipalMst (CO, MunCode, Description) VALUES ('A', 'M1', 'Metro');");
  Exec(store_db, "DROP TABLE DEBProvinceMst;");  // reading it would raise
  sld_GetCityDetail("JHB");
  // Slots 1 and 2 hold the looked-up names, not the codes: M1 becomes "Metro", and the empty
  // province code gives an empty name.
  EXPECT_EQ(LookupResults.Text[1], "");
  EXPECT_EQ(LookupResults.Text[2], "Metro");
  EXPECT_EQ(LookupResults.Text[3], "2001");
  EXPECT_EQ(LookupResults.Text[4], "Johannesburg");

  // With a province code present the name has to be read, and the dropped table now makes the same
  // call fail.
  Exec(store_db, "UPDATE DEBCityMst SET ProvCode = 'GP';");
  try {
    sld_GetCityDetail("JHB");
    FAIL() << "no error";
  } catch (const LookupError& e) {
    // The text names sld_GetProvinceName, so the error comes from the inner lookup and is not
    // rewritten by sld_GetCityDetail. Only the start is compared, as the engine's text follows.
    EXPECT_EQ(std::string(e.what()).rfind("[SysLoadData.sld_GetProvinceName] SQL Error reading object "
                                          "\"DEBProvinceMst\".\r",
                                          0),
              0u)
        << e.what();
  }
}

TEST_F(LookupsTest, ReadErrorNamesRoutineAndTable) {
  // Makes the next database operation fail, which here is the read of SysAP. No table has to be
  // damaged for it.
  db::FaultInjector::Arm(1);
  try {
    sld_GetPeriod("2024/03/15");
    FAIL() << "no error";
  } catch (const LookupError& e) {
    // The full text can be compared here because the injected error has fixed wording, appended
    // after the carriage return.
    EXPECT_STREQ(e.what(), "[SysLoadData.sld_GetPeriod] SQL Error reading object \"SysAP\".\rinjected fault");
  }
}

TEST_F(LookupsTest, ExeTitle) {
  Exec(common_db, "INSERT INTO vcMainMenu (PgmName, DisplayName) VALUES ('TarvoStoreSvr', 'Tarvo Store Server');");
  struct Case {
    std::string file, title;
  };
  // The name is cut at its first dot before the search: "TarvoStoreSvr.old.exe" becomes
  // "TarvoStoreSvr". A name without a dot is used whole, and an unknown program gives an empty
  // title.
  const std::vector<Case> cases = {
      {"TarvoStoreSvr.exe", "Tarvo Store Server"},
      {"TarvoStoreSvr", "Tarvo Store Server"},
      {"TarvoStoreSvr.old.exe", "Tarvo Store Server"},
      {"Other.exe", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string title = "stale";
    slc_GetEXETitle(c.file, title);
    EXPECT_EQ(title, c.title);
  }
  // An unknown program is not an error, so nothing has been shown to the user so far.
  EXPECT_TRUE(fe.system_errors.empty());

  Exec(common_db, "DROP TABLE vcMainMenu;");
  std::string title = "stale";
  // A failed read does not throw here. It empties the title and shows one system error, so a
  // caller has no exception to catch.
  slc_GetEXETitle("TarvoStoreSvr.exe", title);
  EXPECT_EQ(title, "");
  ASSERT_EQ(fe.system_errors.size(), 1u);
  EXPECT_EQ(fe.system_errors[0].ErrorNo, "SLC-004");
  EXPECT_EQ(fe.system_errors[0].Message, "\rSQL Error on : vcMainMenu");
  EXPECT_EQ(fe.system_errors[0].Routine, "slc_GetEXETitle");
}

TEST_F(LookupsTest, DocNoArgumentChecks) {
  struct Case {
    std::string co, branch, mod, tp, text;
  };
  const std::string p = "SysLoadData.sld_GenerateDocNo] ";
  // The limits are 10 characters for company and branch, 3 for the module and 6 for the type, and
  // the bad values lie just past them. Blanks alone count as empty. In the first case company and
  // branch are both empty and the company is reported, so it is checked first.
  const std::vector<Case> cases = {
      {"", "", "DEB", "INV", p + "Invalid CO parameter: empty or null."},
      {"  ", "01", "DEB", "INV", p + "Invalid CO parameter: empty or null."},
      {"ABCDEFGHIJK", "01", "DEB", "INV", p + "CO parameter exceeds 10 characters: \"ABCDEFGHIJK\"."},
      {"A", "", "DEB", "INV", p + "Invalid BRANCH parameter: empty or null."},
      {"A", "01234567890", "DEB", "INV", p + "BRANCH parameter exceeds 10 characters: \"01234567890\"."},
      {"A", "01", "", "INV", p + "Invalid MODCODE parameter: empty or null."},
      {"A", "01", "DEBT", "INV", p + "MODCODE parameter exceeds 3 characters: \"DEBT\"."},
      {"A", "01", "DEB", "", p + "Invalid TXTP parameter: empty or null."},
      {"A", "01", "DEB", "INVOICE", p + "TXTP parameter exceeds 6 characters: \"INVOICE\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string number = "unset";
    try {
      sld_GenerateDocNo(c.co, c.branch, c.mod, c.tp, number);
      ADD_FAILURE() << "no error";
    } catch (const LookupError& e) {
      EXPECT_EQ(e.what(), c.text);
    }
    // The out value is "0" even though the call threw, so a caller that catches the error is not
    // left with its old number.
    EXPECT_EQ(number, "0");
  }
}

// Needs no database, as only the text is built: each parameter name becomes a colon placeholder,
// and the order is the order of the list.
TEST(DocNoCallText, SqlServerPassesTheFourParametersInOrder) {
  EXPECT_EQ(db::SqlServer().ExecProcedure("CORVALA_GENERATE_NUMBER", {"CO", "BRANCH", "MODCODE", "TXTP"}),
            "EXEC CORVALA_GENERATE_NUMBER :CO, :BRANCH, :MODCODE, :TXTP");
}

TEST_F(LookupsTest, DocNumbersAreConsecutiveAndSurviveRollback) {
  // The counter belongs to the combination of company, branch, module and type, starts at 1 and is
  // created on first use.
  EXPECT_EQ(Draw("A", "01", "DEB", "INV"), "1");
  EXPECT_EQ(Draw("A", "01", "DEB", "INV"), "2");
  EXPECT_EQ(Draw("A", "01", "DEB", "CRN"), "1");    // a counter per type
  EXPECT_EQ(Draw(" A ", "01", "DEB", "INV"), "1");  // bound with its blanks

  // A number is never drawn inside the caller's unit of work, whose rollback
  // could hand it out again.
  db::Connection& store = StoreDB();
  store.Begin();
  std::string number = "unset";
  // Inside an open transaction the call is refused with DbError rather than LookupError, and the
  // out value is still set to "0".
  EXPECT_THROW(sld_GenerateDocNo("A", "01", "DEB", "INV", number), db::DbError);
  EXPECT_EQ(number, "0");
  store.Rollback();
  // The refused call used up no number: after 1 and 2 the next is 3.
  EXPECT_EQ(Draw("A", "01", "DEB", "INV"), "3");

  // Drawn numbers are committed: another connection sees the counter.
  auto other = test::OpenEmbedded(dir.path(), "store.db");
  // The CRN counter is filtered out, leaving those of " A " and "A". A blank sorts before a
  // letter, so " A " is row 0 and "A", with last number 3, is row 1.
  db::ResultSet rs =
      other->Query("SELECT CO, LastNumber FROM DocNumberCounter WHERE ModCode = 'DEB' AND TxTp = 'INV' ORDER BY CO");
  ASSERT_EQ(rs.RowCount(), 2u);
  EXPECT_EQ(rs.Get(0, "CO").AsString(), " A ");
  EXPECT_EQ(rs.Get(1, "LastNumber").AsInteger(), 3);
}

TEST_F(LookupsTest, ProcedureWithoutAUsableNumberRaises) {
  // Start of the text for any failure around the procedure call. When the call works but gives no
  // usable number, the second text below is appended to it, so both appear in one message.
  const std::string what =
      "SysLoadData.sld_GenerateDocNo] SQL Error executing CORVALA_GENERATE_NUMBER for \"DEB\"/\"INV\".\r";
  const std::string failed = "SysLoadData.sld_GenerateDocNo] Failed to generate document number for \"DEB\"/\"INV\".";
  struct Case {
    const char* name;
    db::ResultSet reply;
    std::string text;
  };
  using Rows = std::vector<std::vector<std::optional<std::string>>>;
  // A reply of 0 and an empty reply both count as no number drawn. A value such as "12x" or a
  // missing NUMBER column fails while being read, so there only the outer text is fixed.
  const std::vector<Case> cases = {
      {"NUMBER 0", db::ResultSet({"NUMBER"}, Rows{{"0"}}), what + failed},
      {"no row", db::ResultSet({"NUMBER"}, Rows{}), what + failed},
      {"not an integer", db::ResultSet({"NUMBER"}, Rows{{"12x"}}), what},
      {"no NUMBER column", db::ResultSet({"Other"}, Rows{{"5"}}), what},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db::ResultSet reply = c.reply;
    // The reply is captured by value, because the registered procedure outlives this pass of the
    // loop. Registering again under the same name replaces the previous case's reply.
    db::RegisterEmbeddedProcedure("CORVALA_GENERATE_NUMBER",
                                  [reply](db::Connection&, const db::Params&) { return reply; });
    std::string number = "unset";
    try {
      sld_GenerateDocNo("A", "01", "DEB", "INV", number);
      ADD_FAILURE() << "no error";
    } catch (const LookupError& e) {
      // Compares only as many characters as the expected text has, leaving out any detail that
      // follows.
      EXPECT_EQ(std::string(e.what()).substr(0, c.text.size()), c.text);
    }
    EXPECT_EQ(number, "0");
  }
}

}  // namespace
}  // namespace tarvo
