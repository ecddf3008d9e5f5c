#include "core/copy/copy_engine.h"

#include <exception>
#include <memory>
#include <set>
#include <stdexcept>

#include "core/copy/copy_templates.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/records/audit.h"
#include "core/strings.h"

namespace tarvo {

namespace {

using copy_detail::KeyNames;
using copy_detail::ScanTemplate;
using copy_detail::TillFields;
using copy_detail::TriggerFields;

using Keys = std::map<std::string, std::string>;

enum Stage { kDeleteStage = 1, kInsertStage = 2, kAlsoWriteStage = 3 };

Keys TriggerKeys(const TTriggerRecord& t) {
  Keys keys;
  for (const auto& [name, field] : TriggerFields()) keys[name] = t.*field;
  return keys;
}

// ---- templates ------------------------------------------------------------------

// Replaces every {Name} of text by render(Name).
template <typename Render>
std::string Expand(std::string_view text, Render render) {
  std::string out;
  out.reserve(text.size() + 32);
  ScanTemplate(
      text, [&](const std::string& name) { out += render(name); }, [&](std::string_view part) { out += part; });
  return out;
}

const std::string& KeyValue(const Keys& keys, const std::string& name) {
  auto it = keys.find(name);
  if (it == keys.end()) throw std::invalid_argument("copy definition names an unknown key {" + name + "}");
  return it->second;
}

// SQL: every key as a string literal.
std::string BindSQL(std::string_view text, const Keys& keys) {
  return Expand(text, [&](const std::string& name) {
    // {=text} is a constant of the definition, quoted like every value.
    return QuotedStr(!name.empty() && name[0] == '=' ? name.substr(1) : KeyValue(keys, name));
  });
}

// Outcome texts: keys and extras as they are.
std::string BindText(std::string_view text, const Keys& keys, const Keys& extras) {
  return Expand(text, [&](const std::string& name) {
    auto it = extras.find(name);
    return it != extras.end() ? it->second : KeyValue(keys, name);
  });
}

// One run: the definition, its trigger record and the keys.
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
      if ((n.to & kToLog) && hold) held.push_back({text, n.level, n.direction, claim});
      else if (n.to & kToLog) LogNote(text, n.level, n.direction);
      if (n.to & kToReturnMsg) row.ReturnMsg = text;
      if ((n.to & kToOwnText) && def.own_text) *def.own_text = text;
      if (n.to & kToSystemError) ShowSystemError(n.error_no, text, n.program, n.routine);
    }
  }
};

// ---- statements -----------------------------------------------------------------

std::string ReadSQL(const db::Dialect& dialect, const CopyRead& r, const Keys& keys) {
  std::string sql = "SELECT " + (r.columns.empty() ? std::string("*") : r.columns) + " FROM " + r.table +
                    (r.nolock ? dialect.NoLock() : std::string());
  if (!r.where.empty()) sql += "\r\n" + BindSQL(r.where, keys);
  if (!r.order_by.empty()) sql += "\r\n" + r.order_by;
  return sql;
}

std::string DeleteSQL(const CopyDelete& d, const Keys& keys) {
  std::string sql = "DELETE FROM " + d.table;
  if (!d.where.empty()) sql += " " + BindSQL(d.where, keys);
  return sql;
}

// Index of a source column, ignoring letter case; raises like ResultSet::Get.
size_t ColumnIndex(const std::vector<std::string>& cols, const std::string& name) {
  for (size_t i = 0; i < cols.size(); ++i)
    if (SameText(cols[i], name)) return i;
  throw db::DbError("Field '" + name + "' not found");
}
size_t ColumnIndex(const db::ResultSet& rows, const std::string& name) { return ColumnIndex(rows.Columns(), name); }

using SourceRow = std::vector<std::optional<std::string>>;

