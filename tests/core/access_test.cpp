/*
 * Seeds small rows into the common and store databases, runs the access loaders on them and checks
 * the rules they leave behind. The loaders return only true or false. The rules land in the global
 * AccessRuleList and RepAccessRuleList and the error text in SessionContext.LastError, so each
 * test must put its rows in before the load and read the globals after it.
 */
#include "core/access.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "tests/support/test_support.h"

namespace tarvo {
namespace {

class AccessTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // A value inherited from the shell would change which users start with "Y", so the variable is
    // cleared before and after each test.
    unsetenv("TARVO_PRIVILEGED_USERS");
    if (!ConnectAll()) return;
    // The third row belongs to another suite. A load must skip it, which the list size of 2 checks
    // later.
    Exec(common_db,
         "INSERT INTO vcSysAccess (Suite, ModCode, AccessNo, AccessName) VALUES "
         "('CORVALA', 'UTL', 1, 'Utilities'), ('CORVALA', 'STK', 2, 'Stock'), ('OTHER', 'UTL', 9, 'Not ours');");
  }
  void TearDown() override {
    unsetenv("TARVO_PRIVILEGED_USERS");
    CoreTest::TearDown();
  }
  // Returns null when no rule matches. The pointer goes into the global list, so look the rule up
  // again after each load.
  static const TAccessRule* Rule(const std::string& mod, int64_t no) {
    for (const auto& r : AccessRuleList)
      if (r.ModCode == mod && r.AccessNo == no) return &r;
    return nullptr;
  }
};

TEST_F(AccessTest, PrivilegedUsersStartWithUtlRules) {
  struct Case {
    std::optional<std::string> env;
    std::string user, utl;
  };
  // With the variable unset only "SYSTEM" is privileged, and case counts. Set but empty, it
  // privileges nobody, not even SYSTEM. A list is split at commas and the blank before a name is
  // ignored.
  const std::vector<Case> cases = {
      {std::nullopt, "SYSTEM", "Y"}, {std::nullopt, "system", "N"},    {std::nullopt, "CLERK", "N"},
      {"", "SYSTEM", "N"},           {"ADMIN, SYSTEM", "SYSTEM", "Y"}, {"ADMIN, SYSTEM", "ADMIN", "Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.env ? "env '" + *c.env + "'" : std::string("no env")) + " user " + c.user);
    if (c.env)
      setenv("TARVO_PRIVILEGED_USERS", c.env->c_str(), 1);
    else
      unsetenv("TARVO_PRIVILEGED_USERS");
    SessionContext.UserCode = c.user;
    ASSERT_TRUE(acc_Load_AccessControl());
    // Still 2 on the sixth pass: a load replaces the list and does not append to it.
    ASSERT_EQ(AccessRuleList.size(), 2u);
    ASSERT_NE(Rule("UTL", 1), nullptr);
    EXPECT_EQ(Rule("UTL", 1)->AccessValue, c.utl);
    // Privilege reaches only the UTL rules; STK starts at "N" even for a privileged user.
    EXPECT_EQ(Rule("STK", 2)->AccessValue, "N");
  }
}

TEST_F(AccessTest, UserValueWinsOverGroupValue) {
  // STK 2 has both a group value "G" and a user value "U", so the result shows which is applied
  // last.
  Exec(store_db,
       "INSERT INTO SYSGrpAccess (CO, UserGroup, ModCode, AccessNo, Options) VALUES ('A', '', 'STK', 2, 'G');"
       "INSERT INTO SYSUserAccess (CO, Branch, UserCode, ModCode, AccessNo, Options) VALUES "
       "('A', '01', 'SYSTEM', 'STK', 2, 'U'),"
       "('A', '02', 'SYSTEM', 'UTL', 1, 'other branch'),"
       "('A', '01', 'SYSTEM', 'POS', 7, 'Y');");
  ASSERT_TRUE(acc_LoadAccess("A", "01", "SYSTEM"));
  EXPECT_EQ(Rule("STK", 2)->AccessValue, "U");
  EXPECT_EQ(Rule("UTL", 1)->AccessValue, "Y");  // the other branch's row is not read
  ASSERT_NE(Rule("POS", 7), nullptr);           // not in vcSysAccess: appended
  EXPECT_EQ(Rule("POS", 7)->AccessValue, "Y");
  EXPECT_EQ(Rule("POS", 7)->AccessName, "");
}

TEST_F(AccessTest, ReportAccessLevels) {
  Exec(store_db,
       "INSERT INTO SysRepAccessLevel (AccessLevel, Description) VALUES (3, 'Three'), (1, 'One'), (2, 'Two'), "
       "(4, 'Four');"
       "INSERT INTO SYSGrpRepAccess (CO, UserGroup, AccessLevel) VALUES ('A', '', 1), ('A', '', 2), "
       "('OTHERCO', '', 4), ('A', '', 99);"
       "INSERT INTO SYSUserRepAccess (CO, Branch, UserCode, AccessLevel, AllowAccess) VALUES "
       "('A', '01', 'SYSTEM', 1, 0), ('A', '01', 'SYSTEM', 2, 2), ('A', '01', 'SYSTEM', 3, 1), "
       "('A', '02', 'SYSTEM', 4, 0), ('A', '01', 'SYSTEM', 98, 1);");
  ASSERT_TRUE(acc_Load_RepAccess("A", "01", "SYSTEM"));
  ASSERT_EQ(RepAccessRuleList.size(), 4u);
  // Level 1 is refused by AllowAccess 0 and level 3 allowed by 1; level 2, with a group row and
  // the value 2, ends refused. Level 4 has rows only for another company and another branch, so it
  // keeps the default, allowed. Levels 98 and 99 are not in SysRepAccessLevel and add no rule.
  const bool expected[] = {false, false, true, true};  // levels 1..4 in AccessLevel order
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("level " + std::to_string(i + 1));
    EXPECT_EQ(RepAccessRuleList[i].AccessLevel, static_cast<int64_t>(i + 1));
    EXPECT_EQ(RepAccessRuleList[i].Allowed, expected[i]);
  }
}

