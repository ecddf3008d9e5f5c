/*
 * Prices the lines of one combo and then spreads the combo price over them, in two passes that
 * each end in a commit on the store. The first pass reads the header and lines, looks up cost and
 * price for each line and writes unit and line values. The second pass sums those stored values,
 * reads the lines again and writes each line's percentage and share, plus the header totals. The
 * lookups hand their numbers over in the shared LookupResults, so a caller has to copy them before
 * the next lookup clears them. The combo record carries the number, the header price and the
 * failure text between the steps.
 */
#include "masters/combo_perc.h"

#include <string>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/params.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo {

namespace {

constexpr const char* kProgram = "SysSTKCalcComboPerc";

// kNone means the read worked but found no row, kError that the read itself failed. Callers need
// the difference: a variant search goes on after kNone but stops at kError.
enum class Lookup { kOk, kNone, kError };

double R2(double v) { return RoundDecimals(2, v); }

// Login company and shared stock branch: the items and their prices.
SqlRow CompanyBranch() {
  // Uses StockBranch() where ComboKeys uses the login's own branch. Swapping the two would miss
  // items or combos wherever a store shares another branch's stock.
  return SqlRow(SqlRow::kBracketed).Text("CO", SessionContext.CO).Text("Branch", StockBranch());
}

// The combo: the login's own branch, where the download keeps the store's
// combos (stores that share a stock branch keep a combo each).
SqlRow ComboKeys(const TComboPerc& combo) {
  SqlRow keys(SqlRow::kBracketed);
  keys.Text("CO", SessionContext.CO).Text("Branch", SessionContext.Branch).Int("ComboNo", combo.ComboNo);
  return keys;
}

// A read of the store; a statement error shows the System Error window
// (error_no, message, routine).
bool Read(const Select& read, db::ResultSet& rows, const std::string& error_no, const std::string& message,
          const std::string& routine) {
  return ReadOrFail(Database::kStore, read, rows,
                    {.text = message, .error_no = error_no, .program = kProgram, .routine = routine});
}

// "UPDATE STKComboDet SET ..., <change stamp> WHERE [RecID] = ..." of one line.
std::string LineUpdate(const SqlRow& set, int64_t recid) {
  // GetDTOFields adds the change stamp to the SET list. RecID alone picks the line, so two lines
  // with the same stock code are updated separately.
  std::string sql;
  AppendUpdate(sql, "STKComboDet", set, WhereSql(SqlRow(SqlRow::kBracketed).Int("RecID", recid)), GetDTOFields());
  return sql;
}

// Unit cost and price of the line being priced.
struct LinePrice {
  // The zeros matter: a line with neither stock code nor variant keeps them and is written with
  // cost and price 0.
  double cost_excl = 0, cost_incl = 0, price_excl = 0, price_incl = 0;
};

// Leaves the exclusive cost in LookupResults.Dbl[1] and the inclusive cost in Dbl[2]. A missing
// item is reported in both LastError and combo.ErrorText and ends the calculation.
Lookup scmb_GetCosts(TComboPerc& combo, const std::string& stock_code, const std::string& link_code) {
  ClearLookupResults("");
  db::ResultSet rs;
  SqlRow keys = CompanyBranch();
  keys.Text("StockCode", stock_code).Text("LinkCode", link_code);
  if (!Read(Select("[AvgCostExcl], [AvgCostIncl]").From("STKMaster").Where(keys), rs, "999999",
            "SQL Error on Table: STKMaster :-", "scmb_GetCosts"))
    return Lookup::kError;
  if (rs.Empty()) {
    SessionContext.LastError = "Stock Item NOT FOUND : " + stock_code + " [" + link_code + "]";
    combo.ErrorText = SessionContext.LastError;
    return Lookup::kNone;
  }
  LookupResults.Dbl[1] = FloatOf(rs, 0, "AvgCostExcl");
  LookupResults.Dbl[2] = FloatOf(rs, 0, "AvgCostIncl");
  return Lookup::kOk;
}

// The first current price row of the price code; kNone when the item has no
// row of the price code at all (rows that are not current give price 0).
Lookup scmb_GetSellPrice(const std::string& stock_code, const std::string& link_code) {
  // Clearing first is what makes the price 0 when rows exist but none is current; otherwise the
  // costs of the previous lookup would be taken as prices.
  ClearLookupResults("");
  db::ResultSet rs;
  SqlRow keys = CompanyBranch();
  // The link code is part of the key, so a price row of the same stock code under another link
  // code does not count.
  keys.Text("StockCode", stock_code).Text("LinkCode", link_code).Text("PriceCode", GetParamValue("BRANCH", 6));
  if (!Read(Select("[FromDate], [ToDate], [Excl], [Incl]").From("STKPrice").Where(keys), rs, "200011",
            "SQL Error Reading : STKPRICE ", "scmb_GetSellPrice"))
    return Lookup::kError;
  if (rs.Empty()) return Lookup::kNone;
  const std::string today = GetLocalDateStr();
  int y = 0, m = 0, d = 0;
  // Stands in for a blank ToDate: five days ahead of today always passes the to >= today test, so
  // an open-ended price stays current.
  const std::string open_end = ParseDate(today, y, m, d) ? AddDays(y, m, d, 5) : today;
  for (size_t i = 0; i < rs.RowCount(); ++i) {
    std::string to = Trim(TextOf(rs, i, "ToDate"));
    if (to.empty()) to = open_end;
    // Both ends are inclusive and compared as text. A blank FromDate sorts before any date, so
    // such a row counts as already started.
    if (Trim(TextOf(rs, i, "FromDate")) <= today && to >= today) {
      LookupResults.Dbl[1] = FloatOf(rs, i, "Excl");
      LookupResults.Dbl[2] = FloatOf(rs, i, "Incl");
      break;
    }
  }
  return Lookup::kOk;
}

// Cost and price from the dearest item of the variant that has a price row.
bool scmb_Get_VariantCosts(TComboPerc& combo, const std::string& variant, LinePrice& line) {
  // Items come dearest first by inclusive average cost. With costs 12, 10 and 8 and no price row
  // for the first, the line gets cost 10 and that item's price.
  db::ResultSet items;
  SqlRow keys = CompanyBranch();
  keys.Text("Variant", variant);
  if (!Read(Select("[StockCode], [LinkCode], [AvgCostExcl], [AvgCostIncl]")
                .From("STKMaster")
                .Where(keys)
                .OrderBy("[AvgCostIncl] DESC"),
            items, "999999", "SQL Error on Table: STKMaster :-", "scmb_Get_VariantCosts"))
    return false;
  if (items.Empty()) {
    combo.ErrorText = "NO Items FOUND for Variant : " + variant;
    return false;
  }
  for (size_t i = 0; i < items.RowCount(); ++i) {
    line.cost_excl = FloatOf(items, i, "AvgCostExcl");
    line.cost_incl = FloatOf(items, i, "AvgCostIncl");
    Lookup price = scmb_GetSellPrice(TextOf(items, i, "StockCode"), TextOf(items, i, "LinkCode"));
    if (price == Lookup::kError) return false;
    // kOk needs only a row of the price code, current or not, so an item whose prices have all
    // expired still ends the search, with price 0.
    if (price == Lookup::kOk) {
      line.price_excl = LookupResults.Dbl[1];
      line.price_incl = LookupResults.Dbl[2];
      break;
    }
  }
  return true;
}

// Called once in each pass; a combo without lines is an error in both, and the error text names
// the combo.
bool ReadLines(TComboPerc& combo, db::ResultSet& lines, const std::string& routine) {
  if (!Read(Select().From("STKComboDet").Where(ComboKeys(combo)).OrderBy("[StockCode]"), lines, "999999",
            "SQL Error on Table: STKComboDet :-", routine))
    return false;
  if (lines.Empty()) {
    combo.ErrorText = "System Error : Combo DETAILS NOT FOUND : " + IntToStr(combo.ComboNo);
    return false;
  }
  return true;
}

std::string AllZeroText(const TComboPerc& combo) {
  return "System Error : Combo Lines are all priced 0, no share of the Combo Price : " + IntToStr(combo.ComboNo);
}

// Besides fetching the lines, it puts the header's SellExcl and SellIncl into combo, where
// CalculateSTKComboHdr later takes the amount to be shared out.
bool scmb_Read_ComboData(TComboPerc& combo, db::ResultSet& lines) {
  db::ResultSet hdr;
  if (!Read(Select().From("STKComboHdr").Where(ComboKeys(combo)), hdr, "999999", "SQL Error on Table: STKComboHdr :-",
            "scmb_Read_ComboData"))
    return false;
  if (hdr.Empty()) {
    combo.ErrorText = "System Error : Combo Header NOT FOUND : " + IntToStr(combo.ComboNo);
    return false;
  }
  combo.SellExcl = FloatOf(hdr, 0, "SellExcl");
  combo.SellIncl = FloatOf(hdr, 0, "SellIncl");
  return ReadLines(combo, lines, "scmb_Read_ComboData");
}

// Composes an update for each line and runs them together at the end, so one line without item or
// price leaves the whole combo as it was.
bool scmb_Calc_ComboLines(TComboPerc& combo, const db::ResultSet& lines) {
  WorkPart batch;
  double total_excl_sum = 0;
  for (size_t i = 0; i < lines.RowCount(); ++i) {
    LinePrice line;
    const std::string stock_code = TextOf(lines, i, "StockCode");
    const std::string link_code = TextOf(lines, i, "LinkCode");
    const std::string variant = TextOf(lines, i, "VariantCode");
    const double qty = FloatOf(lines, i, "Quantity");
    bool ok = true;
    if (!Trim(stock_code).empty()) {
      ok = scmb_GetCosts(combo, stock_code, link_code) == Lookup::kOk;
      if (ok) {
        // Copied at once because scmb_GetSellPrice clears LookupResults and reuses the same two
        // slots for prices.
        line.cost_excl = LookupResults.Dbl[1];
        line.cost_incl = LookupResults.Dbl[2];
        Lookup price = scmb_GetSellPrice(stock_code, link_code);
        if (price == Lookup::kNone)
          combo.ErrorText.assign("NO Selling Prices FOUND FOR : ")
              .append(stock_code)
              .append(" [")
              .append(link_code)
              .append("]");
        ok = price == Lookup::kOk;
        line.price_excl = LookupResults.Dbl[1];
        line.price_incl = LookupResults.Dbl[2];
      }
    }
    // Runs after the stock code branch, so a line that carries both a stock code and a variant
    // ends up with the variant's cost and price.
    if (ok && !Trim(variant).empty()) ok = scmb_Get_VariantCosts(combo, variant, line);
    if (!ok) return false;
    // Line totals are rounded after multiplying: quantity 3 at 9.995 gives 29.985 and then two
    // decimals, while the unit value is stored as read.
    const double tot_cost_excl = R2(qty * line.cost_excl), tot_cost_incl = R2(qty * line.cost_incl);
    const double total_excl = R2(qty * line.price_excl), total_incl = R2(qty * line.price_incl);
    total_excl_sum += total_excl;
    SqlRow set(SqlRow::kBracketed);
    set.Float("CostExcl", line.cost_excl).Float("CostIncl", line.cost_incl);
    set.Float("TotCostExcl", tot_cost_excl).Float("TotCostIncl", tot_cost_incl);
    // SellExcl and SellIncl hold the normal price only until the second pass replaces them with
    // the combo share; DefSellExcl and DefSellIncl keep it.
    set.Float("SellExcl", line.price_excl).Float("SellIncl", line.price_incl);
    set.Float("TotalExcl", total_excl).Float("TotalIncl", total_incl);
    set.Float("DefSellExcl", line.price_excl).Float("DefSellIncl", line.price_incl);
    batch.Add(LineUpdate(set, WholeOf(lines, i, "RecID")));
  }
  // The shares divide by the lines' total.
  if (total_excl_sum == 0) {
    combo.ErrorText = AllZeroText(combo);
    return false;
  }
  if (!RunUnitOfWork(Database::kStore, {batch})) {
    combo.ErrorText = SessionContext.LastError;
    return false;
  }
  return true;
}

// Works from the values the first pass committed, so it must run after scmb_Calc_ComboLines. A
// failure here leaves those line values in the store.
bool CalculateSTKComboHdr(TComboPerc& combo) {
  db::ResultSet sums;
  if (!Read(Select("SUM(TotCostExcl) AS TotCostExcl, SUM(TotCostIncl) AS TotCostIncl, "
                   "SUM(TotalExcl) AS TotalExcl, SUM(TotalIncl) AS TotalIncl")
                .From("STKComboDet")
                .Where(ComboKeys(combo)),
            sums, "999999", "SQL Error on Table: STKComboDet :-", "CalculateSTKComboHdr"))
    return false;
  const double cost_excl = sums.Empty() ? 0 : FloatOf(sums, 0, "TotCostExcl");
  const double cost_incl = sums.Empty() ? 0 : FloatOf(sums, 0, "TotCostIncl");
  const double total_excl = sums.Empty() ? 0 : FloatOf(sums, 0, "TotalExcl");
  const double total_incl = sums.Empty() ? 0 : FloatOf(sums, 0, "TotalIncl");
  db::ResultSet lines;
  if (!ReadLines(combo, lines, "scmb_Read_ComboData")) return false;
  // Guards the division below; the total was read anew, so the check of the first pass does not
  // cover it.
  if (total_excl == 0) {
    combo.ErrorText = AllZeroText(combo);
    return false;
  }
  WorkPart batch;
  for (size_t i = 0; i < lines.RowCount(); ++i) {
    // A line of 50 in a total of 150 gets 33.33 percent. With a combo price of 200 its share is
    // 66.66, because the rounded percentage is what gets multiplied.
    const double perc = R2(FloatOf(lines, i, "TotalExcl") / total_excl * 100);
    const double sell_excl = R2(perc / 100 * combo.SellExcl);
    // The inclusive share uses the percentage of the exclusive totals too, so both prices are
    // split in the same proportion.
    const double sell_incl = R2(perc / 100 * combo.SellIncl);
    SqlRow set(SqlRow::kBracketed);
    set.Float("PercOfTotal", perc).Float("SellExcl", sell_excl).Float("SellIncl", sell_incl);
    batch.Add(LineUpdate(set, WholeOf(lines, i, "RecID")));
  }
  SqlRow set(SqlRow::kBracketed);
  set.Float("CostExcl", cost_excl).Float("CostIncl", cost_incl);
  // The sum of the normal line prices goes into the Defsell columns, beside the combo price it can
  // be compared with.
  set.Float("DefsellExcl", total_excl).Float("DefsellIncl", total_incl);
  std::string sql;
  AppendUpdate(sql, "STKComboHdr", set, WhereSql(ComboKeys(combo)));
  batch.Add(sql);
  if (!RunUnitOfWork(Database::kStore, {batch})) {
    combo.ErrorText = SessionContext.LastError;
    return false;
  }
  return true;
}

}  // namespace

bool scmb_CalcComboPerc(int64_t ComboNo, TComboPerc& combo) {
  combo = TComboPerc{};
  // Has to follow the reset and precede the reads, since ComboKeys takes the number from the
  // record.
  combo.ComboNo = ComboNo;
  db::ResultSet lines;
  if (!scmb_Read_ComboData(combo, lines)) return false;
  if (!scmb_Calc_ComboLines(combo, lines)) return false;
  return CalculateSTKComboHdr(combo);
}

}  // namespace tarvo
