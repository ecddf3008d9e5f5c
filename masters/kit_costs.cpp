/*
 * Works out what a kit costs from its component lines and extra costs and, on request, writes the
 * result to the stock master and reworks the kit's selling prices. sckc_CalcKitCosts runs the
 * steps in a fixed order: VAT rate, stock row, kit lines, extra costs, component costs, then the
 * optional update. The steps pass inputs, results and error state along in one TKitCostCalc, and a
 * false return stops the run. Component figures arrive through the shared LookupResults, which
 * gsm_GetBuyCost refills at each call, so they must be used before the next lookup.
 */
#include "masters/kit_costs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/params.h"
#include "core/records/audit.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo {

namespace {

constexpr const char* kProgram = "SysVEXA_STKCalcKitCosts";

// Returns false so that a caller can fail and leave in one statement. An empty message keeps the
// ErrorMessage already there, such as the SQL error text that ReadKitRows collected.
bool Failed(TKitCostCalc& k, const std::string& message) {
  k.ErrorCode.assign(1, '1');
  if (!message.empty()) k.ErrorMessage = message;
  return false;
}

double R2(double v) { return RoundDecimals(2, v); }
double R5(double v) { return RoundDecimals(5, v); }

// The kit's rows: login company, shared stock branch, stock code.
SqlRow KitKeys(const std::string& stock_code) {
  return SqlRow().Text("CO", SessionContext.CO).Text("Branch", StockBranch()).Text("StockCode", stock_code);
}
// Every column of the kit's rows of table.
Select KitRows(const std::string& table, const std::string& stock_code) {
  return Select().From(table).Where(KitKeys(stock_code), kPlainAnd);
}

// A read of the calculation: a statement error shows the System Error window
// (number error_no) and becomes the error message.
bool ReadKitRows(TKitCostCalc& k, const std::string& routine, const std::string& table, const std::string& error_no,
                 const SqlFor& sql, db::ResultSet& rows) {
  if (ReadOrFail(Database::kStore, sql, rows,
                 {.text = "SQL Error on Table: " + table + " :-",
                  .also = &k.ErrorMessage,
                  .error_no = error_no,
                  .program = kProgram,
                  .routine = routine}))
    return true;
  return Failed(k, "");
}

// Kit row and its extra-cost inputs.
struct KitRow {
  double KitCost1 = 0, KitCost2 = 0, KitCost3 = 0, KitWastePerc = 0;
};

bool sckc_GetStockMaster(TKitCostCalc& k, KitRow& kit_row) {
  db::ResultSet rs;
  SqlRow keys = KitKeys(k.StockCode);
  // The type is part of the search, so an unknown code and a stock item that is not a kit both
  // come back empty and get the same message.
  keys.Text("StockType", "K");
  if (!ReadKitRows(k, "sckc_GetStockMaster", "STKMaster", "999999",
                   Select("RecID, Description1, LastCostExcl, VATCode, KitCostDesc1, KitCostDesc2, KitCostDesc3,  "
                          "KitCost1, KitCost2, KitCost3, KitCostFactor, KitWastePerc, KitFunction ")
                       .From("STKMaster")
                       .Gap(" ")
                       .Where(keys, kPlainAnd),
                   rs))
    return false;
  if (rs.Empty()) return Failed(k, "Stock Code is NOT A Kit Item");
  k.RecID = WholeOf(rs, 0, "RecID");
  k.Description1 = TextOf(rs, 0, "Description1");
  // Kept from before the calculation because the audit row of the update shows it beside the new
  // cost.
  k.OldLastCostExcl = FloatOf(rs, 0, "LastCostExcl");
  k.KitFunction = TextOf(rs, 0, "KitFunction");
  k.KitCostFactor = FloatOf(rs, 0, "KitCostFactor");
  kit_row.KitCost1 = FloatOf(rs, 0, "KitCost1");
  kit_row.KitCost2 = FloatOf(rs, 0, "KitCost2");
  kit_row.KitCost3 = FloatOf(rs, 0, "KitCost3");
  kit_row.KitWastePerc = FloatOf(rs, 0, "KitWastePerc");
  return true;
}

bool sckc_GetKitMaster(TKitCostCalc& k, db::ResultSet& kit_lines) {
  // In the order the lines were entered: a production line scales what was
  // summed before it.
  if (!ReadKitRows(k, "sckc_GetKitMaster", "STKKitMaster", "999999",
                   KitRows("STKKitMaster", k.StockCode).OrderBy("[RecID]"), kit_lines))
    return false;
  if (kit_lines.Empty()) return Failed(k, "NO KIT Details Found for : " + k.StockCode);
  return true;
}

// Must run before sckc_CalcComponentCosts, which adds these amounts to its totals. Costs of 10, 5
// and 5 with 10% waste give 20 + 2 = 22 exclusive, and 25.30 inclusive at a standard rate of 15.
// The inclusive amount uses the standard rate whatever the VAT codes of the components.
void sckc_CalcKitExtraCosts(TKitCostCalc& k, const KitRow& kit_row) {
  double base = kit_row.KitCost1 + kit_row.KitCost2 + kit_row.KitCost3;
  double waste = kit_row.KitWastePerc > 0 ? R2(kit_row.KitWastePerc / 100 * base) : 0;
  k.ExtraCostExcl = base + waste;
  k.ExtraCostIncl = R2((k.StandardVATRate / 100 + 1) * k.ExtraCostExcl);
}

bool sckc_CalcComponentCosts(TKitCostCalc& k, const db::ResultSet& kit_lines) {
  double LE = 0, AE = 0, BE = 0, LI = 0, AI = 0, BI = 0, RLE = 0, RAE = 0, RLI = 0, RAI = 0;
  bool non_standard = false;
  for (size_t i = 0; i < kit_lines.RowCount(); ++i) {
    if (!gsm_GetBuyCost(SessionContext.CO, StockBranch(), TextOf(kit_lines, i, "KitStockCode"),
                        TextOf(kit_lines, i, "KitLinkCode")))
      return false;
    const auto& L = LookupResults;
    // A multiplier, 1.15 for a rate of 15. Rebates are held exclusive only, so their inclusive
    // sums are built with it.
    double r = 1 + GetVATRate(L.Text[1], "") / 100;
    // One component with a code other than S is enough to have the kit's VAT rate derived from its
    // totals below.
    if (Trim(L.Text[1]) != "S") non_standard = true;
    double q = FloatOf(kit_lines, i, "KitQty");
    LE += q * L.Dbl[1];
    AE += q * L.Dbl[3];
    BE += q * L.Dbl[5];
    LI += q * L.Dbl[2];
    AI += q * L.Dbl[4];
    BI += q * L.Dbl[6];
    RLE += q * L.Dbl[7];
    RAE += q * L.Dbl[8];
    RLI += q * (r * L.Dbl[7]);
    RAI += q * (r * L.Dbl[8]);
    // A production line adds its own cost first and then scales all ten sums, itself included.
    // With a factor of 50, earlier lines of 100 and a production line of 20 become 60, and a later
    // line of 10 makes 70. A zero factor leaves the sums alone, but the quantity still counts
    // towards ProductionQty.
    if (TextOf(kit_lines, i, "KitProdItem") == "Y") {
      k.ProductionQty += q;
      if (k.KitCostFactor != 0) {
        const double f = k.KitCostFactor / 100;
        for (double* s : {&LE, &AE, &BE, &LI, &AI, &BI, &RLE, &RAE, &RLI, &RAI}) *s = R5(f * *s);
      }
    }
  }
  const double XE = k.ExtraCostExcl, XI = k.ExtraCostIncl;
  // Each cost is components plus extras less rebate. The buy costs take off the last-cost rebate,
  // as there is no separate buy rebate.
  k.LastCostExcl = R5(LE + XE - RLE);
  k.AvgCostExcl = R5(AE + XE - RAE);
  k.BuyCostExcl = R5(BE + XE - RLE);
  k.LastCostIncl = R5(LI + XI - RLI);
  k.AvgCostIncl = R5(AI + XI - RAI);
  k.BuyCostIncl = R5(BI + XI - RLI);
  k.RebateLastExcl = RLE;
  k.RebateAvgExcl = RAE;
  // Turns batch totals into costs per unit produced: 120 over a ProductionQty of 4 gives 30. The
  // quantity test also prevents a division by zero.
  if (k.KitFunction == "3" && k.ProductionQty > 0) {
    for (double* v : {&k.LastCostExcl, &k.LastCostIncl, &k.AvgCostExcl, &k.AvgCostIncl, &k.BuyCostExcl, &k.BuyCostIncl,
                      &k.RebateLastExcl, &k.RebateAvgExcl})
      *v = R5(*v / k.ProductionQty);
  }
  k.KitVATRate = k.StandardVATRate;
  // The effective rate of a mixed kit: 100 exclusive and 107.50 inclusive give 7.5. With either
  // average at zero the standard rate stays.
  if (non_standard && k.AvgCostExcl != 0 && k.AvgCostIncl != 0)
    k.KitVATRate = (k.AvgCostIncl - k.AvgCostExcl) / k.AvgCostExcl * 100;
  return true;
}

// Stamps and keys every audit row of the calculation carries.
void PrepareAudit(const TKitCostCalc& k, TSysAudit& audit) {
  audit.Prepare();
  audit.CO = SessionContext.CO;
  audit.Branch = StockBranch();
  audit.MODCode = "STK";
  audit.Description1 = k.Description1;
  audit.DTODate = GetServerDate(0);
  audit.DTOTime = GetTimeStr();
  audit.DTOUser = SessionContext.UserCode;
  audit.DTOMACID = SessionContext.VolumeSerial;
}

// Holds each inclusive price fixed and recalculates the exclusive price, markup and gross profit
// from it. Every price row is its own unit of work: a failed write is remembered and the loop goes
// on, while an audit failure stops at once with the earlier rows already written.
bool sckc_KIT_Selling_Prices(TKitCostCalc& k, double rate) {
  db::ResultSet prices;
  if (!ReadKitRows(k, "sckc_KIT_Selling_Prices", "STKPrice", "SCKC-03", KitRows("STKPrice", k.StockCode), prices))
    return false;
  const double avg = k.AvgCostExcl;
  bool ok = true;
  TSysAudit audit;
  for (size_t i = 0; i < prices.RowCount(); ++i) {
    WorkPart batch;
    const double incl = FloatOf(prices, i, "Incl");
    const double old_excl = FloatOf(prices, i, "Excl");
    // At a rate of 7.5, an inclusive 107.50 gives 100 exclusive. Against an average cost of 80
    // that is a markup of 25 and a gross profit of 20. The zero tests below keep both divisions
    // defined.
    const double excl = R2(incl / (rate / 100 + 1));
    const double d = excl - avg;
    const double mup = (avg == 0 || d == 0) ? 0 : R2(d / avg * 100);
    const double gp = (d == 0 || excl == 0) ? 0 : R2(d / excl * 100);
    SqlRow set(SqlRow::kBracketed);
    set.Float("Excl", excl).Float("Incl", incl).Float("Mup", mup).Float("Gp", gp);
    set.Text("Version", SessionContext.ProgramVersion);
    std::string sql;
    const SqlRow recid = SqlRow(SqlRow::kBracketed).Int("RecID", WholeOf(prices, i, "RecID"));
    AppendUpdate(sql, "STKPRICE", set, WhereSql(recid), GetDTOFields());
    batch.Add(sql);
    PrepareAudit(k, audit);
    audit.FormCode = "STKPRC";
    audit.StockCode = TextOf(prices, i, "StockCode");
    audit.LinkCode = TextOf(prices, i, "LinkCode");
    audit.FieldName = "SELLPRICE";
    audit.FieldDesc = "Update Price (EXCL) PR/Code: " + TextOf(prices, i, "PriceCode");
    audit.OldText = "KIT VAT Rate " + sckc_FormatRate(rate) + "% : Previous Price : " + FloatToStr(old_excl);
    audit.NewText = "Updated Price: " + FloatToStr(excl);
    audit.OldValue = old_excl;
    audit.NewValue = excl;
    std::string result = audit.GenerateSQL();
    // GenerateSQL answers "0" for success; anything else is used as the error text.
    if (result != "0") return Failed(k, "Error Writing SysAudit : " + result);
    batch.Add(audit.ReturnSQL());
    if (!RunUnitOfWork(Database::kStore, {batch})) ok = Failed(k, SessionContext.LastError);
  }
  return ok;
}

bool sckc_UpdateKitCosts(TKitCostCalc& k) {
  // The code is chosen on whole percentages: with a standard rate of 15, 0.8 becomes Z, 15.6
  // becomes S and 7.5 stays C. S is tested last, so it wins over Z when the standard rate is
  // itself below 1. Only C keeps its rate; the others store zero.
  std::string code = "C";
  double rate = k.KitVATRate;
  if (std::trunc(rate) == 0) {
    code = "Z";
    rate = 0;
  }
  if (std::trunc(rate) == std::trunc(k.StandardVATRate)) {
    code = "S";
    rate = 0;
  }
  // Prices are worked back from their inclusive amounts through the rate.
  if (code == "C" && rate / 100 + 1 == 0)
    return Failed(
        k, "KIT VAT Rate of " + FloatToStr(rate) + "% : Selling Prices cannot be calculated for : " + k.StockCode);
  // A custom rate of -100, which would make the divisor of the selling prices zero, has been
  // turned away by now, before anything is written.
  k.VATCode = code;
  k.CustomVATRate = rate;

  SqlRow set;
  set.Text("[VATCode]", code).Float("[CustomVATRate]", rate);
  set.Float(" LastCostExcl", k.LastCostExcl).Float(" LastCostIncl", k.LastCostIncl);
  set.Float(" AvgCostExcl", k.AvgCostExcl).Float(" AvgCostIncl", k.AvgCostIncl);
  set.Float(" BuyCostExcl", k.BuyCostExcl).Float(" BuyCostIncl", k.BuyCostIncl);
  set.Float(" RebateLastExcl", k.RebateLastExcl).Float(" RebateAvgExcl", k.RebateAvgExcl);
  std::string sql;
  AppendUpdate(sql, "STKMaster", set, WhereSql(SqlRow().Int("RecID", k.RecID)));
  WorkPart batch;
  batch.Add(sql);
  TSysAudit audit;
  PrepareAudit(k, audit);
  audit.FormCode = "STKMSA";
  audit.StockCode = k.StockCode;
  audit.FieldName = "AvgCostExcl";
  audit.FieldDesc = "Costs Update from KITS Revaluation (" + k.StockCode + ")";
  audit.OldText = FloatToStr(k.OldLastCostExcl);
  audit.NewText = FloatToStr(k.LastCostExcl);
  std::string result = audit.GenerateSQL();
  if (result != "0") return Failed(k, "Error Writing SysAudit : " + result);
  batch.Add(audit.ReturnSQL());
  if (!RunUnitOfWork(Database::kStore, {batch})) return Failed(k, SessionContext.LastError);
  // The new costs are already written at this point, so a failure in the prices does not take them
  // back. Codes S and Z leave the selling prices as they are.
  if (code == "C") return sckc_KIT_Selling_Prices(k, rate);
  return true;
}

}  // namespace

