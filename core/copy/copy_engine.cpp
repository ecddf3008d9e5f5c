#include "core/copy/copy_engine.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

#include "core/copy/copy_statements.h"
#include "core/data_modules.h"
#include "core/error_messages.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/records/otltrig.h"
#include "core/strings.h"

namespace tarvo {

namespace {

using copy_detail::BindSQL;
using copy_detail::BindText;
using copy_detail::BoundColumns;
using copy_detail::ComposeAudit;
using copy_detail::ComposeInserts;
using copy_detail::DeleteSQL;
using copy_detail::InsertParts;
using copy_detail::kAlsoWriteStage;
using copy_detail::kDeleteStage;
using copy_detail::Keys;
using copy_detail::KeyValue;
using copy_detail::kInsertStage;
using copy_detail::MultiRowInsert;
using copy_detail::OwnParts;
using copy_detail::ReadSQL;
using copy_detail::TillFields;
using copy_detail::TriggerKeys;

// One run: the definition, the trigger record it answers, the keys and the
// texts.
struct Run {
  const CopyDef& def;
  TTriggerRecord& row;
  Keys keys;

  // Log lines of the running unit of work: they wait for its end, and a
  // line that tells of work done (a claim) is dropped when it rolls back.
  struct HeldLine {
    std::string text;
    int level, direction;
    bool claim;
  };
  mutable std::vector<HeldLine> held{};

  void Emit(const CopyNotes& notes, Keys extras = {}) const { Send(notes, std::move(extras), false, false); }
  void Hold(const CopyNotes& notes, Keys extras, bool claim) const { Send(notes, std::move(extras), true, claim); }

  // After the unit of work: its lines; after a rollback one line with the
  // reason instead of the claims.
  void Release(bool committed, const std::string& reason) const {
    for (const HeldLine& h : held)
      if (committed || !h.claim) LogNote(h.text, h.level, h.direction);
    held.clear();
    if (!committed) LogNote("[" + row.TxTp + "] - " + WhereTo() + " rolled back : " + reason, 0, 0);
  }
  void Release(bool committed) const { Release(committed, committed ? std::string() : FailureReason()); }

  // The database message of the failed unit of work.
  static std::string FailureReason() {
    const std::string& e = SessionContext.LastError;
    constexpr std::string_view kPrefix = "SQL Error\r";
    return e.compare(0, kPrefix.size(), kPrefix) == 0 ? e.substr(kPrefix.size()) : e;
  }

 private:
  std::string WhereTo() const {
    switch (def.target) {
      case Database::kHeadOffice:
        return "Changes at head office";
      case Database::kStore:
        return "Changes in the store";
      default:
        return "Changes in the common database";
    }
  }
  void Send(const CopyNotes& notes, Keys extras, bool hold, bool claim) const {
    for (const CopyNote& n : notes) {
      extras["Own"] = def.own_text ? *def.own_text : std::string();
      extras["LastError"] = SessionContext.LastError;
      std::string text = BindText(n.text, keys, extras);
      if ((n.to & kToLog) && hold)
        held.push_back({text, n.level, n.direction, claim});
      else if (n.to & kToLog)
        LogNote(text, n.level, n.direction);
      if (n.to & kToReturnMsg) row.ReturnMsg = text;
      if ((n.to & kToOwnText) && def.own_text) *def.own_text = text;
      if (n.to & kToSystemError) ShowSystemError(n.error_no, text, n.program, n.routine);
    }
  }
};

// The progress lines and notes of the writes with parts of their own, each
// emitted when the unit of work reaches it.
class WriteNotes {
 public:
  WriteNotes(const std::vector<WorkPart>& parts, const Run& run) : parts_(parts), run_(run) {}

  // The write ins composed parts [begin, parts.size()) from count source rows.
  void Add(const CopyInsert& ins, size_t begin, const std::string& count) {
    const size_t end = parts_.size();
    // Notes wait for the last part before them that has statements to run.
    size_t before = 0;
    for (size_t i = begin; i-- > 0;)
      if (parts_[i].statements) {
        before = i + 1;
        break;
      }
    events_.push_back({before, &ins.before, count, "", nullptr, false});
    size_t done = 0;
    for (size_t p = begin; p < end; ++p) {
      done += parts_[p].statements;
      if (ins.progress.every && parts_[p].statements == ins.progress.every)
        events_.push_back({p + 1, nullptr, count, IntToStr(static_cast<int64_t>(done)), &ins.progress.text, true});
    }
    events_.push_back({end > begin ? end : before, &ins.after, count, "", nullptr, true});
  }

