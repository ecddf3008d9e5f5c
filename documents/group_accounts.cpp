/*
 * Shares the steps by which one company of the group books a document that another one issued. A
 * caller describes the source in a BookedDocument, passes it to CheckBooked with the documents the
 * target already holds under the key, and on kNew writes its document together with AddBooked's
 * record. SvrBookedDoc is the memory between runs: the next run compares its own texts with the
 * stored ones, so DocumentContent and Kept must keep giving the same text for the same source.
 */
#include "documents/group_accounts.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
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

// The account's code is trimmed only to test for blank. With a parameter of "G1 ", the code "G1"
// matches under kTrimmedParameter and fails under kExact. Without the blank test an unset
// parameter would equal an empty group code and mark accounts that belong to no group.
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

// On a result other than "0" the part is left as it was, so the caller must test the result before
// it runs the unit of work.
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

std::string DocumentDate(const std::string& text) {
  std::string t = Trim(text);
  int year = 0, month = 0, day = 0;
  // ParseDate only confirms that the first ten characters are a date; the digits are then cut from
  // fixed places. "2024-03-05T08:30:00" gives "2024/03/05", while "2024-03-051" has neither a
  // space nor a T after the tenth character and comes back trimmed, as does a shorter text such as
  // an account code.
  if (t.size() < 10 || (t.size() > 10 && t[10] != ' ' && t[10] != 'T') || !ParseDate(t.substr(0, 10), year, month, day))
    return t;
  return t.substr(0, 4) + "/" + t.substr(5, 2) + "/" + t.substr(8, 2);
}

// The result is compared as a whole with the stored SrcContent, so a change to its form, even to a
// space, would make documents already recorded look issued again.
std::string DocumentContent(const std::string& date, double total, const db::ResultSet& lines,
                            std::initializer_list<const char*> columns, ContentForm form) {
  const bool before = form == ContentForm::kUnrounded;
  std::vector<std::string> texts;
  for (size_t r = 0; r < lines.RowCount(); ++r) {
    std::string line;
    for (std::string_view c : columns) {
      const bool amount = c.ends_with(":f"), quantity = c.ends_with(":q");
      if (amount || quantity) c.remove_suffix(2);
      const double value = amount || quantity ? FloatOf(lines, r, c) : 0;
      // The closing mark keeps neighbouring values apart: without it "AB" and "C" would hash like
      // "A" and "BC". The mark added to each line in the hash loop does the same between lines.
      if (amount || quantity)
        line += FloatToStr(before || quantity ? value : RoundDecimals(2, value)) + '\x1f';
      else
        line += Trim(TextOf(lines, r, c)) + '\x1f';
    }
    texts.push_back(std::move(line));
  }
  // Sorting makes the digest independent of the order in which the database returns the lines.
  std::sort(texts.begin(), texts.end());
  uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const std::string& line : texts)
    for (const unsigned char ch : line + '\x1e') hash = (hash ^ ch) * 1099511628211ULL;
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hash));
  const size_t n = lines.RowCount();
  return (before ? Trim(date) : DocumentDate(date)) + " " + FloatToStr(RoundDecimals(2, total)) + " " +
         IntToStr(static_cast<int64_t>(n)) + (n == 1 ? " line" : " lines") + " #" + digest;
}

// Amounts to cents: a copy's column may keep fewer decimals than its source.
std::string Kept(const std::string& a, double amount, const std::string& b) {
  // The first text may be a date or a code; DocumentDate only trims what is not a date. Both sides
  // of a comparison must be built here, because the results are compared character by character.
  return DocumentDate(a) + " " + FloatToStr(RoundDecimals(2, amount)) + " " + Trim(b);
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

// What the source keeps now (Kept of its columns), none when it no longer
// exists or its table is not known; false after a read error.
bool SourceKept(const SourceTable& table, const SourceDocument& src, TTriggerRecord& row,
                std::optional<std::string>& kept) {
  kept.reset();
  // Succeeds with kept empty. CheckBooked then treats the record as a possible owner of any
  // unnamed copy, which can lead to a refusal but not to a number given on a guess.
  if (table.table == nullptr) return true;
  // In the order of SourceTable::identity, which pairs values with columns by position.
  const std::string values[] = {src.co, src.branch, src.type, src.account, src.doc_no};
  SqlRow keys = SqlRow::Bracketed();
  for (size_t i = 0; i < table.identity.size(); ++i) keys.Text(table.identity[i], values[i]);
  const auto& [a, amount, b] = table.kept;
  db::ResultSet rs;
  if (!ReadOrFail(
          table.database,
          Select("[" + std::string(a) + "], [" + amount + "], [" + b + "]").From(table.table).Gap(" ").Where(keys), rs,
          SqlReadError(table.table, row)))
    return false;
  if (!rs.Empty()) kept = Kept(TextOf(rs, 0, a), FloatOf(rs, 0, amount), TextOf(rs, 0, b));
  return true;
}

}  // namespace

