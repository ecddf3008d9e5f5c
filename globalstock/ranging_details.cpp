// The details of a ranged item row: selling price, alternative barcodes, kit
// lines, split codes and the balance row, each one update-or-insert by its
// keys in both databases.
#include <string>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/records/stock_balance.h"
#include "core/toolkit.h"
#include "globalstock/ranging_steps.h"

namespace tarvo::ranging {

namespace {

using namespace readings;

// Copied from the global row like other columns, so a ranged row shows when and by whom the global
// row was stamped, not when it was ranged.
constexpr const char* kStamp[] = {"DTODate", "DTOTime", "DTOUser", "DTOMacID"};

// Columns of a source row, each as reading says, into one or more rows.
void Take(const GlobalRow& source, Reading reading, std::initializer_list<const char*> columns,
          std::initializer_list<SqlRow*> into) {
  // Passing both set and insert puts the same value into the update and the insert; passing insert
  // alone makes a column that an existing row keeps. Columns land in the order of the calls.
  for (const char* c : columns)
    for (SqlRow* row : into) row->Field(c, source.Get(c), reading);
}

// The head-office rows of table for the keys (gap before their WHERE).
bool ReadSource(TRangeRequest& r, const std::string& table, const SqlRow& keys, const std::string& gap,
                db::ResultSet& rows, const std::string& routine) {
  // The routine and table make up the error text, for example "[tvorg_AddPrice] SQL Error on
  // Table: GSMPrice :-".
  return ReadHeadOffice(r, Select().From(table).Gap(gap).Where(keys), rows,
                        "[" + routine + "] SQL Error on Table: " + table + " :-");
}

// Queues one update-or-insert for both databases. The lambda holds references and set is passed by
// address, which is sound because Both has finished with them before it returns.
void AddUpsert(ItemWork& work, const std::string& table, const SqlRow& keys, const SqlRow& set, const SqlRow& insert) {
  work.Both([&](std::string& out, const db::Dialect& d) {
    AppendUpsert(out, d, {.table = table, .keys = keys, .insert = insert, .set = &set});
  });
}

// The audit row of a detail.
bool Audit(TRangeRequest& r, ItemWork& work, const std::string& co, const std::string& branch, const char* form_code,
           const std::string& text) {
  // Overwrites the request's audit fields, so an item's own audit values have to be set after its
  // details.
  r.FormCode = form_code;
  r.FieldName = "RANGE";
  r.AuditText = text;
  return tvorg_WriteAudit(r, work, co, branch);
}

}  // namespace

// Queues the item's price under the request's price code, so r.PriceCode must be settled
// beforehand. Only the first row found is used.
bool tvorg_AddPrice(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                    const std::string& branch) {
  const std::string stock_code = g.Text("StockCode"), link_code = g.Text("LinkCode");
  db::ResultSet prices;
  if (!ReadSource(
          r, "GSMPrice",
          SqlRow::Bracketed().Text("StockCode", stock_code).Text("LinkCode", link_code).Text("PriceCode", r.PriceCode),
          " ", prices, "tvorg_AddPrice"))
    return false;
  // An item without a price under this code is no error; it gets neither a price row nor an audit
  // row.
  if (prices.Empty()) return true;
  const GlobalRow p{prices, 0};
  const SqlRow keys = SqlRow::Bracketed()
                          .Text("CO", co)
                          .Text("Branch", branch)
                          .Text("StockCode", stock_code)
                          .Text("LinkCode", link_code)
                          .Text("PriceCode", r.PriceCode);
  // An existing price keeps its amounts and margins.
  SqlRow set = SqlRow::Bracketed(), insert = SqlRow::Bracketed();
  insert.Text("CO", co).Text("Branch", branch);
  Take(p, kText, {"StockCode", "LinkCode", "PriceCode"}, {&insert});
  Take(p, kText, {"Description", "FromDate", "ToDate"}, {&set, &insert});
  // Amounts, margins, discounts and rounding go into the insert alone. If the branch sells at
  // 12.50 and the global price is 11.00, a refresh leaves 12.50 and renews only the description,
  // dates and stamps.
  Take(p, kFloat, {"Excl", "Incl", "Mup", "Gp", "Discp", "Discv", "Maxdiscp", "Maxdiscv", "Mingp"}, {&insert});
  Take(p, kText, {"Pricerule", "Rounding"}, {&insert});
  Take(p, kFloat, {"Defaultmup", "Defaultgp"}, {&insert});
  // Take expects an initializer list, which cannot be made from the kStamp array, so the names are
  // passed one at a time.
  for (const char* c : kStamp) Take(p, kText, {c}, {&set, &insert});
  // Comes from the running program and not from the global price, and only when the row is
  // created.
  insert.Text("Version", SessionContext.ProgramVersion);
  AddUpsert(work, "STKPrice", keys, set, insert);
  return Audit(r, work, co, branch, "GSMSPA", "Range Price to Branch : " + branch);
}

// Queues every alternative barcode of the item row. With three barcodes, mode 1 gives three
// upserts, three STKABC triggers and one audit row; mode 2 gives the same without the triggers.
bool tvorg_AddAltBarcodes(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                          const std::string& branch) {
  db::ResultSet barcodes;
  if (!ReadSource(r, "GSMAltBarcodes",
                  SqlRow::Bracketed().Text("StockCode", g.Text("StockCode")).Text("LinkCode", g.Text("LinkCode")), "",
                  barcodes, "tvorg_AddAltBarcodes"))
    return false;
  if (barcodes.Empty()) return true;
  for (size_t i = 0; i < barcodes.RowCount(); ++i) {
    const GlobalRow b{barcodes, i};
    const std::string stock_code = b.Text("StockCode"), link_code = b.Text("LinkCode"), barcode = b.Text("BarCode"),
                      description = b.Text("Description1");
    const SqlRow keys = SqlRow::Bracketed()
                            .Text("CO", co)
                            .Text("Branch", branch)
                            .Text("StockCode", stock_code)
                            .Text("LinkCode", link_code)
                            .Text("BarCode", barcode);
    // insert starts as a copy of the keys, so a new row carries them without listing them again;
    // set starts empty because an update leaves keys alone.
    SqlRow set = SqlRow::Bracketed(), insert = keys;
    Take(b, kText, {"Description1"}, {&set, &insert});
    for (const char* c : kStamp) Take(b, kText, {c}, {&set, &insert});
    AddUpsert(work, "STKAltBarcodes", keys, set, insert);
    // A refused trigger ends the whole item: the false reaches the caller before its commit, so
    // the barcodes already queued are not written.
    if (r.Mode == 1 &&
        !tvorg_WriteSvrTrig(r, work, co, branch, "STKABC", stock_code, link_code, description, "", barcode))
      return false;
  }
  return Audit(r, work, co, branch, "GSMABC", "Range Alt. Barcodes to Branch : " + branch);
}

// Queues the kit's lines, found by stock code alone. A kit without lines succeeds, and a line the
// branch has but the global kit lacks stays as it is.
bool tvorg_RangeKitItems(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                         const std::string& branch) {
  const std::string stock_code = g.Text("StockCode");
  db::ResultSet lines;
  if (!ReadSource(r, "GSMKitMaster", SqlRow::Bracketed().Text("StockCode", stock_code), "", lines,
                  "tvorg_RangeKitItems"))
    return false;
  // The line's fixed cost stays with the global kit.
  for (size_t i = 0; i < lines.RowCount(); ++i) {
    const GlobalRow k{lines, i};
    SqlRow keys = SqlRow::Bracketed().Text("CO", co).Text("Branch", branch).Text("StockCode", stock_code);
    // The component's codes complete the keys and must be added before insert copies them below;
    // otherwise a new line would lack them.
    Take(k, kText, {"KitStockCode", "KitLinkCode"}, {&keys});
    SqlRow set = SqlRow::Bracketed(), insert = keys;
    Take(k, kFloat, {"KitQty", "KitlinkQty"}, {&set, &insert});
    Take(k, kInteger, {"KitUnits"}, {&set, &insert});
    for (const char* c : kStamp) Take(k, kText, {c}, {&set, &insert});
    AddUpsert(work, "STKKitMaster", keys, set, insert);
  }
  return true;
}

// Works like the kit lines: no rows is a success, and branch split codes missing from the global
// item are not removed.
bool tvorg_RangeSplitCodes(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                           const std::string& branch) {
  const std::string stock_code = g.Text("StockCode");
  db::ResultSet splits;
  if (!ReadSource(r, "GSMMstSplitCodes", SqlRow::Bracketed().Text("StockCode", stock_code), " ", splits,
                  "tvorg_RangeSplitCodes"))
    return false;
  for (size_t i = 0; i < splits.RowCount(); ++i) {
    const GlobalRow s{splits, i};
    // Keyed as the company's stock download keys them, by the item row's own
    // link code: another link code's split codes are never touched.
    SqlRow keys = SqlRow::Bracketed()
                      .Text("CO", co)
                      .Text("Branch", branch)
                      .Text("StockCode", stock_code)
                      .Text("LinkCode", g.Text("LinkCode"));
    // Read as a whole number and part of the key, so each split code of the item has its own row.
    Take(s, kInteger, {"SplitCode"}, {&keys});
    SqlRow set = SqlRow::Bracketed(), insert = keys;
    Take(s, kText, {"Description1"}, {&set, &insert});
    Take(s, kInteger, {"Units"}, {&set, &insert});
    Take(s, kFloat, {"PriceExcl", "PriceIncl"}, {&set, &insert});
    Take(s, kText, {"PromfDate", "PromtDate", "Promftime", "Promttime"}, {&set, &insert});
    Take(s, kFloat, {"PrommaxQty", "PromQtysold", "Prommcust"}, {&set, &insert});
    for (const char* c : kStamp) Take(s, kText, {c}, {&set, &insert});
    AddUpsert(work, "STKMstSplitCodes", keys, set, insert);
  }
  return true;
}

// Needs r.WH, which tvorg_UpdateRange looks up for the target branch.
void tvorg_AddBalance(TRangeRequest& r, const GlobalRow& g, ItemWork& work, const std::string& co,
                      const std::string& branch) {
  const std::string stock_code = g.Text("StockCode"), wh = r.WH;
  // LinkCode is not a key here, so all rows of a parent item share one balance per warehouse. With
  // three rows and no balance yet, the first inserts it and the other two only set AP.
  const SqlRow keys =
      SqlRow::Bracketed().Text("CO", co).Text("Branch", branch).Text("StockCode", stock_code).Text("WH", wh);
  // An existing balance keeps its quantities.
  const SqlRow set = SqlRow::Bracketed().Text("AP", "0");
  // The new row also carries Cases and Weight.
  SqlRow row = NewStockBalanceRow(co, branch, stock_code, wh, work.ServerDate(), GetTimeStr());
  row.Text("Cases", "0").Text("Weight", "0");
  AddUpsert(work, "STKBalance", keys, set, row);
}

}  // namespace tarvo::ranging
