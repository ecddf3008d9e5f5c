/*
 * Sets up and names the sites of a case table: rows in SysBRShare make a branch draw on shared
 * stock and debtor branches, and OnSharedBranch rewrites expected rows to match. SessionContext
 * must already hold the login's company and branch, since the rows are built from them.
 */
#include "tests/support/site_cases.h"

#include "core/globals.h"
#include "core/login.h"
#include "core/strings.h"
#include "tests/support/test_support.h"

namespace tarvo::test {

namespace {

// The SysBRShare row of a branch of the login company that keeps its stock
// and debtors under the sharing site's branches.
std::string ShareRow(const std::string& branch_code) {
  const std::string co = QuotedStr(SessionContext.CO), branch = QuotedStr(branch_code);
  return "INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP) VALUES (" + co + ", " + branch +
         ", " + QuotedStr(kSharedStock) + ", " + branch + ", " + QuotedStr(kSharedDebtors) + ", " + branch + ", " +
         branch + ", " + branch + ");";
}

}  // namespace

bool ShareStockAndDebtors(const std::string& store_path, bool other_store) {
  // Clearing the table first makes a repeated set-up leave just these rows.
  ExecSql(store_path,
          "DELETE FROM SysBRShare; " + ShareRow(SessionContext.Branch) + (other_store ? ShareRow(kOtherStore) : ""));
  // The load stands first in the condition, so the session's fields are compared after it.
  return sli_SharedBranches() && SessionContext.SHSTK == kSharedStock && SessionContext.SHDEB == kSharedDebtors;
}

std::string SiteParamName(const ::testing::TestParamInfo<std::tuple<SiteKind, Engine>>& info) {
  const bool odbc = std::get<1>(info.param) == Engine::kOdbc;
  switch (std::get<0>(info.param)) {
    case SiteKind::kOwn:
      return odbc ? "Odbc" : "Sqlite";
    case SiteKind::kShared:
      return odbc ? "Odbc_Shared" : "Shared";
    case SiteKind::kTwoStores:
      return odbc ? "Odbc_TwoStores" : "TwoStores";
  }
  return "";
}

std::string OnSharedBranch(const std::string& text, const std::string& from, const std::string& to) {
  std::string out, field;
  // The added ';' closes the last field inside the loop and is dropped again at the end. With from
  // 01 and to S2, A|01;B|010 becomes A|S2;B|010.
  for (char ch : text + ";") {
    if (ch == '|' || ch == ';') {
      out += (field == from ? to : field);
      out += ch;
      field.clear();
    } else {
      field += ch;
    }
  }
  out.pop_back();
  return out;
}

}  // namespace tarvo::test
