#include "documents/group_accounts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "core/clock.h"
#include "core/data_modules.h"
#include "core/db/connection.h"
#include "core/log.h"
#include "core/lookups.h"
#include "core/params.h"
#include "core/records/svrtrig.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo {

std::string GroupCodeParameter() { return GetParamValue("CO", 64); }

SqlRow CreditorAccount(const std::string& account) {
  return SqlRow::Bracketed()
      .Text("CO", SessionContext.CO)
      .Text("Branch", SessionContext.SHCRD)
      .Text("Account", account);
}

bool IsGroupAccount(std::string_view group_code, GroupMatch match) {
  const std::string param = GroupCodeParameter();
  if (Trim(param).empty() || Trim(group_code).empty()) return false;
  return group_code == (match == GroupMatch::kTrimmedParameter ? Trim(param) : param);
}

GroupTrigger GroupTriggerFrom(const TTriggerRecord& source, std::string txtp, std::string to_co,
                              std::string to_branch) {
  return {.txtp = std::move(txtp),
          .to_co = std::move(to_co),
          .to_branch = std::move(to_branch),
          .from_co = source.CO,
          .from_branch = source.Branch,
          .source_type = source.TxTp,
          .account = source.Account,
          .doc_no = source.DocNo};
}

std::string AddGroupTrigger(const GroupTrigger& t, WorkPart& part) {
  SessionContext.LastError.clear();
  TSvrTrig trig(StoreDB());
  trig.Prepare();
  trig.CO = t.to_co;
  trig.Branch = t.to_branch;
  trig.TxTp = t.txtp;
  trig.StockCode = t.source_type;
  trig.Account = t.account;
  trig.DocNo = t.doc_no;
  trig.Text1 = t.from_co;
  trig.Text2 = t.from_branch;
  trig.Text3 = t.text3;
  trig.CreateDate = GetServerDate(0);
  trig.CreateTime = GetTimeStr();
  trig.CreateUser = SessionContext.UserCode;
  trig.CreateMacID = t.create_mac;
  std::string result = trig.GenerateSQL();
  if (result == "0") part.Add(trig.ReturnSQL());
  return result;
}

std::string DocumentContent(const std::string& date, double total, const db::ResultSet& lines,
                            std::initializer_list<const char*> columns) {
  std::vector<std::string> texts;
  for (size_t r = 0; r < lines.RowCount(); ++r) {
    std::string line;
    for (std::string_view c : columns) {
      const bool number = c.ends_with(":f");
      if (number) c.remove_suffix(2);
      line += (number ? FloatToStr(FloatOf(lines, r, c)) : Trim(TextOf(lines, r, c))) + '\x1f';
    }
    texts.push_back(std::move(line));
  }
  std::sort(texts.begin(), texts.end());
  uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const std::string& line : texts)
    for (const unsigned char ch : line + '\x1e') hash = (hash ^ ch) * 1099511628211ULL;
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
  const size_t n = lines.RowCount();
  return Trim(date) + " " + FloatToStr(RoundDecimals(2, total)) + " " + IntToStr(static_cast<int64_t>(n)) +
         (n == 1 ? " line" : " lines") + " #" + digest;
}

// Amounts to cents: a copy's column may keep fewer decimals than its source.
std::string Kept(const std::string& a, double amount, const std::string& b) {
  return Trim(a) + " " + FloatToStr(RoundDecimals(2, amount)) + " " + Trim(b);
}

namespace {

SqlRow BookedAt(const BookedDocument& doc) {
  return SqlRow::Bracketed().Text("CO", doc.co).Text("Branch", doc.branch).Text("DocType", doc.doc_type);
}

std::string Described(const SourceDocument& s) {
  return s.co + "/" + s.branch + " " + s.type + " " + s.account + " " + s.doc_no;
}

SourceDocument SourceOf(const db::ResultSet& rs, size_t r) {
  return {TextOf(rs, r, "SrcCO"), TextOf(rs, r, "SrcBranch"), TextOf(rs, r, "SrcType"), TextOf(rs, r, "SrcAccount"),
          TextOf(rs, r, "SrcDocNo")};
}

}  // namespace