// A column list bound to the source columns and the trigger keys.
class BoundColumns {
 public:
  BoundColumns(std::string_view spec, const std::vector<std::string>& source, const Keys& keys)
      : columns_(ParseColumns(spec)), source_(source) {
    index_.assign(columns_.size(), 0);
    fixed_.resize(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) {
      const CopyColumn& c = columns_[i];
      names_ += (i ? ", " : "") + c.target;
      if (c.origin == CopyColumn::Origin::kRow)
        index_[i] = ColumnIndex(source, c.source);
      else
        fixed_[i] = QuotedStr(c.origin == CopyColumn::Origin::kTrigger ? KeyValue(keys, c.value) : c.value);
    }
  }
  BoundColumns(std::string_view spec, const db::ResultSet& rows, const Keys& keys)
      : BoundColumns(spec, rows.Columns(), keys) {}
  size_t Size() const { return columns_.size(); }
  const CopyColumn& At(size_t i) const { return columns_[i]; }
  const std::string& Names() const { return names_; }
  // The SQL value of column i in a source row, at the end of out.
  void AppendValue(std::string& out, const SourceRow& row, size_t i) const {
    const CopyColumn& c = columns_[i];
    if (c.origin != CopyColumn::Origin::kRow) {
      out += fixed_[i];
      return;
    }
    const db::Field f(&row.at(index_[i]), &source_[index_[i]]);
    if (c.reading == Reading::kFlag)
      out += FieldText(f, c.reading);
    else if (c.reading == Reading::kText)
      AppendQuotedStr(out, f.AsString());
    else
      AppendQuotedStr(out, FieldText(f, c.reading));
  }
  void AppendValue(std::string& out, const db::ResultSet& rows, size_t r, size_t i) const {
    AppendValue(out, rows.Row(r), i);
  }
  // Every value of a source row, separated by commas.
  void AppendValues(std::string& out, const SourceRow& row) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (i) out += ",";
      AppendValue(out, row, i);
    }
  }
  // Position of the column whose target is name (letter case ignored).
  size_t Find(const std::string& name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
      if (SameText(columns_[i].target, name)) return i;
    throw std::invalid_argument("no column " + name);
  }

 private:
  std::vector<CopyColumn> columns_;
  std::vector<size_t> index_;
  std::vector<std::string> fixed_;
  std::vector<std::string> source_;
  std::string names_;
};

// A part of the standard size holds this many written rows, or fewer when its
// text reaches kBytesPerPart (a wide table): one very long batch costs the
// engines more per row than several short ones, and the parts share one
// transaction anyway. A multi-row insert ends at db::kRowsPerInsert rows or
// kBytesPerInsert bytes.
constexpr size_t kRowsPerPart = 1000;
constexpr size_t kBytesPerPart = size_t{1} << 20;
constexpr size_t kBytesPerInsert = size_t{256} << 10;

// Hands out the write parts: first_chunk rows in the first, next_chunk in
// every later one (a part's statements count its rows: a keyed statement
// writes one, a multi-row insert one per row).
class InsertParts {
 public:
  InsertParts(const CopyDef& def, std::vector<WorkPart>& parts) : parts_(parts) {
    if (def.writes.progress.every) {
      first_ = next_ = def.writes.progress.every;
    } else {
      first_ = def.writes.first_chunk ? def.writes.first_chunk : kRowsPerPart;
      next_ =
          def.writes.first_chunk ? (def.writes.next_chunk ? def.writes.next_chunk : def.writes.first_chunk) : first_;
      by_bytes_ = !def.writes.first_chunk;
    }
  }

  // The writes that follow go into parts of their own of `every` statements
  // (0: the definition's), starting with a new one.
  void OwnParts(size_t every) {
    own_ = every;
    fresh_ = true;
  }

  // The part the next statement goes into.
  WorkPart& Current() {
    const size_t limit = own_ ? own_ : (opened_ == 1 ? first_ : next_);
    if (fresh_ || opened_ == 0 || parts_.back().statements >= limit ||
        (by_bytes_ && !own_ && parts_.back().text.size() >= kBytesPerPart)) {
      parts_.push_back({kInsertStage, {}, 0});
      ++opened_;
      fresh_ = false;
    }
    return parts_.back();
  }
  // Parts handed out so far: a new part changes it.
  size_t Opened() const { return opened_; }

 private:
  std::vector<WorkPart>& parts_;
  size_t first_ = 0, next_ = 0;
  size_t opened_ = 0;
  size_t own_ = 0;
  bool fresh_ = false;
  bool by_bytes_ = false;
};

// Positions of a keyed write's keys among its columns.
std::vector<size_t> KeyPositions(const CopyInsert& ins, const BoundColumns& columns) {
  std::vector<size_t> key_at;
  for (const std::string& k : KeyNames(ins.keys)) key_at.push_back(columns.Find(k));
  return key_at;
}

// Source row r as the insert's columns and values, and its keys.
void BindRow(const BoundColumns& columns, const std::vector<size_t>& key_at, const db::ResultSet& rows, size_t r,
             SqlRow& insert, SqlRow& key_row) {
  insert.Clear();
  key_row.Clear();
  std::string value;
  for (size_t i = 0; i < columns.Size(); ++i) {
    value.clear();
    columns.AppendValue(value, rows, r, i);
    insert.Sql(columns.At(i).target, value);
  }
  for (size_t i : key_at) key_row.Sql(insert.Column(i), insert.Value(i));
}

