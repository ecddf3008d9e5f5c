// Shared fixture of the purchase-order, deal and voucher tests: common, store
// and head-office databases on SQLite, this family's handlers registered, the
// service row and login of company "A", branch "01".
#pragma once

#include <string>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/triggers/handlers.h"
#include "documents/register.h"
#include "tests/support/trigger_fixture.h"

namespace tarvo::test {

class OrdersTest : public TriggerPassTest {
 protected:
  void SetUp() override {
    TriggerPassTest::SetUp();
    RegisterOrderDealVoucherHandlers();
    SessionContext.CO = "A";
    SessionContext.Branch = "01";
  }

  // "a|b;c|d": the rows of a query, NULL as "NULL".
  static std::string Rows(db::Connection& c, const std::string& sql) {
    db::ResultSet rs = c.Query(sql);
    std::string out;
    for (size_t r = 0; r < rs.RowCount(); ++r) {
      if (r) out += ";";
      for (size_t k = 0; k < rs.ColumnCount(); ++k) {
        if (k) out += "|";
        db::Field f = rs.Get(r, k);
        out += f.IsNull() ? "NULL" : f.AsString();
      }
    }
    return out;
  }
  static std::string Store(const std::string& sql) { return Rows(StoreDB(), sql); }
  static std::string HeadOffice(const std::string& sql) { return Rows(HeadOfficeDB(), sql); }

  // A fresh trigger record of company "A", branch "01".
  static void SetTrigger(TTriggerRecord& t, const std::string& txtp, const std::string& stock_code,
                         const std::string& account, const std::string& doc_no) {
    t = TTriggerRecord{};
    t.CO = "A";
    t.Branch = "01";
    t.TxTp = txtp;
    t.StockCode = stock_code;
    t.Account = account;
    t.DocNo = doc_no;
  }

  // Calls a registered handler.
  static bool Call(const std::string& handler) {
    HandlerFn fn = FindHandler(handler);
    if (!fn) {
      ADD_FAILURE() << handler << " is not registered";
      return false;
    }
    return fn();
  }
};

}  // namespace tarvo::test