Booked CheckBooked(const BookedDocument& doc, const std::vector<HeldDocument>& held, bool one_per_key,
                   TTriggerRecord& row) {
  const SourceDocument& s = doc.source;
  SqlRow source = BookedAt(doc);
  source.Text("SrcCO", s.co).Text("SrcBranch", s.branch).Text("SrcType", s.type).Text("SrcAccount", s.account);
  source.Text("SrcDocNo", s.doc_no);
  SqlRow key = BookedAt(doc);
  key.Text("TargetKey", doc.target_key);
  auto read = [&](const SqlRow& keys, db::ResultSet& rows) {
    return ReadOrFail(Database::kStore,
                      Select("[TargetNo], [SrcCO], [SrcBranch], [SrcType], [SrcAccount], [SrcDocNo], [SrcContent]")
                          .From("SvrBookedDoc")
                          .Gap(" ")
                          .Where(keys)
                          .OrderBy("[RecID]"),
                      rows, SqlReadError("SvrBookedDoc", row));
  };
  const std::string what = "[" + row.TxTp + "] - " + doc.doc_type + " " + doc.target_key;
  const std::string mine = Described(s) + " (" + Trim(doc.content) + ")";
  auto booked = [&](const std::string& how) {
    LogNote(what + " already booked from " + Described(s) + how, 0, 0);
    return Booked::kBooked;
  };
  auto refused = [&](const std::string& text) {
    FailRow(row, what + text, 0, 0);
    return Booked::kRefused;
  };
  auto held_keeping = [&](const std::string& kept) {
    for (const HeldDocument& h : held)
      if (h.kept == kept) return &h;
    return static_cast<const HeldDocument*>(nullptr);
  };

  db::ResultSet recorded;
  if (!read(source, recorded)) return Booked::kFailed;
  if (!recorded.Empty()) {
    const std::string content = TextOf(recorded, recorded.RowCount() - 1, "SrcContent");
    if (content == doc.content) return booked("");
    if (!content.empty())
      return refused(" was booked from " + Described(s) + " (" + Trim(content) + "); not booked for " + mine +
                     ": the document was issued again with other content");
    if (held_keeping(doc.kept)) return booked(" (its held copy keeps its values)");
    return refused(" was booked from " + Described(s) + " before its content was recorded; not booked for " + mine +
                   ": cannot tell whether it is the same document");
  }
  if (held.empty()) return Booked::kNew;

  db::ResultSet of_key;
  if (!read(key, of_key)) return Booked::kFailed;
  // The record naming a held document, or -1.
  auto record_of = [&](const HeldDocument& h) -> long {
    for (size_t r = 0; r < of_key.RowCount(); ++r)
      if (!Trim(TextOf(of_key, r, "TargetNo")).empty() && Trim(TextOf(of_key, r, "TargetNo")) == Trim(h.number))
        return static_cast<long>(r);
    return -1;
  };
  const HeldDocument* unnamed = nullptr;
  for (const HeldDocument& h : held) {
    if (record_of(h) >= 0) continue;
    if (h.kept == doc.kept) return booked(" (held before its record was kept)");
    if (!unnamed) unnamed = &h;
  }
  if (unnamed) {
    // A record kept without the document's number may name its source.
    std::string other = "a document this server did not book";
    for (size_t r = 0; r < of_key.RowCount(); ++r)
      if (Trim(TextOf(of_key, r, "TargetNo")).empty()) other = Described(SourceOf(of_key, r));
    return refused(" No. " + Trim(unnamed->number) + " (" + Trim(unnamed->kept) + ") is held already for " + other +
                   "; not booked for " + mine);
  }
  if (!one_per_key) return Booked::kNew;
  const long r = record_of(held.front());
  return refused(" is held already for " + Described(SourceOf(of_key, static_cast<size_t>(r))) + "; not booked for " +
                 mine);
}

void AddBooked(const BookedDocument& doc, WorkPart& part) {
  const SourceDocument& s = doc.source;
  SqlRow row = BookedAt(doc);
  row.Text("TargetKey", doc.target_key).Text("TargetNo", doc.target_no).Text("SrcCO", s.co);
  row.Text("SrcBranch", s.branch).Text("SrcType", s.type).Text("SrcAccount", s.account).Text("SrcDocNo", s.doc_no);
  row.Text("SrcContent", doc.content).Text("DTODate", GetServerDate(0)).Text("DTOTime", GetTimeStr());
  AppendInsert(part.Open(), "SvrBookedDoc", row);
  part.Close();
}

bool DrawDocumentNumber(const std::string& co, const std::string& branch, const std::string& module,
                        const std::string& txtp, TTriggerRecord& row, const std::string& failure, std::string& number) {
  std::string reason;
  try {
    RunOrReport([&] { sld_GenerateDocNo(co, branch, module, txtp, number); },
                [&](const std::exception& e) { reason = e.what(); }, Caught::kStatementError);
  } catch (const LookupError& e) {
    reason = e.what();
  }
  if (reason.empty() && Trim(number) != "0" && !Trim(number).empty()) return true;
  number = "0";
  return FailRow(row, reason.empty() ? failure : failure + "\r" + reason, 0, 0);
}

}  // namespace tarvo
