#include "bees/stock_quantities.h"

#include <string_view>
#include <vector>

#include "core/db/connection.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo::bees {

namespace {

// The failure of a read of table in routine: raised, as the stock routines'.
ReadFailure TableReadError(const std::string& table, const char* routine) {
  return {.text = "SQL Error on Table: " + table + " :-",
          .error_no = "999999",
          .program = "Doz",
          .routine = routine,
          .raise = true};
}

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
  if (branch != "*ALL*") keys.Text("Branch", Trim(branch).empty() ? StockBranch() : branch);
  keys.Text("StockCode", stock_code);
  if (!Trim(wh).empty()) keys.Text("WH", wh);

  db::ResultSet rows;
  std::string sums;
  for (const char* c : kBalanceColumns)
    sums += std::string(sums.empty() ? "" : ", ") + "SUM([" + c + "]) AS [" + c + "]";
  ReadOrFail(Database::kStore, Select(sums).From("STKBalance").Where(keys), rows,
             {.text = "SQL Error Reading : STKBalance ",
              .error_no = "200009",
              .program = "SysSTK",
              .routine = routine,
              .raise = true});
  Balance b;
  if (rows.Empty()) return b;
  b.onhand = FloatOf(rows, 0, "Onhand");
  b.sales_order = FloatOf(rows, 0, "SalesOrder");
  b.dispatch = FloatOf(rows, 0, "Dispatch");
  b.laybye = FloatOf(rows, 0, "Laybye");
  b.in_transit = FloatOf(rows, 0, "InTransit");
  return b;
}

// Branch codes as the database compares them: letter case and trailing
// blanks ignored.
bool SameBranch(std::string_view a, std::string_view b) { return SameText(SharedBranch(a, ""), SharedBranch(b, "")); }

// The lines of the stores whose stock the login's stock branch keeps, each
// under the debtor branch that store files its orders under: the login
// branch; every branch of the login company whose SysBRShare row names the
// stock branch as SHSTK; the stock branch itself unless its own row names
// another.
Condition StoresOfTheStockBranch() {
  const std::string stock = StockBranch();
  db::ResultSet rows;
  ReadOrFail(Database::kStore,
             Select("[Branch], [SHSTK], [SHDEB]")
                 .From("SysBRShare")
                 .Where(SqlRow::Bracketed().Text("CO", SessionContext.CO))
                 .OrderBy("[Branch]"),
             rows, TableReadError("SysBRShare", "sk_CalcSalesOrderQty"));
  auto store = [](std::string_view branch, std::string_view debtors) {
    return Condition(SqlRow().Text("T0.[Branch]", debtors).Text("T0.[SourceBranch]", branch));
  };
  std::vector<Condition> stores{store(SessionContext.Branch, DebtorBranch())};
  bool stock_has_a_row = false;
  for (size_t i = 0; i < rows.RowCount(); ++i) {
    const std::string branch = TextOf(rows, i, "Branch");
    if (SameBranch(branch, stock)) stock_has_a_row = true;
    if (SameBranch(branch, SessionContext.Branch) || !SameBranch(SharedBranch(TextOf(rows, i, "SHSTK"), branch), stock))
      continue;
    stores.push_back(store(branch, SharedBranch(TextOf(rows, i, "SHDEB"), branch)));
  }
  // A stock branch without a row of its own keeps its own stock and debtors.
  if (!stock_has_a_row && !SameBranch(stock, SessionContext.Branch)) stores.push_back(store(stock, stock));
  return Condition::AnyOf(stores);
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
  keys.Text("CO", SessionContext.CO).Text("Branch", StockBranch()).Text("StockCode", kit_stock_code);
  db::ResultSet rows;
  ReadOrFail(Database::kStore, Select().From("STKKitMaster").Where(keys), rows,
             TableReadError("STKKitMaster", "sk_GetKitOnhandStock"));
  double total = 0;
  for (size_t i = 0; i < rows.RowCount(); ++i)
    if (TextOf(rows, i, "KitFixedCost") == "N")
      total += sk_GetAvailOnhandStock(TextOf(rows, i, "KitStockCode"), wh, branch, co);
  return total;
}

double sk_CalcSalesOrderQty(const std::string& stock_code, const std::string& wh) {
  SqlRow keys;
  keys.Text("T0.[CO]", SessionContext.CO).Text("T0.[TxTp]", "DEBSOR").Text("T0.[StockCode]", stock_code);
  if (!Trim(wh).empty()) keys.Text("T0.[WH]", wh);
  const Condition stores = StoresOfTheStockBranch();
  db::ResultSet rows;
  // The lines, each with its one open order (T1: stores sharing a debtor
  // branch number their orders alike) and the stock item (T2) where the
  // lines' items are kept: the login's stock branch.
  const SqlRow open_order =
      SameColumns("T1", "T0", {"CO", "Branch", "SourceBranch", "TxTp", "DocNo"}).Compare("T1.[Status]", "<", "8");
  const SqlRow item = SqlRow()
                          .Sql("T2.[CO]", "T0.[CO]")
                          .Text("T2.[Branch]", StockBranch())
                          .Sql("T2.[StockCode]", "T0.[StockCode]")
                          .Sql("T2.[LinkCode]", "T0.[LinkCode]");
  ReadOrFail(Database::kStore,
             Select("T0.[StockCode], T0.[LinkCode], T0.[Units], T2.[QtyDecimal],"
                    " SUM((T0.[Quantity] - CASE WHEN T0.[QtyInvoice] < T0.[Quantity] THEN T0.[QtyInvoice]"
                    " ELSE T0.[Quantity] END) * T0.[Units]) AS [QtyBalance]")
                 .From("ORDDetails T0")
                 .Join("ORDHeader T1", open_order)
                 .Join("STKMaster T2", item)
                 .Where(keys)
                 .And(stores)
                 .GroupBy("T0.[StockCode], T0.[LinkCode], T0.[Units], T2.[QtyDecimal]"),
             rows, TableReadError("ORDDetails", "sk_CalcSalesOrderQty"));
  double total = 0;
  for (size_t i = 0; i < rows.RowCount(); ++i)
    total += RoundDecimals(static_cast<int>(WholeOf(rows, i, "QtyDecimal")), FloatOf(rows, i, "QtyBalance"));
  return total;
}

}  // namespace tarvo::bees