// When the parameter is not a number, rate keeps its old value and error names the parameter and
// its text.
bool sckc_StandardVATRate(double& rate, std::string& error) {
  const std::string text = GetParamValue("CO", 1);
  try {
    rate = StrToFloat(text);
    return true;
  } catch (const std::invalid_argument&) {
    error = "Company Parameter CO 1 (Standard VAT Rate) is not a number : [" + text + "]";
    return false;
  }
}

bool gsm_GetBuyCost(const std::string& CO, const std::string& Branch, const std::string& StockCode,
                    const std::string& LinkCode) {
  // Cleared before the read, so that a failed or empty lookup does not pass on the previous item's
  // figures.
  ClearLookupResults("");
  db::ResultSet rs;
  const SqlRow keys =
      SqlRow().Text("CO", CO).Text("Branch", Branch).Text("StockCode", StockCode).Text("LinkCode", LinkCode);
  if (!ReadOrFail(Database::kStore,
                  Select("Units, LastCostExcl, LastCostIncl, AvgCostExcl, AvgCostIncl,  BuyCostExcl, BuyCostIncl, "
                         "RebateLastExcl, RebateAvgExcl, VATCode ")
                      .From("STKMaster")
                      .Gap(" ")
                      .Where(keys, kPlainAnd),
                  rs,
                  {.text = "SQL Error on Table: STKMaster :-",
                   .error_no = "999999",
                   .program = "SysSTK",
                   .routine = "gsm_GetBuyCost"}))
    return false;
  // An item that is not found is not an error: the caller gets true and the cleared results.
  if (rs.Empty()) return true;
  auto& L = LookupResults;
  L.Text[1] = TextOf(rs, 0, "VATCode");
  L.Int[1] = static_cast<int32_t>(WholeOf(rs, 0, "Units"));
  // The order is a contract with sckc_CalcComponentCosts, which reads these by number: the first
  // name goes to Dbl[1], the last to Dbl[8].
  static const char* const kCosts[] = {"LastCostExcl", "LastCostIncl", "AvgCostExcl",    "AvgCostIncl",
                                       "BuyCostExcl",  "BuyCostIncl",  "RebateLastExcl", "RebateAvgExcl"};
  for (size_t i = 0; i < 8; ++i) L.Dbl[i + 1] = FloatOf(rs, 0, kCosts[i]);
  return true;
}

