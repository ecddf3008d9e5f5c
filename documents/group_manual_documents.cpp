/*
 * Defines two copies of a manual debtor document, a header with its splits: one from the store to
 * head office, the other from head office into the store. Each definition function fills a CopyDef
 * with two reads, a found check, an extra write and two inserts. The callbacks receive the result
 * sets in the order of DocumentReads, header first and splits second. The found check compares the
 * document with what the target already holds, so that a repeated trigger does not write it twice.
 * The extra write adds a trigger row for the sister company on the upload and a booking record on
 * the download.
 */
#include "documents/group_manual_documents.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/toolkit.h"
#include "documents/group_accounts.h"
#include "documents/upload_tables.h"

namespace tarvo {

namespace {

using Keys = std::map<std::string, std::string>;

// Both copies share this list, the upload as it stands and the download through Replaced. An entry
// is a bracketed column, in some cases with a suffix such as :f or :i after a colon; Replaced
// ignores the suffix when it compares names and splits the list at every comma.
constexpr const char* kDEBDocHdrCols =
    "[CO], [Branch], [TxTp], [DocNo], [Account], [MainAccount], [SourceBranch], [TranDate], "
    "[DocumentRef], [DocumentDate], [PayDueDate], [Reference], [Details], [VATIndicator], [VATCode], "
    "[VATRate]:f, [AmountExcl]:f, [AmountIncl]:f, [AmountVAT]:f, [Discount]:f, [DiscountVAT]:f, "
    "[DiscountVATRate]:f, [Allocated]:f, [Notes], [Status], [DTODate], [DTOTime], [DTOUser], [DTOMacID], "
    "[AuthDate], [AuthTime], [AuthUser], [AuthMacID], [GLSplitNo]:i";
// The first five columns tie a split to its header, so their values must stay the same as in the
// header list on either side of a copy.
constexpr const char* kDEBDocSplitGLCols =
    "[CO], [Branch], [TxTp], [DocNo], [Account], [GLSplitNo]:i, [GLAccNo]:i, [GLSubAccNo]:i, [GLAccDesc], "
    "[VATAmount]:f, [SourceBranch], [Details], [AmountExcl]:f, [AmountIncl]:f, [VATCode]";

// The document's key; {TxTp} stands for the type the document has where it
// is read.
std::string DocumentKeys(std::string_view and_sep, const std::string& txtp = "{TxTp}") {
  // The values are placeholders in braces, because the definition is built at registration, before
  // there is a trigger row to take them from.
  const SqlRow keys = SqlRow::Bracketed()
                          .Sql("CO", "{CO}")
                          .Sql("Branch", "{Branch}")
                          .Sql("TxTp", txtp)
                          .Sql("Account", "{Account}")
                          .Sql("DocNo", "{DocNo}");
  return WhereSql(keys, and_sep).substr(1);  // a definition's where has no leading space
}

// The column list with some columns given other values ("[CO]=@CO").
std::string Replaced(std::string_view spec, const std::vector<std::pair<std::string, std::string>>& by) {
  // Walks the list from comma to comma and swaps each item whose name matches. With [CO] given as
  // "[CO]=@CO", the list "[CO], [AmountIncl]:f" becomes "[CO]=@CO, [AmountIncl]:f".
  std::string out;
  size_t i = 0;
  while (i < spec.size()) {
    size_t comma = spec.find(',', i);
    // The last item has no comma after it; taking the end of the list instead also ends the loop,
    // as i then passes the size.
    if (comma == std::string_view::npos) comma = spec.size();
    std::string item = Trim(spec.substr(i, comma - i));
    i = comma + 1;
    // Without a colon find gives npos and substr keeps the whole item, so columns without a suffix
    // match too. The name is taken before the item changes, so every pair is compared with the
    // original column.
    const std::string name = item.substr(0, item.find(':'));
    for (const auto& [column, value] : by)
      if (name == column) item = value;
    out += (out.empty() ? "" : ", ") + item;
  }
  return out;
}

// LR leaves the target of the note at the default of CopyNote; R sends the text to ReturnMsg
// instead.
CopyNote LR(std::string text) { return {.text = std::move(text)}; }
CopyNote R(std::string text) { return {.text = std::move(text), .to = kToReturnMsg}; }

// The header (keys joined by header_and) and the splits of the document.
std::vector<CopyRead> DocumentReads(std::string_view header_and, CopyNote no_header, CopyNote no_splits) {
  // The order is a contract: the inserts name these reads as 0 and 1, and the callbacks take
  // sources.at(0) as the header and sources.at(1) as the splits.
  return {{.table = "DEBDocHdr", .where = DocumentKeys(header_and), .on_empty = CopyNotes{std::move(no_header)}},
          {.table = "DEBDocSplitGL", .where = DocumentKeys(kPlainAnd), .on_empty = CopyNotes{std::move(no_splits)}}};
}

// ---- the upload's group step -------------------------------------------------------

// debmin_Read_IC_Debtor and the checks of the sister company, then the GSMCRI
// row (debmin_Add_CRI_Trigger) for the upload's unit of work.
bool debmin_Add_CRI_Trigger(TTriggerRecord& t, const Keys&, const std::vector<db::ResultSet>&, WorkPart& part) {
  const std::string failed = "[" + t.TxTp + "] - Failed to add Manual Document";
  // The debtor is looked up under DebtorBranch(), not under the branch of the trigger row.
  const SqlRow debtor =
      SqlRow(SqlRow::kBracketed).Text("CO", t.CO).Text("Branch", DebtorBranch()).Text("Account", t.Account);
  db::ResultSet rs;
  std::string reason;
  if (!ReadOrFail(Database::kStore,
                  Select("[Account], [Name], [InterCompany],  [ICCompanyCode], [ICBranchCode], [ICCrdAccount] ")
                      .From("DEBMaster")
                      .Gap(" ")
                      .Where(debtor, kPlainAnd),
                  rs,
                  {.text = "SQL Error on Table: DEBMaster :-",
                   .also = &reason,
                   .error_no = "999999",
                   .program = "Doz",
                   .routine = "debmin_Read_IC_Debtor"}))
    return FailRow(t, failed + "\r" + reason, 0, 0);
  // An unknown debtor fails with the general text alone, while a read error above adds the reason
  // collected through also.
  if (rs.Empty()) return FailRow(t, failed, 0, 0);
  const std::string ic_co = TextOf(rs, 0, "ICCompanyCode"), ic_branch = TextOf(rs, 0, "ICBranchCode"),
                    ic_account = TextOf(rs, 0, "ICCrdAccount");
  if (TextOf(rs, 0, "InterCompany") != "Y")
    return FailRow(t, "[" + t.TxTp + "] - Debtor NOT an Inter-Company Debtor", 0, 0);
  // All three are needed: company and branch address the new trigger row and the account travels
  // in its text3. Trim makes a field of spaces count as blank.
  if (Trim(ic_co).empty() || Trim(ic_branch).empty() || Trim(ic_account).empty())
    return FailRow(t, "[" + t.TxTp + "] - Debtor Inter-Company Settings Blank", 0, 0);

  // The row is addressed to the sister company and branch from the debtor record, not to those of
  // the trigger at hand.
  GroupTrigger row = GroupTriggerFrom(t, "GSMCRI", ic_co, ic_branch);
  row.text3 = ic_account;
  row.create_mac = SessionContext.ComputerName;
  const std::string result = AddGroupTrigger(row, part);
  // AddGroupTrigger answers in text, with "0" for success. Any other answer goes to the log, and
  // the row is failed with the general text.
  if (result != "0") {
    LogNote("[" + t.TxTp + "] - " + result, 0, 0);
    return FailRow(t, failed, 0, 0);
  }
  return true;
}

// The document's keys as the row names them, under the type txtp.
SqlRow KeysOf(const TTriggerRecord& t, const std::string& txtp) {
  // Holds the values of one trigger row, for the reads that the checks run themselves;
  // DocumentKeys holds placeholders for the engine's reads.
  return SqlRow::Bracketed()
      .Text("CO", t.CO)
      .Text("Branch", t.Branch)
      .Text("TxTp", txtp)
      .Text("Account", t.Account)
      .Text("DocNo", t.DocNo);
}

// What a manual document holds: its date, amount and splits.
std::string ManualContent(const db::ResultSet& header, const db::ResultSet& splits,
                          ContentForm form = ContentForm::kKept) {
  // Only the date, the header's AmountIncl and these four columns of the splits are compared. A
  // document whose Details or Reference alone has changed therefore still counts as the same one.
  return DocumentContent(TextOf(header, 0, "TranDate"), FloatOf(header, 0, "AmountIncl"), splits,
                         {"GLAccNo:f", "GLSubAccNo:f", "AmountIncl:f", "VATAmount:f"}, form);
}
// What a copy of a manual document keeps of its source.
std::string ManualKept(const db::ResultSet& header, size_t r) {
  // The columns used here must be among those that debdoc_Check_Copied selects, since it calls
  // this for each store row it finds.
  return Kept(TextOf(header, r, "TranDate"), FloatOf(header, r, "AmountIncl"), TextOf(header, r, "Reference"));
}

// The upload once only: head office holds the document already with the
// same content (done, nothing written) or with other content (refused, both
// named: the store issued it again).
FoundCheck debmin_Check_Uploaded(TTriggerRecord& t, const Keys&, const std::vector<db::ResultSet>& sources) {
  const SqlRow keys = KeysOf(t, t.TxTp);
  db::ResultSet header, splits;
  // A read error on either table gives kFailed, so a head office that could not be read is not
  // taken for one that lacks the document.
  for (auto [table, rows] : {std::pair{"DEBDocHdr", &header}, std::pair{"DEBDocSplitGL", &splits}})
    if (!ReadOrFail(Database::kHeadOffice, Select().From(table).Gap(" ").Where(keys, kPlainAnd), *rows,
                    SqlReadError(table, t)))
      return FoundCheck::kFailed;
  // The header alone decides whether the document is held; the splits only enter the comparison of
  // contents.
  if (header.Empty()) return FoundCheck::kNotFound;
  const std::string held = ManualContent(header, splits), mine = ManualContent(sources.at(0), sources.at(1));
  if (held == mine) {
    LogNote("[" + t.TxTp + "] - Manual Document already at head office : " + t.DocNo, 0, 0);
    return FoundCheck::kFound;
  }
  FailRow(t,
          "[" + t.TxTp + "] - Manual Document " + t.Account + "/" + t.DocNo + " is at head office already (" + held +
              "); not uploaded (" + mine + "): the document was issued again with other content",
          0, 0);
  return FoundCheck::kFailed;
}

// ---- the download's once-only check ---------------------------------------------------

// The store document's record of its source: head office's document.
BookedDocument Booking(const TTriggerRecord& t, const Keys& keys, const std::vector<db::ResultSet>& sources) {
  // DocType is a computed key set in DebdocDownloadDef; at throws if a definition uses this
  // callback without it.
  const std::string& type = keys.at("DocType");
  // The check and the write both build their record here, so the next run looks for exactly what
  // this one stored. The two types differ: for a GSMMCR trigger doc_type is DEBMCR, while source
  // keeps GSMMCR.
  return {.co = t.CO,
          .branch = t.Branch,
          .doc_type = type,
          .target_key = t.Account + "/" + t.DocNo,
          .target_no = t.DocNo,
          .source = {t.CO, t.Branch, t.TxTp, t.Account, t.DocNo},
          .content = ManualContent(sources.at(0), sources.at(1)),
          .content_unrounded = ManualContent(sources.at(0), sources.at(1), ContentForm::kUnrounded),
          .kept = ManualKept(sources.at(0), 0),
          // The store's document of the key is head office's of the same keys.
          .sole_source = true,
          .source_table = kDebtorDocumentSource};
}

// This document copied already, or a store document of its keys that is not
// this one's (refused).
FoundCheck debdoc_Check_Copied(TTriggerRecord& t, const Keys& keys, const std::vector<db::ResultSet>& sources) {
  // The store keeps the copy under the mapped type, so the lookup must use DocType and not the
  // type of the trigger.
  const SqlRow held_keys = KeysOf(t, keys.at("DocType"));
  db::ResultSet rs;
  if (!ReadOrFail(Database::kStore,
                  Select("[DocNo], [TranDate], [AmountIncl], [Reference]")
                      .From("DEBDocHdr")
                      .Gap(" ")
                      .Where(held_keys, kPlainAnd),
                  rs, SqlReadError("DEBDocHdr", t)))
    return FoundCheck::kFailed;
  std::vector<HeldDocument> held;
  // No row found is not yet a verdict: CheckBooked gets the empty list and decides with the
  // booking.
  for (size_t r = 0; r < rs.RowCount(); ++r) held.push_back({TextOf(rs, r, "DocNo"), ManualKept(rs, r)});
  switch (CheckBooked(Booking(t, keys, sources), held, true, t)) {
    case Booked::kNew:
      return FoundCheck::kNotFound;
    case Booked::kBooked:
      return FoundCheck::kFound;
    // Every outcome other than new or booked stops the copy, so a store document that belongs to
    // another source is neither overwritten nor doubled.
    default:
      return FoundCheck::kFailed;
  }
}

// Runs as also_write and puts the booking into the part it is given. CheckBooked relies on this
// record to recognise the document on a later run.
bool debdoc_Add_Booked(TTriggerRecord& t, const Keys& keys, const std::vector<db::ResultSet>& sources, WorkPart& part) {
  AddBooked(Booking(t, keys, sources), part);
  return true;
}

}  // namespace

CopyDef DebminUploadDef() {
  CopyDef d = StoreUploadFrame(
      "DEBMIN", "debmin_Upload_ManualDoc",
      "DEBMIN: upload the manual debtor document CO/Branch/TxTp/Account/DocNo (DEBDocHdr, DEBDocSplitGL) of a "
      "sister-company debtor to head office with its GSMCRI row in one transaction; once only");
  d.sources.reads = DocumentReads(kAlignedAnd, LR("[{TxTp}] - DEBDocHdr Data not Found : {DocNo}"),
                                  LR("[{TxTp}] - DEBDocSplitGL Data not Found : {DocNo}"));
  // One note serves both reads, as {Table} names the one that failed.
  d.sources.read_error = {LR("SQL Error Reading : {Table}\r{Msg}")};
  // The found check refuses other content, and debmin_Add_CRI_Trigger can still refuse the debtor
  // by returning false.
  d.skip.found_check = debmin_Check_Uploaded;
  d.writes.also_write = debmin_Add_CRI_Trigger;
  // The lists go in without replacements, so the document keeps its keys at head office, and those
  // are the keys debmin_Check_Uploaded looks for on a re-run.
  d.writes.inserts = {{.table = "DEBDocHdr", .read = 0, .columns = kDEBDocHdrCols, .first_row_only = true},
                      {.table = "DEBDocSplitGL", .read = 1, .columns = kDEBDocSplitGLCols}};
  d.notes.on_insert_failed = {LR("[{TxTp}] - Failed to add Manual Document : {Reason}")};
  return d;
}

CopyDef DebdocDownloadDef() {
  const CopyNote read_error = {.text = "SQL Error on Table: {Table} :-\r{Msg}",
                               .to = kToSystemError | kToReturnMsg,
                               .error_no = "999999",
                               .program = "Doz",
                               .routine = "debdoc_Read_SourceData"};
  // These replacements go into both lists. If the type were mapped in the header only, the splits
  // would stay under GSMMIN while their header stood under DEBMIN.
  const std::vector<std::pair<std::string, std::string>> store_keys = {
      {"[CO]", "[CO]=@CO"}, {"[Branch]", "[Branch]=@Branch"}, {"[TxTp]", "[TxTp]=@DocType"}};
  std::vector<std::pair<std::string, std::string>> header = store_keys;
  // Only the header gets these: the copy starts open with its own date and time, and the Auth
  // columns are emptied rather than carried over. DTOUser and DTOMacID are not replaced and come
  // from the source.
  header.insert(header.end(), {{"[Status]", "[Status]='O'"},
                               {"[DTODate]", "[DTODate]=@ServerDate"},
                               {"[DTOTime]", "[DTOTime]=@Time"},
                               {"[AuthDate]", "[AuthDate]=''"},
                               {"[AuthTime]", "[AuthTime]=''"},
                               {"[AuthUser]", "[AuthUser]=''"},
                               {"[AuthMacID]", "[AuthMacID]=''"}});
  CopyDef d;
  d.type = "GSMMIN";
  d.handler = "debdoc_Create_ManualDoc";
  d.contract =
      "GSMMIN/GSMMCR: copy head office's manual debtor document CO/Branch/TxTp/Account/DocNo into the store as "
      "DEBMIN/DEBMCR, open; once only; Status 9 itself";
  d.kind = HandlerKind::kHeadOffice;
  d.source = Database::kHeadOffice;
  d.target = Database::kStore;
  d.keys.clear_return = true;
  d.finish.mark_processed = true;
  // These are functions because the definition is built once at registration; a date or time taken
  // directly here would stay fixed for all later triggers. Any type other than GSMMCR maps to
  // DEBMIN.
  d.keys.computed = {
      {.name = "DocType", .value = [](const TTriggerRecord& t) { return t.TxTp == "GSMMCR" ? "DEBMCR" : "DEBMIN"; }},
      {.name = "ServerDate", .value = [](const TTriggerRecord&) { return GetServerDate(0); }},
      {.name = "Time", .value = [](const TTriggerRecord&) { return GetTimeStr(); }}};
  d.sources.reads = DocumentReads(kPlainAnd, R("Manual Document NOT FOUND : {TxTp} - {DocNo}"),
                                  R("Manual Document : GL Splits NOT FOUND : {TxTp} - {DocNo}"));
  d.sources.read_error = {read_error};
  d.skip.found_check = debdoc_Check_Copied;
  d.writes.also_write = debdoc_Add_Booked;
  d.writes.inserts = {
      {.table = "DEBDocHdr", .read = 0, .columns = Replaced(kDEBDocHdrCols, header), .first_row_only = true},
      {.table = "DEBDocSplitGL", .read = 1, .columns = Replaced(kDEBDocSplitGLCols, store_keys)}};
  d.notes.on_insert_failed = {LR("SQL Error Writing Manual Document: {TxTp} - {DocNo} : {Reason}")};
  return d;
}

}  // namespace tarvo
