// Stock quantities of one item, read from the store database.
//
//   sk_GetOnhandStock(stock, wh, branch, co)       sum of STKBalance.Onhand
//   sk_GetAvailOnhandStock(stock, wh, branch, co)  on hand less |committed|,
//       committed = SalesOrder + Laybye + Dispatch + InTransit
//   sk_GetKitOnhandStock(kit, wh, branch, co)      sum of the available
//       quantities of the kit's components whose KitFixedCost is exactly "N"
//       (STKKitMaster of the login company and stock branch); 0 without rows
//   sk_CalcSalesOrderQty(stock, wh)                open quantity on the
//       DEBSOR sales orders of the login company of every store whose stock
//       the login's stock branch (SHSTK) keeps: the login branch, each
//       branch whose SysBRShare row names that branch as SHSTK, and that
//       branch itself unless its own row names another (branches compared
//       as the database does: letter case and trailing blanks ignored).
//       A store's orders are those it filed (SourceBranch) under its debtor
//       branch (SHDEB, its own where empty), so stores sharing only debtors
//       count only their own. Each line is joined to its one header (CO,
//       Branch, SourceBranch, TxTp, DocNo: stores sharing a debtor branch
//       number their orders alike) whose Status is below '8': per line
//       Quantity less the smaller of QtyInvoice and Quantity, times Units,
//       of the lines whose item the stock branch holds; each (stock, link,
//       units, QtyDecimal) group rounded to QtyDecimal (halves to even); 0
//       without lines
//
// Arguments are compared as they stand; one that is empty after trimming
// means: co the login company (SessionContext.CO), branch the login's stock
// branch (SHSTK), wh every warehouse. The branch "*ALL*" (exactly) sums every
// branch of the company. Sums over no rows are 0.
//
// The balance reads empty every LookupResults slot first. Nothing is written.
//
// Failures: a statement error shows the System Error window (errors 200009
// "SQL Error Reading : STKBalance " / 999999 "SQL Error on Table: STKKitMaster
// :-", "... SysBRShare :-" or "... ORDDetails :-", each + CR + the database
// message; program "SysSTK" or "Doz"; the routine's name) and is raised again
// (db::DbError). A lost link or lock wait is raised without the window.
// Callers do not catch either: an outage leaves the trigger row open, a
// statement error fails it.
#pragma once

#include <string>

namespace tarvo::bees {

double sk_GetOnhandStock(const std::string& stock_code, const std::string& wh = "", const std::string& branch = "",
                         const std::string& co = "");
double sk_GetAvailOnhandStock(const std::string& stock_code, const std::string& wh = "", const std::string& branch = "",
                              const std::string& co = "");
double sk_GetKitOnhandStock(const std::string& kit_stock_code, const std::string& wh = "",
                            const std::string& branch = "", const std::string& co = "");
double sk_CalcSalesOrderQty(const std::string& stock_code, const std::string& wh = "");

}  // namespace tarvo::bees