// Goes from the strongest evidence to the weakest: records of this very source, then the documents
// held under the key, then records that lack a number. It may write to SvrBookedDoc through
// complete even when the answer is then a refusal.
Booked CheckBooked(const BookedDocument& doc, const std::vector<HeldDocument>& held, bool one_per_key,
                   TTriggerRecord& row) {
  const SourceDocument& s = doc.source;
  SqlRow source = BookedAt(doc);
  source.Text("SrcCO", s.co).Text("SrcBranch", s.branch).Text("SrcType", s.type).Text("SrcAccount", s.account);
  source.Text("SrcDocNo", s.doc_no);
  SqlRow key = BookedAt(doc);
  key.Text("TargetKey", doc.target_key);
  // Ordered by RecID, so the last row of recorded is the latest booking of the source, and a row
  // of of_key has the same index as its entry in numbers.
  auto read = [&](const SqlRow& keys, db::ResultSet& rows) {
    return ReadOrFail(
        Database::kStore,
        Select("[RecID], [TargetNo], [SrcCO], [SrcBranch], [SrcType], [SrcAccount], [SrcDocNo], [SrcContent]")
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

  db::ResultSet of_key;
  std::vector<std::string> numbers;  // of the records' documents; empty: kept without it
  // Runs at most once in a call, since the branch that reads the key early also returns. A second
  // run would append to numbers again and break its match with the rows of of_key.
  auto read_key = [&] {
    if (!read(key, of_key)) return false;
    for (size_t r = 0; r < of_key.RowCount(); ++r) numbers.push_back(Trim(TextOf(of_key, r, "TargetNo")));
    return true;
  };
  // Worked out afresh each time, because complete fills entries of numbers and the copy so named
  // must drop out. The pointers refer to the caller's held.
  auto unnamed = [&] {
    std::vector<const HeldDocument*> out;
    for (const HeldDocument& h : held)
      if (Trim(h.number).empty() || std::find(numbers.begin(), numbers.end(), Trim(h.number)) == numbers.end())
        out.push_back(&h);
    return out;
  };

  db::ResultSet recorded;
  if (!read(source, recorded)) return Booked::kFailed;
  if (!recorded.Empty()) {
    const size_t last = recorded.RowCount() - 1;
    const std::string content = TextOf(recorded, last, "SrcContent"), number = Trim(TextOf(recorded, last, "TargetNo"));
    // The test for an empty record keeps one without content from matching a caller that left
    // content_unrounded empty.
    if (content == doc.content || (!content.empty() && content == doc.content_unrounded)) return booked("");
    if (!content.empty())
      return refused(" was booked from " + Described(s) + " (" + Trim(content) + "); not booked for " + mine +
                     ": the document was issued again with other content" +
                     (number.empty() ? "" : "; to book it, remove No. " + number + " and this record of its source"));
    // Recorded before contents were: compared with the copy it names alone,
    // or without its number with the copies no record names.
    const auto copy =
        std::find_if(held.begin(), held.end(), [&](const HeldDocument& h) { return Trim(h.number) == number; });
    if (!number.empty() && copy != held.end()) {
      if (copy->kept == doc.kept) return booked(" (its held copy keeps its values)");
      return refused(" No. " + number + " (" + Trim(copy->kept) + ") was booked from " + Described(s) +
                     " before its content was recorded; not booked for " + mine +
                     ": the document was issued again with other values; to book it, remove No. " + number +
                     " and this record of its source");
    }
    // What stays undecided falls through to the refusal below: a numbered copy that is gone,
    // nothing held, or no unnamed copy with these values.
    if (number.empty() && !held.empty()) {
      if (!read_key()) return Booked::kFailed;
      for (const HeldDocument* h : unnamed())
        if (h->kept == doc.kept) return booked(" (its held copy keeps its values)");
    }
    return refused(" was booked from " + Described(s) + " before its content was recorded; not booked for " + mine +
                   ": cannot tell whether it is the same document");
  }
  // Records of the key whose documents the target no longer holds do not stand in the way of a new
  // one.
  if (held.empty()) return Booked::kNew;
  if (!read_key()) return Booked::kFailed;

  // Records kept without their document's number (before numbers were kept),
  // each with what its source keeps now (none: it no longer exists).
  struct Numberless {
    size_t r;
    std::optional<std::string> kept;
  };
  std::vector<Numberless> open;
  for (size_t r = 0; r < numbers.size(); ++r) {
    if (!numbers[r].empty()) continue;
    Numberless n{r, std::nullopt};
    if (!SourceKept(doc.source_table, SourceOf(of_key, r), row, n.kept)) return Booked::kFailed;
    open.push_back(std::move(n));
  }
  // The record r given the number of its document (written at once).
  auto complete = [&](size_t r, const std::string& number) {
    SqlRow at = BookedAt(doc);
    // The blank TargetNo among the keys limits the update to a record still without a number, so
    // one filled in meanwhile is not overwritten.
    at.Int("RecID", WholeOf(of_key, r, "RecID")).Text("TargetNo", "");
    WorkPart part;
    AppendUpdate(part.OpenBound(), "SvrBookedDoc", SqlRow::Bracketed().Text("TargetNo", number), at);
    part.Close();
    if (!RunUnitOfWork(Database::kStore, {part}))
      return FailRow(row,
                     what + " No. " + number + " not recorded for " + Described(SourceOf(of_key, r)) + "\r" +
                         SessionContext.LastError,
                     0, 0);
    LogNote(what + " No. " + number + " recorded as booked from " + Described(SourceOf(of_key, r)), 0, 0);
    // Keeps numbers in step with the table, so that unnamed no longer offers this copy to the next
    // record.
    numbers[r] = number;
    return true;
  };
  // Such a record is given the number of the one copy no record names that
  // keeps its source's values, where no other document may be the copy's:
  // not this one, no other such record.
  auto may_own = [](const Numberless& n, const HeldDocument& h) { return !n.kept || *n.kept == h.kept; };
  // Say copy No. 7 is unnamed and one open record's source keeps the same values: the record is
  // given 7. It stays open if this document's source keeps those values too, if a second unnamed
  // copy does, or if another open record's source is gone, since may_own lets that one claim any
  // copy.
  for (auto it = open.begin(); it != open.end();) {
    std::vector<const HeldDocument*> own;
    for (const HeldDocument* h : unnamed())
      if (it->kept && h->kept == *it->kept) own.push_back(h);
    const bool proved = own.size() == 1 && own.front()->kept != doc.kept &&
                        std::none_of(open.begin(), open.end(), [&](const Numberless& other) {
                          return &other != &*it && may_own(other, *own.front());
                        });
    if (!proved) {
      ++it;
      continue;
    }
    if (!complete(it->r, Trim(own.front()->number))) return Booked::kFailed;
    it = open.erase(it);
  }
  // Held documents that no record names: what a site does is record whose
  // each is (SvrBookedDoc, TargetNo) and run the row again.
  const std::vector<const HeldDocument*> left = unnamed();
  if (left.empty()) {
    if (!one_per_key) return Booked::kNew;
    // Found for certain: left is empty, so the first held document's number stands in numbers, and
    // its position is the row of of_key that names the owner.
    const auto named = std::find(numbers.begin(), numbers.end(), Trim(held.front().number));
    return refused(" is held already for " + Described(SourceOf(of_key, static_cast<size_t>(named - numbers.begin()))) +
                   "; not booked for " + mine);
  }
  if (!open.empty()) {
    std::string copies, records;
    for (const HeldDocument* h : left)
      copies += (copies.empty() ? " No. " : " and No. ") + Trim(h->number) + " (" + Trim(h->kept) + ")";
    for (const Numberless& n : open)
      records += " or " + Described(SourceOf(of_key, n.r)) + "'s (no TargetNo; its source " +
                 (n.kept ? "keeps " + Trim(*n.kept) : std::string("is gone")) + ")";
    return refused(copies + " may be this document's" + records + ": record whose " +
                   (left.size() == 1 ? "it is (TargetNo " + Trim(left.front()->number) + ")" : "each is (TargetNo)") +
                   "; not booked for " + mine);
  }
  // No open record remains from here on, so no record can explain an unnamed copy. Equal values
  // settle it only where sole_source rules out another source with the same three values.
  for (const HeldDocument* same : left) {
    if (same->kept != doc.kept) continue;
    if (doc.sole_source) return booked(" (held before its record was kept)");
    return refused(" No. " + Trim(same->number) + " (" + Trim(same->kept) + ") keeps the values of " + Described(s) +
                   " but no record names its source: not booked; record whose it is (TargetNo " + Trim(same->number) +
                   ")");
  }
  const HeldDocument& h = *left.front();
  return refused(" No. " + Trim(h.number) + " (" + Trim(h.kept) +
                 ") is held already for a document this server did not book; not booked for " + mine +
                 (one_per_key ? "" : "; record whose it is (TargetNo " + Trim(h.number) + ")"));
}

// Belongs in the same unit of work as the document. A record alone would make later runs report a
// document that was not written as booked; a document alone could be judged only by its values.
// content_unrounded is not stored, it serves comparison only.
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
  // A draw that ends without an error but leaves "0" or blanks counts as failed too. Setting "0"
  // below keeps a number from a failed draw out of the caller's hands.
  if (reason.empty() && Trim(number) != "0" && !Trim(number).empty()) return true;
  number = "0";
  return FailRow(row, reason.empty() ? failure : failure + "\r" + reason, 0, 0);
}

}  // namespace tarvo
