// Shared fixture of the ranging tests: store, head-office and common
// databases (on the engine of DatabaseEngine), company "A" logged in at branch "01", whose shared
// stock branch is "02" (the ranging target), with price code "P1" (CO 33)
// and warehouse "W1" (SYSParameter 1 of branch 02), a fake clock, and
// helpers for global items and for reading what both databases hold.
#pragma once

#include <string>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/login.h"
#include "core/strings.h"
#include "globalstock/ranging.h"
#include "tests/support/test_support.h"

namespace tarvo::test {

class RangingTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    if (!ConnectAll()) return;
    SetClock(&clock);
    ServiceContext.ServiceCO = "A";
    ServiceContext.ServiceBranch = "01";
    SessionContext.ProgramVersion = "1.2.3";
    Exec(store_db,
         "INSERT INTO SysCompany (CO, COName) VALUES ('A', 'Alpha');"
         "INSERT INTO SysBranch (CO, Branch, BRName, TradingBranch) VALUES ('A', '01', 'One', 'Y');"
         "INSERT INTO SysBRShare (CO, Branch, SHSTK) VALUES ('A', '01', '02');"
         "INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamValue) VALUES "
         "('A', '', '', '', 33, 'P1'), ('A', '02', '', '', 1, 'W1');");
    ASSERT_TRUE(LoginCompany()) << SessionContext.LastError;
    ASSERT_EQ(SessionContext.SHSTK, "02");
  }

  // What the goods-received voucher asks for: range the item to the login's
  // shared stock branch.
  static RangeInput Range(const std::string& stock_code, int64_t mode = 1) {
    return {.mode = mode, .co = "A", .branch = SessionContext.SHSTK, .stock_code = stock_code, .link_code = ""};
  }

  // A GSMMaster row at head office; more is "Column='value', ..." pairs.
  void GlobalItem(const std::string& stock_code, const std::string& link_code, const std::string& type,
                  const std::string& more = "") {
    std::string columns = "StockCode, LinkCode, StockType, Description1", values;
    values = "'" + stock_code + "','" + link_code + "','" + type + "','Global " + stock_code + link_code + "'";
    size_t i = 0;
    while (i < more.size()) {
      size_t eq = more.find('=', i), end = more.find(", ", eq);
      columns += ", " + more.substr(i, eq - i);
      values += "," + more.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
      i = end == std::string::npos ? more.size() : end + 2;
    }
    Exec(hq_db, "INSERT INTO GSMMaster (" + columns + ") VALUES (" + values + ")");
  }

  static std::string Rows(db::Connection& c, const std::string& sql) { return QueryRows(c, sql); }
  static std::string Hq(const std::string& sql) { return Rows(HeadOfficeDB(), sql); }
  static std::string Store(const std::string& sql) { return Rows(StoreDB(), sql); }

  // Every column but RecID of every row of table, in key order.
  static std::string Table(db::Connection& c, const std::string& table, const std::string& order) {
    db::ResultSet rs = c.Query("SELECT * FROM " + table + " ORDER BY " + order);
    std::string out = table + ":";
    for (size_t r = 0; r < rs.RowCount(); ++r) {
      out += "\n";
      for (size_t k = 0; k < rs.ColumnCount(); ++k) {
        if (SameText(rs.Columns()[k], "RecID")) continue;
        db::Field f = rs.Get(r, k);
        out += (f.IsNull() ? "NULL" : f.AsString()) + "|";
      }
    }
    return out + "\n";
  }

  // The ranged item tables of one database.
  static std::string Items(db::Connection& c) {
    return Table(c, "STKMaster", "CO, Branch, StockCode, LinkCode") +
           Table(c, "STKPrice", "CO, Branch, StockCode, LinkCode, PriceCode") +
           Table(c, "STKAltBarcodes", "CO, Branch, StockCode, LinkCode, Barcode") +
           Table(c, "STKKitMaster", "CO, Branch, StockCode, KitStockCode, KitLinkCode") +
           Table(c, "STKMstSplitCodes", "CO, Branch, StockCode, SplitCode") +
           Table(c, "STKBalance", "CO, Branch, StockCode, WH");
  }

  // Items with each balance row's date stamp shown as "<server date>": the
  // stamp is the server's date, which moves on when runs fall either side of
  // midnight; compare two runs' rows so.
  static std::string ItemsAnyDay(db::Connection& c) {
    std::string items = Items(c);
    const size_t balances = items.find("STKBalance:");
    const db::ResultSet rs = c.Query("SELECT DISTINCT DTODate FROM STKBalance WHERE DTODate IS NOT NULL");
    for (size_t r = 0; r < rs.RowCount(); ++r) {
      const std::string date = "|" + rs.Get(r, size_t{0}).AsString() + "|";
      int y = 0, m = 0, d = 0;
      if (!ParseDate(date.substr(1, date.size() - 2), y, m, d)) continue;
      for (size_t at = items.find(date, balances); at != std::string::npos; at = items.find(date, at + 1))
        items.replace(at, date.size(), "|<server date>|");
    }
    return items;
  }

  static int64_t Count(db::Connection& c, const std::string& table, const std::string& where = "") {
    return c.Query("SELECT COUNT(*) AS n FROM " + table + (where.empty() ? "" : " WHERE " + where))
        .Get(0, "n")
        .AsInteger();
  }

  FakeClock clock;
};

}  // namespace tarvo::test