TEST_F(AccessTest, DuplicateReportLevelFailsTheLoad) {
  Exec(store_db, "INSERT INTO SysRepAccessLevel (AccessLevel, Description) VALUES (1, 'One'), (1, 'Again');");
  EXPECT_FALSE(acc_LoadAccess("A", "01", "SYSTEM"));
  EXPECT_EQ(SessionContext.LastError.rfind("[SysLoadAccess.acc_Load_RepAccess] SQL Error on SysRepAccessLevel: ", 0),
            0u)
      << SessionContext.LastError;
  // The first row was already added when the second one failed, and it stays in the list.
  EXPECT_EQ(RepAccessRuleList.size(), 1u);
}

TEST_F(AccessTest, LoaderErrorsGiveFalseWithTheirText) {
  Exec(common_db, "DROP TABLE vcSysAccess;");
  EXPECT_FALSE(acc_LoadAccess("A", "01", "SYSTEM"));
  EXPECT_EQ(SessionContext.LastError.rfind(
                "[SysLoadAccess.acc_Load_AccessControl] SQL Error reading \"vcSysAccess\".\r\"", 0),
            0u)
      << SessionContext.LastError;

  Exec(store_db, "DROP TABLE SYSUserAccess;");
  AccessIndex index;
  // Called directly, because vcSysAccess is still gone and acc_LoadAccess would fail on that as
  // well.
  EXPECT_FALSE(acc_LoadAllAccess_Overrides(index, "A", "01", "", "SYSTEM"));
  EXPECT_EQ(SessionContext.LastError.rfind("[SysLoadAccess.acc_LoadAllAccess_Overrides] SQL Error loading access "
                                           "overrides. \"",
                                           0),
            0u)
      << SessionContext.LastError;
}

}  // namespace
}  // namespace tarvo
