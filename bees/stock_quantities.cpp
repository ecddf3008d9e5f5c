#include "bees/stock_quantities.h"

#include "core/db/connection.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo::bees {

namespace {

constexpr const char* kBalanceColumns[] = {"Onhand", "PurOrder",    "SalesOrder", "Dispatch",
                                           "Laybye", "Consignment", "InTransit",  "Unpacked"};

struct Balance {
  double onhand = 0, sales_order = 0, dispatch = 0, laybye = 0, in_transit = 0;
};

Balance ReadBalance(const std::string& routine, const std::string& stock_code, const std::string& wh,
                    const std::string& branch, const std::string& co) {
  ClearLookupResults();
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", Trim(co).empty() ? SessionContext.CO : co);
  if (branch != "*ALL*") keys.Text("Branch", Trim(branch).empty() ? SessionContext.SHSTK : branch);
  keys.Text("StockCode", stock_code);
  if (!Trim(wh).empty()) keys.Text("WH", wh);

  db::ResultSet rows;
  ReadOrFail(Database::kStore,
             [&](const db::Dialect& d) {
               std::string sql = "SELECT ";
               bool first = true;
               for (const char* c : kBalanceColumns) {
                 sql += std::string(first ? "" : ", ") + "SUM([" + c + "]) AS [" + c + "]";
                 first = false;
               }
               sql += " FROM STKBalance" + d.NoLock();
               AppendWhere(sql, keys);
               return sql;
             },
             rows,
             {.text = "SQL Error Reading : STKBalance ",
              .error_no = "200009",
              .program = "SysSTK",
              .routine = routine,
              .raise = true});
  Balance b;
  if (rows.Empty()) return b;
  b.onhand = rows.Get(0, "Onhand").AsFloat();
  b.sales_order = rows.Get(0, "SalesOrder").AsFloat();
  b.dispatch = rows.Get(0, "Dispatch").AsFloat();
  b.laybye = rows.Get(0, "Laybye").AsFloat();
  b.in_transit = rows.Get(0, "InTransit").AsFloat();
  return b;
}

}  // namespace

double sk_GetOnhandStock(const std::string& stock_code, const std::string& wh, const std::string& branch,
                         const std::string& co) {
  return ReadBalance("sk_GetOnhandStock", stock_code, wh, branch, co).onhand;
}

double sk_GetAvailOnhandStock(const std::string& stock_code, const std::string& wh, const std::string& branch,
                              const std::string& co) {
  const Balance b = ReadBalance("sk_GetAvailOnhandStock", stock_code, wh, branch, co);
  const double committed = b.sales_order + b.laybye + b.dispatch + b.in_transit;
  return committed >= 0 ? b.onhand - committed : b.onhand + committed;
}

double sk_GetKitOnhandStock(const std::string& kit_stock_code, const std::string& wh, const std::string& branch,
                            const std::string& co) {
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", SessionContext.CO).Text("Branch", SessionContext.SHSTK).Text("StockCode", kit_stock_code);
  db::ResultSet rows;
  ReadOrFail(Database::kStore,
             [&](const db::Dialect& d) { return "SELECT * FROM STKKitMaster" + d.NoLock() + WhereSql(keys); }, rows,
             {.text = "SQL Error on Table: STKKitMaster :-",
              .error_no = "999999",
              .program = "Doz",
              .routine = "sk_GetKitOnhandStock",
              .raise = true});
  double total = 0;
  for (size_t i = 0; i < rows.RowCount(); ++i)
    if (rows.Get(i, "KitFixedCost").AsString() == "N")
      total += sk_GetAvailOnhandStock(rows.Get(i, "KitStockCode").AsString(), wh, branch, co);
  return total;
}

double sk_CalcSalesOrderQty(const std::string& stock_code, const std::string& wh) {
  SqlRow keys;
  keys.Text("T0.[CO]", SessionContext.CO)
      .Text("T0.[Branch]", SessionContext.SHDEB)
      .Text("T0.[TxTp]", "DEBSOR")
      .Text("T0.[StockCode]", stock_code);
  if (!Trim(wh).empty()) keys.Text("T0.[WH]", wh);
  db::ResultSet rows;
  ReadOrFail(Database::kStore,
             [&](const db::Dialect& d) {
               return "SELECT T0.[StockCode], T0.[LinkCode], T0.[Units], T2.[QtyDecimal],"
                      " SUM((T0.[Quantity] - CASE WHEN T0.[QtyInvoice] < T0.[Quantity] THEN T0.[QtyInvoice]"
                      " ELSE T0.[Quantity] END) * T0.[Units]) AS [QtyBalance]"
                      " FROM ORDDetails T0" +
                      d.NoLock() + " INNER JOIN ORDHeader T1" + d.NoLock() +
                      " ON T1.[CO] = T0.[CO] AND T1.[Branch] = T0.[Branch] AND T1.[TxTp] = T0.[TxTp]"
                      " AND T1.[DocNo] = T0.[DocNo] AND T1.[Status] < '8'"
                      " INNER JOIN STKMaster T2" +
                      d.NoLock() +
                      " ON T2.[CO] = T0.[CO] AND T2.[Branch] = T0.[SourceBranch] AND T2.[StockCode] = T0.[StockCode]"
                      " AND T2.[LinkCode] = T0.[LinkCode]" +
                      WhereSql(keys) + " GROUP BY T0.[StockCode], T0.[LinkCode], T0.[Units], T2.[QtyDecimal]";
             },
             rows,
             {.text = "SQL Error on Table: ORDDetails :-",
              .error_no = "999999",
              .program = "Doz",
              .routine = "sk_CalcSalesOrderQty",
              .raise = true});
  double total = 0;
  for (size_t i = 0; i < rows.RowCount(); ++i)
    total +=
        RoundDecimals(static_cast<int>(rows.Get(i, "QtyDecimal").AsInteger()), rows.Get(i, "QtyBalance").AsFloat());
  return total;
}

}  // namespace tarvo::bees