// A write with progress or notes of its own runs in parts of its own.
bool OwnParts(const CopyInsert& ins) {
  return ins.progress.every || !ins.before.empty() || !ins.after.empty();
}

// The rows of a plain insert run, written in place into the parts as
// multi-row INSERT statements; a new part, db::kRowsPerInsert rows or
// kBytesPerInsert bytes start a new statement.
class MultiRowInsert {
 public:
  MultiRowInsert(std::string_view table, std::string_view columns) : table_(table), columns_(columns) {}

  // The text to append the next row's values to.
  std::string& OpenRow(InsertParts& out) {
    part_ = &out.Current();
    std::string& sql = part_->text;
    if (rows_ && out.Opened() == opened_ && rows_ < db::kRowsPerInsert && sql.size() - begin_ < kBytesPerInsert) {
      sql.resize(sql.size() - kEnd.size());
      db::AppendInsertRowOpen(sql, false);
      ++rows_;
      return sql;
    }
    part_->Open();
    begin_ = sql.size();
    opened_ = out.Opened();
    rows_ = 1;
    db::AppendInsertHead(sql, table_, columns_);
    db::AppendInsertRowOpen(sql, true);
    return sql;
  }
  void CloseRow() {
    part_->text += ")";
    part_->text += kEnd;
    ++part_->statements;
  }

 private:
  static constexpr std::string_view kEnd = " ;";  // as WorkPart::Close ends a statement
  std::string_view table_, columns_;
  WorkPart* part_ = nullptr;
  size_t opened_ = 0, rows_ = 0, begin_ = 0;
};

// dialect: the target's, for the keyed writes.
void ComposeInserts(const CopyInsert& ins, const db::ResultSet& rows, const Keys& keys, const db::Dialect* dialect,
                    InsertParts& out) {
  if (rows.Empty()) return;
  const BoundColumns columns(ins.columns, rows, keys);
  const size_t count = ins.first_row_only ? 1 : rows.RowCount();
  if (ins.write == CopyWrite::kReplace) {
    MultiRowInsert insert(ins.table, columns.Names());
    for (size_t r = 0; r < count; ++r) {
      columns.AppendValues(insert.OpenRow(out), rows.Row(r));
      insert.CloseRow();
    }
    return;
  }

  const std::vector<size_t> key_at = KeyPositions(ins, columns);
  const std::set<size_t> is_key(key_at.begin(), key_at.end());
  std::optional<BoundColumns> update;
  if (!ins.update.empty()) update.emplace(ins.update, rows, keys);
  SqlRow insert, key_row, set;
  std::string value;
  const std::string stamp = ins.stamp ? GetDTOFields() : std::string();
  auto value_of = [&](const BoundColumns& cols, size_t r, size_t i) -> const std::string& {
    value.clear();
    cols.AppendValue(value, rows, r, i);
    return value;
  };
  for (size_t r = 0; r < count; ++r) {
    BindRow(columns, key_at, rows, r, insert, key_row);
    set.Clear();
    if (update) {
      for (size_t i = 0; i < update->Size(); ++i) set.Sql(update->At(i).target, value_of(*update, r, i));
    } else {
      for (size_t i = 0; i < insert.Size(); ++i)
        if (!is_key.count(i)) set.Sql(insert.Column(i), insert.Value(i));
    }
    const KeyedRow row{.table = ins.table, .keys = key_row, .insert = insert, .set = &set, .and_sep = ins.and_sep};
    switch (ins.write) {
      case CopyWrite::kUpdate: {
        WorkPart& part = out.Current();
        std::string where;
        AppendWhere(where, key_row, ins.and_sep);
        AppendUpdate(part.Open(), ins.table, set, where, stamp);
        part.Close();
        break;
      }
      case CopyWrite::kUpsert: {
        WorkPart& part = out.Current();
        AppendUpsert(part.Open(), *dialect, row);
        part.Close();
        break;
      }
      case CopyWrite::kReplaceWhen: {
        WorkPart& part = out.Current();
        std::string& sql = part.Open();
        std::string where;
        AppendWhere(where, key_row, ins.and_sep);
        AppendDelete(sql, ins.table, where + std::string(ins.and_sep) + ins.when);
        part.Close();
        [[fallthrough]];
      }
      case CopyWrite::kInsertMissing: {
        WorkPart& part = out.Current();
        AppendInsertIfMissing(part.Open(), *dialect, row);
        part.Close();
        break;
      }
      case CopyWrite::kReplace:
        break;
    }
  }
}

// ---- audit row -----------------------------------------------------------------------