std::string sckc_FormatRate(double value) {
  // From 1e7 up the whole part has more than seven digits, which the first rounding would alter.
  if (!std::isfinite(value) || std::fabs(value) >= 1e7) return FloatToStr(value);
  // Seven significant digits first, then four decimals.
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.6e", value);
  char fixed[64];
  std::snprintf(fixed, sizeof fixed, "%.4f", std::strtod(digits, nullptr));
  std::string s = fixed;
  std::string sign;
  if (!s.empty() && s[0] == '-') {
    sign = "-";
    s.erase(0, 1);
  }
  size_t dot = s.find('.');
  const std::string digits_part = s.substr(0, dot), frac = s.substr(dot);
  std::string whole;
  for (size_t i = 0; i < digits_part.size(); ++i) {
    // A space goes in wherever a multiple of three digits is left, so 1234567 becomes 1 234 567.
    if (i > 0 && (digits_part.size() - i) % 3 == 0) whole += ' ';
    whole += digits_part[i];
  }
  // A tiny negative such as -0.00001 rounds to zero and must not show as -0.0000.
  if (sign == "-" && whole == "0" && frac.find_first_not_of(".0") == std::string::npos) sign.clear();
  return sign + whole + frac;
}

bool sckc_CalcKitCosts(const std::string& StockCode, const std::string& Update, TKitCostCalc& k) {
  // ProductionQty is added to, not set, so a reused k would otherwise carry over the quantity of
  // the last run.
  k = TKitCostCalc{};
  k.StockCode = StockCode;
  if (Trim(StockCode).empty()) return Failed(k, "Stock Code is Blank");
  std::string error;
  if (!sckc_StandardVATRate(k.StandardVATRate, error)) return Failed(k, error);
  KitRow kit_row;
  db::ResultSet kit_lines;
  if (!sckc_GetStockMaster(k, kit_row)) return false;
  if (!sckc_GetKitMaster(k, kit_lines)) return false;
  sckc_CalcKitExtraCosts(k, kit_row);
  // A failed component lookup sets nothing in k itself, so the error code is raised here, without
  // a message.
  if (!sckc_CalcComponentCosts(k, kit_lines)) return Failed(k, "");
  // Any Update other than exactly "Y" calculates only and writes nothing.
  if (Update == "Y" && !sckc_UpdateKitCosts(k)) return false;
  return true;
}

}  // namespace tarvo