  void Start() { EmitUpTo(0); }
  // Part `part` has run.
  void Ran(size_t part) { EmitUpTo(part + 1); }
  // The unit of work has run every part.
  void Finish() { EmitUpTo(parts_.size()); }

 private:
  struct Event {
    size_t boundary;  // emitted once the parts before it have run
    const CopyNotes* notes;
    std::string count, done;
    const std::string* progress = nullptr;
    bool claim = false;  // tells of work done
  };

  void EmitUpTo(size_t boundary) {
    for (; next_ < events_.size() && events_[next_].boundary <= boundary; ++next_) {
      const Event& e = events_[next_];
      if (e.progress)
        run_.Hold({{.text = *e.progress, .to = kToLog}}, {{"Done", e.done}, {"Count", e.count}}, true);
      else
        run_.Hold(*e.notes, {{"Count", e.count}}, e.claim);
    }
  }

  const std::vector<WorkPart>& parts_;
  const Run& run_;
  std::vector<Event> events_;
  size_t next_ = 0;
};

// ---- streamed copies ------------------------------------------------------------------

// A copy of one source into one plain insert run streams its source: one read
// gives the rows one at a time into the parts, each part run as soon as it is
// full, so neither the source nor the statements are ever held whole. The
// same read counts its rows ({Count}, kStreamCount of every row), so whether
// the source is empty is decided from the rows that are copied.
bool Streams(const CopyDef& def, const TTriggerRecord& row) {
  if (def.sources.reads.size() != 1 || def.writes.inserts.size() != 1 || def.writes.audit || def.writes.also_write ||
      def.skip.when_found || def.skip.found_check)
    return false;
  const CopyInsert& ins = def.writes.inserts[0];
  return ins.write == CopyWrite::kReplace && ins.read == 0 && !ins.first_row_only && !OwnParts(ins) &&
         (ins.except_type.empty() || row.TxTp != ins.except_type);
}

constexpr const char* kStreamCount = "CopyStreamCount";

// A streamed read is counted ahead when a text emitted before the stream has
// ended may name {Count}, or its read needs more than one row; otherwise the
// rows are counted as they are copied (a count over the read makes the
// engine hold every row before the first). Counted ahead, the read counts
// its rows itself (kStreamCount of every row), unless its connection reads
// beside an open cursor what the cursor reads: then a count of the same rows
// runs once the stream has its first row.
bool CountsAhead(const CopyDef& def) {
  const auto names_count = [](const CopyNotes& notes) {
    return std::any_of(notes.begin(), notes.end(),
                       [](const CopyNote& n) { return n.text.find("{Count}") != std::string::npos; });
  };
  const CopyWriteNotes& n = def.notes;
  return def.sources.reads[0].min_rows > 1 || names_count(n.before_delete) || names_count(n.before_insert) ||
         names_count(n.on_delete_failed) || names_count(n.on_insert_failed) || names_count(n.after_write) ||
         (def.writes.progress.every && def.writes.progress.text.find("{Count}") != std::string::npos);
}

std::string StreamSQL(const db::Dialect& dialect, const CopyRead& r, const Keys& keys, bool counted_ahead) {
  if (!counted_ahead) return ReadSQL(dialect, r, keys);
  CopyRead counted = r;
  counted.columns = (r.columns.empty() ? std::string("*") : r.columns) + ", COUNT(*) OVER () AS " + kStreamCount;
  return ReadSQL(dialect, counted, keys);
}

// The count of the rows the read gives.
std::string CountSQL(const db::Dialect& dialect, const CopyRead& r, const Keys& keys) {
  CopyRead count = r;
  count.columns = std::string("COUNT(*) AS ") + kStreamCount;
  count.order_by.clear();
  return ReadSQL(dialect, count, keys);
}

bool CountsBesideStream(Database database) {
  try {
    return DatabaseConnection(database).ReadsBesideCursor();
  } catch (const db::DbError&) {
    return false;  // not connected: the read itself reports it
  }
}

// How a streamed write ended.
enum class Streamed { kCommitted, kWriteFailed, kReadFailed };

// Runs the deletes, the statements before the writes and the rows of source
// (standing on its first row; none without a source) as one unit of work on
// the definition's target; failed_stage: the stage of
// the failing part; streamed: the rows handed over. A statement error of the
// source read ends the unit without a report and emits the read's notes; an
// outage goes up unchanged (the unit is rolled back).
Streamed StreamedWrites(const Run& run, const WorkPart& deletes, const WorkPart& before, db::RowCursor* source,
                        const std::string& count, int& failed_stage, size_t& streamed) {
  const CopyDef& def = run.def;
  const CopyInsert& ins = def.writes.inserts[0];
  std::optional<BoundColumns> columns;
  if (source) columns.emplace(ins.columns, source->Columns(), run.keys);
  run.Emit(def.notes.before_delete, {{"Count", count}});
  run.Emit(def.notes.before_insert, {{"Count", count}});

  StreamedWork unit(def.target);
  std::vector<int> stages;  // of every part handed over
  size_t done = 0;
  auto hand = [&](const WorkPart& part, bool write) {
    stages.push_back(part.stage);
    if (!unit.Run(part)) return false;
    if (write && def.writes.progress.every && part.statements) {
      done += part.statements;
      if (part.statements == def.writes.progress.every)
        run.Hold({{.text = def.writes.progress.text, .to = kToLog}},
                 {{"Done", IntToStr(static_cast<int64_t>(done))}, {"Count", count}}, true);
    }
    return true;
  };
  bool ok = hand(deletes, false) && hand(before, false);
  std::vector<WorkPart> parts;
  InsertParts out(def, parts);
  MultiRowInsert insert(ins.table, columns ? columns->Names() : std::string_view(), columns ? columns->Size() : 0,
                        out.MaxValues());
  try {
    for (bool row = source != nullptr; ok && row; row = source->Next()) {
      columns->PushValues(insert.OpenRow(out), source->Row());
      insert.CloseRow();
      ++streamed;
      if (parts.size() > 1) {
        for (size_t p = 0; ok && p + 1 < parts.size(); ++p) ok = hand(parts[p], true);
        parts.erase(parts.begin(), parts.end() - 1);
      }
    }
  } catch (const db::DbError& e) {
    if (e.IsOutage()) throw;
    unit.Abandon();
    run.Release(false, e.what());
    const CopyRead& r = def.sources.reads[0];
    run.Emit(r.on_error ? *r.on_error : def.sources.read_error, {{"Table", r.table}, {"Msg", e.what()}});
    run.Emit(def.sources.on_read_failed);
    return Streamed::kReadFailed;
  }
  for (const WorkPart& p : parts) ok = ok && hand(p, true);
  if (ok && unit.Commit()) return Streamed::kCommitted;
  failed_stage = stages.at(unit.FailedPart());
  return Streamed::kWriteFailed;
}

// ---- offline tills ----------------------------------------------------------------

bool SendCopyOfflineTills(const CopyOfflineTills& o, const Run& run) {
  if (o.sub_account.empty()) return true;
  return SendOfflineTills(run.row, [&](TOtlTrigRequest& r) {
    if (!o.login_company) {
      r.CO = KeyValue(run.keys, "CO");
      r.Branch = KeyValue(run.keys, "Branch");
    }
    r.SubAccount = o.sub_account;
    for (const std::string& f : o.fields) r.*TillFields().at(f) = KeyValue(run.keys, f);
    if (o.doc_no) r.DocNo = KeyValue(run.keys, "DocNo");
    if (!o.description.empty()) r.Description1 = o.description;
  });
}

// ---- the phases -----------------------------------------------------------------------

// What a phase says: go on with the next, or how the copy ends.
enum class Step {
  kGoOn,
  kDeletesOnly,  // run the deletes alone (sources: a delete-only type, or delete_on_empty)
  kFalse,        // failed; the texts are out
  kTrue,         // a success with nothing more to do (no next step, no status)
  kDone,         // the work is done: the next step runs, or the row is marked
};

// The sources as read.
struct Sources {
  std::vector<db::ResultSet> rows{};
  // A streamed first source: its count (unless counted while it is copied:
  // then 1 until it is), and its rows once there are any.
  bool streams = false;
  bool counted_ahead = false;
  size_t streamed_count = 0;
  std::unique_ptr<db::RowCursor> stream{};
  bool deletes_answer = false;  // deletes only: the answer once they ran