// The audit row of the definition for the first row of its write, as one
// statement (conditional for the writes that may leave the row out); nothing
// when the write has no source row.
std::string ComposeAudit(const CopyAudit& a, const CopyInsert& ins, const db::ResultSet& rows, const Keys& keys,
                         const db::Dialect& dialect) {
  if (rows.Empty()) return {};
  auto number = [&](const std::string& column) {
    if (column.empty()) return 0.0;
    const db::Field f = rows.Get(0, ColumnIndex(rows, column));
    return f.IsNull() ? 0.0 : f.AsFloat();
  };
  ClearAuditRecord();
  TAuditRecord& r = AuditRecord;
  r.ModCode = a.mod_code;
  r.FormCode = a.form_code;
  r.Account = BindText(a.account, keys, {});
  r.StockCode = BindText(a.stock_code, keys, {});
  r.LinkCode = BindText(a.link_code, keys, {});
  r.FieldName = BindText(a.field_name, keys, {});
  r.FieldDesc = BindText(a.field_desc, keys, {});
  r.OldValue = number(a.old_value);
  r.NewValue = number(a.new_value);
  StampAuditRecord();
  if (ins.write != CopyWrite::kReplaceWhen && ins.write != CopyWrite::kInsertMissing) return AuditRecordSQL();

  // Written when no target row of the keys stops the write.
  const BoundColumns columns(ins.columns, rows, keys);
  SqlRow insert, key_row;
  BindRow(columns, KeyPositions(ins, columns), rows, 0, insert, key_row);
  std::string where;
  AppendWhere(where, key_row, ins.and_sep);
  if (ins.write == CopyWrite::kReplaceWhen) where += std::string(ins.and_sep) + "NOT (" + ins.when + ")";
  const SqlRow audit = AuditRecordRow();
  std::string sql;
  dialect.AppendInsertIfMissing(sql, {.table = ins.table,
                                      .insert_table = "SysAudit",
                                      .where = where,
                                      .columns = audit.Columns(),
                                      .values = audit.Values()});
  return sql;
}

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

std::string StreamSQL(const db::Dialect& dialect, const CopyRead& r, const Keys& keys) {
  CopyRead counted = r;
  counted.columns = (r.columns.empty() ? std::string("*") : r.columns) + ", COUNT(*) OVER () AS " + kStreamCount;
  return ReadSQL(dialect, counted, keys);
}

// How a streamed write ended.
enum class Streamed { kCommitted, kWriteFailed, kReadFailed };

// Runs the deletes, the statements before the writes and the rows of source
// (standing on its first row; none without a source) as one unit of work on
// the definition's target; failed_stage: the stage of
// the failing part. A statement error of the source read ends the unit
// without a report and emits the read's notes; an outage goes up unchanged
// (the unit is rolled back).
Streamed StreamedWrites(const Run& run, const WorkPart& deletes, const WorkPart& before, db::RowCursor* source,
                        const std::string& count, int& failed_stage) {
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
  MultiRowInsert insert(ins.table, columns ? columns->Names() : std::string_view());
  try {
    for (bool row = source != nullptr; ok && row; row = source->Next()) {
      columns->AppendValues(insert.OpenRow(out), source->Row());
      insert.CloseRow();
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
  // A streamed first source: its count, and its rows once there are any.
  bool streams = false;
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

  Run run;                          // the definition, the row, the keys (keys), the texts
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
  for (size_t i = 0; i < src.reads.size(); ++i) {
    const CopyRead& r = src.reads[i];
    run.Emit(r.before, {{"Table", r.table}});
    const auto report = [&](const db::DbError& e) {
      run.Emit(r.on_error ? *r.on_error : src.read_error, {{"Table", r.table}, {"Msg", e.what()}});
    };
    bool read;
    if (out.streams && i == 0) {
      out.stream = StreamOrReport(
          def.source, [&](const db::Dialect& d) { return StreamSQL(d, r, run.keys); }, report);
      read = out.stream != nullptr;
      try {
        if (read && out.stream->Next())
          out.streamed_count = static_cast<size_t>(out.stream->Get(kStreamCount).AsInteger());
        else
          out.stream.reset();  // empty: nothing is copied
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
    const FoundCheck found = skip.found_check(run.row, run.keys);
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
  if (w.also_write && !w.also_write(run.row, keys, also)) return Step::kFalse;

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
    const std::string audit = ComposeAudit(*w.audit, audited, sources.at(audited.read), keys, *dialect);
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
    const Streamed outcome = StreamedWrites(run, parts[0], parts[1], s.sources.stream.get(), count, failed_stage);
    s.sources.stream.reset();  // the source connection is free again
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
