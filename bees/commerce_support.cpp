/*
 * Gives the commerce publishers their common steps: reading store rows, joining document lines to
 * stock items, turning stored values into platform form and queueing follow-up triggers. The
 * functions keep no state of their own; the session's user and machine and the stock branch come
 * from globals. Where a step can fail, the reason is put on the trigger row through FailRow and
 * the false result tells the caller to stop.
 */
#include "bees/commerce_support.h"

#include "bees/dates.h"
#include "bees/json_text.h"
#include "core/clock.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/records/svrtrig.h"
#include "core/strings.h"

namespace tarvo::bees {

bool ReadStoreRows(const SqlFor& sql, const std::string& read_error, db::ResultSet& rows, TTriggerRecord& row,
                   int direction) {
  // The lambda holds references to row and read_error, so it may only be used while this call
  // runs.
  return ReadOrReport(Database::kStore, sql, rows,
                      [&](const db::DbError& e) { FailRow(row, read_error + e.what(), 2, direction); });
}

// The order of the assignments matters: AllBranches is set before fill, so fill may change it,
// while the creation stamps come after fill and replace whatever it put there.
bool AddStoreTrigger(const std::function<void(TSvrTrig&)>& fill, WorkPart& part, TTriggerRecord& row,
                     const std::string& failure, int direction) {
  TSvrTrig trigger(StoreDB());
  trigger.Prepare();
  trigger.AllBranches = "N";
  fill(trigger);
  trigger.CreateDate = GetServerDate(0);
  trigger.CreateTime = GetTimeStr();
  trigger.CreateUser = SessionContext.UserCode;
  trigger.CreateMacID = SessionContext.ComputerName;
  // "0" is the record's answer for an accepted row; any other answer is the reason and ends the
  // failure text. The statement is added to part only after that check, and is not run here.
  const std::string answer = trigger.GenerateSQL();
  if (answer != "0") return FailRow(row, failure + answer, 2, direction);
  part.Add(trigger.ReturnSQL());
  return true;
}

// StockItemOf("T1", "T0") compares CO, StockCode and LinkCode of both aliases and sets T1's Branch
// to the stock branch. Aliases and column names go into the statement as written, so they must be
// names fixed in code.
SqlRow StockItemOf(std::string_view item, std::string_view line, std::initializer_list<std::string_view> columns) {
  SqlRow on = SameColumns(item, line, {"CO"});
  for (std::string_view c : columns) {
    const std::string name = ".[" + std::string(c) + "]";
    on.Sql(std::string(item) + name, std::string(line) + name);
  }
  return on.Text(std::string(item) + ".[Branch]", StockBranch());
}

// The aliases T0 and T1 are fixed here, so a caller's WHERE and order must use them.
Select LinesWithItems(const std::string& lines_table, const std::string& item_branch) {
  Select read = Select("T0.*, T1.[FriendlyName], T1.[BriefDescription], T1.[ContainerID], T1.[PackageID]")
                    .From(lines_table + " T0");
  if (item_branch.empty()) return read.Join("STKMaster T1", StockItemOf("T1", "T0"));
  return read.Join("STKMaster T1",
                   SameColumns("T1", "T0", {"CO", "StockCode", "LinkCode"}).Text("T1.[Branch]", item_branch));
}

std::string SourceRow::VendorItemId(const std::string& stock_column, const std::string& link_column) const {
  std::string link = Text(link_column);
  return link.empty() ? Text(stock_column) : link;
}

double Amount(double value) { return RoundDecimals(2, value); }

DateForm OrderDateForm(const std::string& doc_origin_ref, DateForm local_form) {
  // Trimmed first, so a reference of blanks only counts as none and keeps the local form.
  return Trim(doc_origin_ref).empty() ? local_form : DateForm::kStoredUTC;
}

bool PlatformDateTime(DateForm form, std::string_view date, std::string_view time, const std::string& what,
                      std::string& text, TTriggerRecord& row) {
  // The last case is kStoredUTC, which formats the fields without shifting them. Each converter
  // clears text first, so it is empty after a failure.
  const bool ok = form == DateForm::kUTC     ? ToISODateTimeUTC(date, time, text)
                  : form == DateForm::kLocal ? ToISODateTimeLocal(date, time, text)
                                             : ToISODateTimeAsUTC(date, time, text);
  if (ok) return true;
  return FailRow(row, "[" + row.TxTp + "] - Invalid date or time format in " + what + ": '" + std::string(date) +
                          "' '" + std::string(time) + "'");
}

bool PromotionPeriod(DateForm form, const SourceRow& source, const std::string& what, std::string& start,
                     std::string& end, TTriggerRecord& row) {
  // The seconds make the period cover both end days. In a zone two hours east of UTC, kUTC turns
  // 2024/05/10 at 00:00:01 into 2024-05-09T22:00:01Z. A bad FromDate stops here, so end is not
  // written.
  return PlatformDateTime(form, source.Text("FromDate"), "00:00:01", "FromDate of " + what, start, row) &&
         PlatformDateTime(form, source.Text("ToDate"), "23:59:59", "ToDate of " + what, end, row);
}

Json TextArray(std::initializer_list<std::string> texts) {
  Json array = Json::array();
  for (const std::string& t : texts) array.push_back(t);
  return array;
}

}  // namespace tarvo::bees
