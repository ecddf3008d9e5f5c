#include "tests/support/site_cases.h"

#include "core/globals.h"
#include "core/login.h"
#include "core/strings.h"
#include "tests/support/test_support.h"

namespace tarvo::test {

bool ShareStockAndDebtors(const std::string& store_path) {
  const std::string co = QuotedStr(SessionContext.CO), branch = QuotedStr(SessionContext.Branch);
  ExecSql(store_path,
          "DELETE FROM SysBRShare; INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, "
          "SHVIP) VALUES (" +
              co + ", " + branch + ", " + QuotedStr(kSharedStock) + ", " + branch + ", " + QuotedStr(kSharedDebtors) +
              ", " + branch + ", " + branch + ", " + branch + ")");
  return sli_SharedBranches() && SessionContext.SHSTK == kSharedStock && SessionContext.SHDEB == kSharedDebtors;
}

std::string SiteParamName(const ::testing::TestParamInfo<std::tuple<bool, Engine>>& info) {
  const bool odbc = std::get<1>(info.param) == Engine::kOdbc;
  if (!std::get<0>(info.param)) return odbc ? "Odbc" : "Sqlite";
  return odbc ? "Odbc_Shared" : "Shared";
}

std::string OnSharedBranch(const std::string& text, const std::string& from, const std::string& to) {
  std::string out, field;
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
