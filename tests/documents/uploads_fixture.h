// Shared fixture of the store upload tests: common, store and head-office
// databases on SQLite, the store uploads registered, the service row and
// login of company "A", branch "01", and accounting period 7 around today in
// the store.
#pragma once

#include <string>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "core/triggers/handlers.h"
#include "documents/register.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo::test {

class UploadTest : public TriggerPassTest {
 protected:
  void SetUp() override {
    TriggerPassTest::SetUp();
    if (IsSkipped()) return;
    RegisterStoreUploads();
    SessionContext.CO = "A";
    SessionContext.Branch = SessionContext.SHSTK = "01";
    Exec(store_db, "INSERT INTO SysAP (CO, AP, FromDate, ToDate) VALUES ('A', 7, '2000/01/01', '2099/12/31');");
  }

  // Head office's rows of a query as "a|b;c|d", NULL as "NULL".
  static std::string HeadOffice(const std::string& sql) { return QueryRows(HeadOfficeDB(), sql); }

  // n balance rows of branch 01 in the store ("S0001" ... with OnHand i, link
  // code "L"), one of branch 02; head office holds an old row of each branch.
  // Where the login's stock lives under another branch, the rows of 01 are
  // kept there at both ends, and the store's 01 holds a stale one.
  void Balances(int n) {
    std::string sql = "DELETE FROM STKBalance;";
    for (int i = 1; i <= n; ++i)
      sql += "INSERT INTO STKBalance (CO, Branch, StockCode, LinkCode, WH, OnHand, AP, DTODate) VALUES ('A','01','S" +
             PadLeft(IntToStr(i), '0', 4) + "','L','W1'," + IntToStr(i) + ",7,'2026/01/13');";
    Exec(store_db, sql + "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES ('A','02','X','W1',1);");
    Exec(hq_db,
         "DELETE FROM STKBalance; INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES "
         "('A','01','OLD','W1',5),('A','02','KEEP','W1',6);");
    if (StockBranch() == "01") return;
    const std::string move = "UPDATE STKBalance SET Branch = " + QuotedStr(StockBranch()) + " WHERE Branch = '01';";
    Exec(store_db,
         move + "INSERT INTO STKBalance (CO, Branch, StockCode, WH, OnHand) VALUES ('A','01','STALE','W1',99);");
    Exec(hq_db, move);
  }
  // Head office's balances of branch 01 (of the stock branch that keeps
  // them): "old", "new" (n rows, OnHand 1..n, nothing else) or what else
  // they are.
  static std::string BalanceState(int n) {
    const std::string rows = HeadOffice(
        "SELECT COUNT(*), SUM(OnHand), SUM(StockCode = 'OLD'), SUM(COALESCE(LinkCode, 'x') = '') FROM STKBalance "
        "WHERE Branch = " +
        QuotedStr(StockBranch()));
    if (rows == "1|5|1|0") return "old";
    if (rows == IntToStr(n) + "|" + IntToStr(int64_t{n} * (n + 1) / 2) + "|0|" + IntToStr(n)) return "new";
    return "mixed: " + rows;
  }

  // A fresh LocalTrigger of type txtp for company "A", branch "01".
  static void SetLocal(const std::string& txtp, const std::string& stock_code = "", const std::string& doc_no = "") {
    LocalTrigger = TTriggerRecord{};
    LocalTrigger.CO = "A";
    LocalTrigger.Branch = "01";
    LocalTrigger.TxTp = txtp;
    LocalTrigger.StockCode = stock_code;
    LocalTrigger.DocNo = doc_no;
  }
  static bool Call(const std::string& handler) { return CallHandler(handler); }
};

}  // namespace tarvo::test