  size_t RowCount(size_t i) const { return streams && i == 0 ? streamed_count : rows.at(i).RowCount(); }
};

// What the target check saw; an unknown target counts as one with rows.
struct TargetSeen {
  bool has_rows = true;
  bool found = false;
};

// The composed unit of work: the delete part, the part before the writes,
// the write parts and the handler's own part.
struct Work {
  std::vector<WorkPart> parts{};
  size_t first_write = 0;  // the first write part
  std::string count{};     // rows of the first source
};

// How the unit of work ended.
struct Outcome {
  bool committed = false;
  int failed_stage = 0;
};

// The run's state so far: each phase reads what the phases before it left
// and adds its own part.
struct CopyState {
  CopyState(const CopyDef& def, TTriggerRecord& row) : run{def, row, {}} {}
  CopyState(const CopyState&) = delete;
  CopyState& operator=(const CopyState&) = delete;

  Run run;                          // the definition, the row, the keys (StartKeys, CheckTarget), the texts
  Sources sources{};                // ReadSources
  TargetSeen target{};              // CheckTarget
  Work work{};                      // Compose
  WriteNotes own{work.parts, run};  // Compose, Execute
  Outcome outcome{};                // Execute
};

// Keys: empties the batches and the texts, logs the start, checks the
// whole-number key and works out the computed keys.
Step StartKeys(CopyState& s) {
  Run& run = s.run;
  const CopyDef& def = run.def;
  const CopyKeys& k = def.keys;
  ClearSQL1();
  ClearSQL2();
  if (k.clear_return) run.row.ReturnMsg.clear();
  if (def.own_text) def.own_text->clear();
  run.keys = TriggerKeys(run.row);
  run.Emit(k.start_notes);

  if (!k.whole_key.empty()) {
    const std::string v = k.skip_zero_key ? Trim(KeyValue(run.keys, k.whole_key)) : KeyValue(run.keys, k.whole_key);
    if (k.skip_zero_key && v.empty()) return Step::kTrue;
    std::string whole;
    try {
      if (IsWholeNumber(v)) whole = IntToStr(StrToInt(v));
    } catch (const std::exception&) {
      // out of range: as bad as no number at all
    }
    if (whole.empty()) {
      run.Emit(k.on_bad_key);
      return Step::kFalse;
    }
    if (k.skip_zero_key && whole == "0") return Step::kTrue;
    run.keys[k.whole_key + "Int"] = whole;
  }
  for (const CopyKey& c : k.computed) run.keys[c.name] = c.value(run.row);
  return Step::kGoOn;
}

// Sources: every read of the source database, in order; a delete-only type
// reads none.
Step ReadSources(CopyState& s) {
  const Run& run = s.run;
  const CopyDef& def = run.def;
  const CopySources& src = def.sources;
  Sources& out = s.sources;
  if (!src.delete_only.empty() && run.row.TxTp == src.delete_only) {
    out.deletes_answer = true;
    return Step::kDeletesOnly;
  }
  out.rows.resize(src.reads.size());
  out.streams = Streams(def, run.row);
  out.counted_ahead = out.streams && CountsAhead(def);
  for (size_t i = 0; i < src.reads.size(); ++i) {
    const CopyRead& r = src.reads[i];
    run.Emit(r.before, {{"Table", r.table}});
    const auto report = [&](const db::DbError& e) {
      run.Emit(r.on_error ? *r.on_error : src.read_error, {{"Table", r.table}, {"Msg", e.what()}});
    };
    bool read;
    if (out.streams && i == 0) {
      const bool count_beside = out.counted_ahead && CountsBesideStream(def.source);
      out.stream = StreamOrReport(
          def.source,
          [&](const db::Dialect& d) { return StreamSQL(d, r, run.keys, out.counted_ahead && !count_beside); }, report);
      read = out.stream != nullptr;
      try {
        if (read && out.stream->Next()) {
          out.streamed_count = 1;
          if (count_beside) {
            db::ResultSet n;
            read = ReadOrReport(
                def.source, [&](const db::Dialect& d) { return CountSQL(d, r, run.keys); }, n, report);
            if (read) out.streamed_count = static_cast<size_t>(WholeOf(n, 0, kStreamCount));
          } else if (out.counted_ahead) {
            out.streamed_count = static_cast<size_t>(out.stream->Get(kStreamCount).AsInteger());
          }
          if (!read) out.stream.reset();
        } else {
          out.stream.reset();  // empty: nothing is copied
        }
      } catch (const db::DbError& e) {
        if (e.IsOutage()) throw;
        out.stream.reset();
        report(e);
        read = false;
      }
    } else {
      read = ReadOrReport(
          def.source, [&](const db::Dialect& d) { return ReadSQL(d, r, run.keys); }, out.rows[i], report);
    }
    if (!read) {
      run.Emit(src.on_read_failed);
      return Step::kFalse;
    }
    if (out.RowCount(i) < r.min_rows) {
      run.Emit(r.on_empty ? *r.on_empty : src.read_empty, {{"Table", r.table}});
      run.Emit(src.on_read_failed);
      if (src.accept_empty && i == 0) return Step::kTrue;
      if (!(src.delete_on_empty && i == 0)) return Step::kFalse;
      out.deletes_answer = false;
      return Step::kDeletesOnly;
    }
  }
  return Step::kGoOn;
}

// Deletes only: every delete of the definition as one unit of work.
Step RunDeletesOnly(CopyState& s) {
  const Run& run = s.run;
  const CopyDef& def = run.def;
  WorkPart deletes{kDeleteStage, {}, 0};
  for (const CopyDelete& d : def.writes.deletes) deletes.Add(DeleteSQL(d, run.keys));
  if (!RunUnitOfWork(def.target, {deletes})) {
    run.Release(false);
    run.Emit(def.notes.on_delete_failed, {{"Reason", Run::FailureReason()}});
    return Step::kFalse;
  }
  return s.sources.deletes_answer ? Step::kTrue : Step::kFalse;
}

// Target check: whether the target holds rows, and {Target} from the first.
Step CheckTarget(CopyState& s) {
  Run& run = s.run;
  const CopyDef& def = run.def;
  const CopyTargetCheck& check = def.target_check;
  if (!check.read) return Step::kGoOn;
  const CopyRead& r = *check.read;
  db::ResultSet found;
  // Unknown target contents: keep the delete so the copy cannot duplicate rows.
  const bool checked = ReadOrReport(
      def.target, [&](const db::Dialect& d) { return ReadSQL(d, r, run.keys); }, found,
      [&](const db::DbError& e) {
        run.Emit(r.on_error ? *r.on_error : CopyNotes{}, {{"Table", r.table}, {"Msg", e.what()}});
      });
  // ... unless the deletes need a value of the row it would have found.
  if (!checked && !check.key.empty()) return Step::kFalse;
  if (checked) s.target.has_rows = s.target.found = !found.Empty();
  if (s.target.found && !check.key.empty()) run.keys["Target"] = found.Get(0, check.key).AsString();
  return Step::kGoOn;
}

// Close or skip: a close type closes the copy the check found; a document the
// target holds already is not written again.
Step CloseOrSkip(CopyState& s) {
  const Run& run = s.run;
  const CopyDef& def = run.def;
  const CopyClose& close = def.close;
  // Only a copy the check has seen is closed.
  if (!close.type.empty() && s.target.found && Trim(run.row.TxTp) == close.type) {
    WorkPart part{kDeleteStage, {}, 0};
    for (const std::string& sql : close.statements) part.Add(BindSQL(sql, run.keys));
    if (!RunUnitOfWork(def.target, {part})) {
      run.Emit(close.on_failed);
      return Step::kFalse;
    }
    return Step::kDone;
  }

  const CopySkip& skip = def.skip;
  if (skip.when_found) {
    const CopyRead& r = *skip.when_found;
    db::ResultSet found;
    if (!ReadOrReport(
            def.target, [&](const db::Dialect& d) { return ReadSQL(d, r, run.keys); }, found,
            [&](const db::DbError& e) {
              run.Emit(r.on_error ? *r.on_error : def.sources.read_error, {{"Table", r.table}, {"Msg", e.what()}});
            }))
      return Step::kFalse;
    if (!found.Empty()) {
      run.Emit(skip.on_found);
      return Step::kDone;
    }
  }
  if (skip.found_check) {
    const FoundCheck found = skip.found_check(run.row, run.keys, s.sources.rows);
    if (found == FoundCheck::kFailed) return Step::kFalse;
    if (found == FoundCheck::kFound) return Step::kDone;
  }
  return Step::kGoOn;
}

// Compose: the handler's own statements, the deletes the sources and the
// target call for, the statements before the writes (the audit row among
// them) and the writes; a streamed source leaves its writes to Execute.
Step Compose(CopyState& s) {
  const Run& run = s.run;
  const CopyDef& def = run.def;
  const CopyWrites& w = def.writes;
  const Keys& keys = run.keys;
  std::vector<WorkPart>& parts = s.work.parts;
  WorkPart also{kAlsoWriteStage, {}, 0};
  if (w.also_write && !w.also_write(run.row, keys, s.sources.rows, also)) return Step::kFalse;

  WorkPart deletes{kDeleteStage, {}, 0};
  for (const CopyDelete& d : w.deletes) {
    if (d.only_when_rows >= 0 && s.sources.RowCount(static_cast<size_t>(d.only_when_rows)) == 0) continue;
    if (d.only_when_target && !s.target.has_rows) continue;
    deletes.Add(DeleteSQL(d, keys));
  }
  parts.push_back(std::move(deletes));

  if (s.sources.streams) {
    WorkPart before{kInsertStage, {}, 0};
    for (const std::string& sql : w.before_insert) before.Add(BindSQL(sql, keys));
    parts.push_back(std::move(before));
    s.work.count = IntToStr(static_cast<int64_t>(s.sources.streamed_count));
    return Step::kGoOn;
  }

  auto left_out = [&](const CopyInsert& ins) { return !ins.except_type.empty() && run.row.TxTp == ins.except_type; };
  const db::Dialect* dialect = nullptr;
  for (const CopyInsert& ins : w.inserts)
    if ((ins.write != CopyWrite::kReplace || w.audit) && !dialect) dialect = &DatabaseConnection(def.target).dialect();
  std::vector<db::ResultSet>& sources = s.sources.rows;
  WorkPart before{kInsertStage, {}, 0};
  for (const std::string& sql : w.before_insert) before.Add(BindSQL(sql, keys));
  if (w.audit && !left_out(w.inserts[w.audit->write])) {
    const CopyInsert& audited = w.inserts[w.audit->write];
    const std::string audit = ComposeAudit(*w.audit, audited, sources.at(audited.read), keys, *dialect, run.row);
    if (!audit.empty()) before.Add(audit);
  }
  parts.push_back(std::move(before));
  s.work.first_write = parts.size();
  InsertParts inserts(def, parts);
  for (const CopyInsert& ins : w.inserts) {
    if (left_out(ins)) continue;
    const db::ResultSet& rows = sources.at(ins.read);
    if (OwnParts(ins)) inserts.OwnParts(ins.progress.every);
    const size_t begin = parts.size();
    ComposeInserts(ins, rows, keys, dialect, inserts);
    if (OwnParts(ins)) {
      s.own.Add(ins, begin, IntToStr(static_cast<int64_t>(rows.RowCount())));
      inserts.OwnParts(0);
    }
  }
  parts.push_back(std::move(also));
  s.work.count = IntToStr(static_cast<int64_t>(sources.empty() ? 0 : sources[0].RowCount()));
  sources.clear();  // composed: the rows are not needed while the target works
  return Step::kGoOn;
}

// Execute: the composed work as one unit of work on the target, its progress
// lines held until it ends.
Step Execute(CopyState& s) {
  const Run& run = s.run;
  const CopyDef& def = run.def;
  std::vector<WorkPart>& parts = s.work.parts;
  const std::string& count = s.work.count;
  if (s.sources.streams) {
    int failed_stage = 0;
    size_t streamed = 0;
    const Streamed outcome =
        StreamedWrites(run, parts[0], parts[1], s.sources.stream.get(), count, failed_stage, streamed);
    s.sources.stream.reset();  // the source connection is free again
    if (!s.sources.counted_ahead) s.work.count = IntToStr(static_cast<int64_t>(streamed));
    if (outcome == Streamed::kReadFailed) return Step::kFalse;
    s.outcome = {.committed = outcome == Streamed::kCommitted, .failed_stage = failed_stage};
    return Step::kGoOn;
  }

  run.Emit(def.notes.before_delete, {{"Count", count}});
  run.Emit(def.notes.before_insert, {{"Count", count}});
  const CopyProgress& progress = def.writes.progress;
  size_t done = 0;
  std::function<void(size_t)> ran = [&](size_t part) {
    if (progress.every && part >= s.work.first_write && parts[part].stage == kInsertStage) {
      done += parts[part].statements;
      if (parts[part].statements == progress.every)
        run.Hold({{.text = progress.text, .to = kToLog}},
                 {{"Done", IntToStr(static_cast<int64_t>(done))}, {"Count", count}}, true);
    }
    s.own.Ran(part);
  };
  s.own.Start();
  size_t failed = 0;
  const bool ok = RunUnitOfWork(def.target, parts, &failed, ran);
  if (ok) s.own.Finish();
  s.outcome = {.committed = ok, .failed_stage = ok ? 0 : parts[failed].stage};
  return Step::kGoOn;
}

// Finish: the notes of the unit of work, and after a commit the follow-up
// and the offline tills.
Step Finish(CopyState& s) {
  const Run& run = s.run;
  const CopyDef& def = run.def;
  const CopyWriteNotes& notes = def.notes;
  const std::string& count = s.work.count;
  run.Release(s.outcome.committed);
  run.Emit(notes.after_write, {{"Count", count}});
  if (!s.outcome.committed) {
    run.Emit(s.outcome.failed_stage == kDeleteStage ? notes.on_delete_failed : notes.on_insert_failed,
             {{"Reason", Run::FailureReason()}});
    return Step::kFalse;
  }
  run.Emit(notes.committed, {{"Count", count}});
  if (def.finish.after_commit) def.finish.after_commit(run.row, run.keys);
  if (!SendCopyOfflineTills(def.finish.offline_tills, run)) {
    if (def.own_text) *def.own_text = run.row.ReturnMsg;  // the text the row gets
    return Step::kFalse;
  }
  return Step::kDone;
}

// The work is done: the next step, or the row marked processed.
bool Complete(CopyState& s) {
  const CopyDef& def = s.run.def;
  if (def.finish.next) return RunCopy(*def.finish.next, s.run.row);
  if (def.kind == HandlerKind::kStoreUpload || def.finish.mark_processed) s.run.row.Status = "9";
  return true;
}

}  // namespace

void RegisterCopy(const CopyDef& def) {
  for (const CopyDef* step = &def; step; step = step->finish.next.get()) CheckCopyDef(*step);
  auto copy = std::make_shared<const CopyDef>(def);
  RegisterHandler({.name = def.handler, .kind = def.kind, .contract = def.contract},
                  HandlerFn([copy](TTriggerRecord& row) { return RunCopy(*copy, row); }));
}

bool RunCopy(const CopyDef& def, TTriggerRecord& row) {
  CopyState s(def, row);
  Step step = StartKeys(s);
  if (step == Step::kGoOn) step = ReadSources(s);
  if (step == Step::kDeletesOnly) step = RunDeletesOnly(s);
  if (step == Step::kGoOn) step = CheckTarget(s);
  if (step == Step::kGoOn) step = CloseOrSkip(s);
  if (step == Step::kGoOn) step = Compose(s);
  if (step == Step::kGoOn) step = Execute(s);
  if (step == Step::kGoOn) step = Finish(s);
  return step == Step::kDone ? Complete(s) : step == Step::kTrue;
}

std::string CopyReadSQL(const CopyDef& def, const CopyRead& read, const db::Dialect& dialect,
                        const TTriggerRecord& row) {
  Keys keys = TriggerKeys(row);
  const std::string& whole_key = def.keys.whole_key;
  if (!whole_key.empty()) {
    const std::string v = Trim(KeyValue(keys, whole_key));
    if (IsWholeNumber(v)) keys[whole_key + "Int"] = IntToStr(StrToInt(v));
  }
  for (const CopyKey& k : def.keys.computed) keys[k.name] = k.value(row);
  return ReadSQL(dialect, read, keys);
}

}  // namespace tarvo
