#include "core/copy/copy_engine.h"

#include <exception>
#include <memory>
#include <set>
#include <stdexcept>

#include "core/data_modules.h"
#include "core/error_messages.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/records/audit.h"
#include "core/strings.h"
#include "core/triggers/trigger_record.h"

namespace tarvo {

namespace {

using Keys = std::map<std::string, std::string>;

enum Stage { kDeleteStage = 1, kInsertStage = 2, kAlsoWriteStage = 3 };

// The trigger fields a definition names as {Key}.
const std::map<std::string, std::string TTriggerRecord::*>& TriggerFields() {
  static const std::map<std::string, std::string TTriggerRecord::*> fields = [] {
    std::map<std::string, std::string TTriggerRecord::*> m;
    for (const TriggerColumn& c : kTriggerColumns) m[c.name] = c.field;
    return m;
  }();
  return fields;
}

// The fields an offline-till request can carry over from the trigger.
const std::map<std::string, std::string TOtlTrigRequest::*>& TillFields() {
  using R = TOtlTrigRequest;
  static const std::map<std::string, std::string R::*> fields = {
      {"StockCode", &R::StockCode}, {"LinkCode", &R::LinkCode}, {"Description1", &R::Description1},
      {"PriceCode", &R::PriceCode}, {"Account", &R::Account},   {"Text1", &R::Text1}};
  return fields;
}

Keys TriggerKeys(const TTriggerRecord& t) {
  Keys keys;
  for (const auto& [name, field] : TriggerFields()) keys[name] = t.*field;
  return keys;
}

// ---- templates ------------------------------------------------------------------

// Calls name(Name) for every {Name} of text and literal(part) for the text
// between them.
template <typename Name, typename Literal>
void ScanTemplate(std::string_view text, Name name, Literal literal) {
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('{', i);
    if (open == std::string_view::npos) {
      literal(text.substr(i));
      return;
    }
    size_t close = text.find('}', open);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed placeholder in: " + std::string(text));
    literal(text.substr(i, open - i));
    name(std::string(text.substr(open + 1, close - open - 1)));
    i = close + 1;
  }
}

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
  TTriggerRecord& trig;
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
    if (!committed) LogNote("[" + trig.TxTp + "] - " + WhereTo() + " rolled back : " + reason, 0, 0);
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
      if (n.to & kToReturnMsg) trig.ReturnMsg = text;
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

// Names of a key list ("[CO], [WH]"), trimmed.
std::vector<std::string> KeyNames(std::string_view list) {
  std::vector<std::string> out;
  for (const CopyColumn& c : ParseColumns(list)) out.push_back(c.target);
  return out;
}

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
    if (def.progress.every) {
      first_ = next_ = def.progress.every;
    } else {
      first_ = def.first_chunk ? def.first_chunk : kRowsPerPart;
      next_ = def.first_chunk ? (def.next_chunk ? def.next_chunk : def.first_chunk) : first_;
      by_bytes_ = !def.first_chunk;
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
bool Streams(const CopyDef& def, const TTriggerRecord& trig) {
  if (def.reads.size() != 1 || def.inserts.size() != 1 || def.audit || def.also_write || def.skip_when_found ||
      def.found_check)
    return false;
  const CopyInsert& ins = def.inserts[0];
  return ins.write == CopyWrite::kReplace && ins.read == 0 && !ins.first_row_only && !OwnParts(ins) &&
         (ins.except_type.empty() || trig.TxTp != ins.except_type);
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
  const CopyInsert& ins = def.inserts[0];
  std::optional<BoundColumns> columns;
  if (source) columns.emplace(ins.columns, source->Columns(), run.keys);
  run.Emit(def.before_delete_notes, {{"Count", count}});
  run.Emit(def.before_insert_notes, {{"Count", count}});

  StreamedWork unit(def.target);
  std::vector<int> stages;  // of every part handed over
  size_t done = 0;
  auto hand = [&](const WorkPart& part, bool write) {
    stages.push_back(part.stage);
    if (!unit.Run(part)) return false;
    if (write && def.progress.every && part.statements) {
      done += part.statements;
      if (part.statements == def.progress.every)
        run.Hold({{.text = def.progress.text, .to = kToLog}},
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
    const CopyRead& r = def.reads[0];
    run.Emit(r.on_error ? *r.on_error : def.read_error, {{"Table", r.table}, {"Msg", e.what()}});
    run.Emit(def.on_read_failed);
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
  return SendOfflineTills(run.trig, [&](TOtlTrigRequest& r) {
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

// ---- definition checks ------------------------------------------------------------

class DefCheck {
 public:
  explicit DefCheck(const CopyDef& def) : def_(def) {
    for (const auto& [name, field] : TriggerFields()) keys_.insert(name);
    if (!def.whole_key.empty()) {
      Require(keys_.count(def.whole_key) > 0, "whole_key " + def.whole_key + " is no trigger key");
      keys_.insert(def.whole_key + "Int");
    }
    for (const CopyKey& k : def.computed_keys) {
      Require(!k.name.empty() && k.value, "a computed key without a name or a value");
      Require(keys_.insert(k.name).second, "computed key " + k.name + " is a key already");
    }
  }

  void Require(bool ok, const std::string& what) const {
    if (!ok) throw std::invalid_argument("copy definition " + def_.handler + ": " + what);
  }

  // with_target: {Target} is known too (the value of the target check).
  void Sql(std::string_view text, const std::string& where, bool with_target = false) const {
    Scan(text, where, [&](const std::string& name) {
      Require((!name.empty() && name[0] == '=') || keys_.count(name) || (with_target && name == "Target"),
              where + " names {" + name + "}");
    });
  }

  void Notes(const CopyNotes& notes, std::set<std::string> extras, const std::string& where) const {
    extras.insert("Own");
    extras.insert("LastError");
    for (const CopyNote& n : notes) {
      Require(!(n.to & kToOwnText) || def_.own_text, where + " writes an own text the definition lacks");
      Require(!(n.to & kToSystemError) || !n.error_no.empty(), where + " shows a System Error without a number");
      Scan(n.text, where, [&](const std::string& name) {
        Require(keys_.count(name) || extras.count(name), where + " names {" + name + "}");
      });
    }
  }

  void Columns(std::string_view spec, const std::string& where) const {
    std::vector<CopyColumn> columns;
    try {
      columns = ParseColumns(spec);
    } catch (const std::invalid_argument& e) {
      Require(false, where + ": " + e.what());
    }
    Require(!columns.empty(), where + " has no columns");
    for (const CopyColumn& c : columns)
      if (c.origin == CopyColumn::Origin::kTrigger)
        Require(keys_.count(c.value) > 0, where + " takes unknown key @" + c.value);
  }

  void Read(const CopyRead& r, const std::string& where) const {
    Require(!r.table.empty(), where + " has no table");
    Sql(r.where, where);
    if (r.on_empty) Notes(*r.on_empty, {"Table"}, where + " on_empty");
    if (r.on_error) Notes(*r.on_error, {"Table", "Msg"}, where + " on_error");
    Notes(r.before, {"Table"}, where + " before");
  }

 private:
  template <typename Use>
  void Scan(std::string_view text, const std::string& where, Use use) const {
    try {
      ScanTemplate(text, use, [](std::string_view) {});
    } catch (const std::invalid_argument& e) {
      Require(false, where + ": " + e.what());
    }
  }

  const CopyDef& def_;
  std::set<std::string> keys_;
};

void CheckInsert(const DefCheck& check, const CopyDef& def, const CopyInsert& ins, const std::string& where) {
  check.Require(!ins.table.empty(), where + " has no table");
  check.Require(ins.read < def.reads.size(), where + " reads source " + std::to_string(ins.read));
  check.Columns(ins.columns, where);
  check.Require(ins.progress.every == 0 || !ins.progress.text.empty(), where + " progress needs a text");
  check.Require(ins.progress.every == 0 || def.first_chunk == 0, where + " progress with parts of the definition");
  check.Notes({{.text = ins.progress.text}}, {"Count", "Done"}, where + " progress");
  check.Notes(ins.before, {"Count"}, where + " before");
  check.Notes(ins.after, {"Count"}, where + " after");
  check.Require(!ins.stamp || ins.write == CopyWrite::kUpdate, where + ": only an update carries the stamp");
  const bool keyed = ins.write != CopyWrite::kReplace;
  check.Require(keyed || (ins.keys.empty() && ins.update.empty() && ins.when.empty()),
                where + " is a replace with keys, update or when");
  if (!keyed) return;
  check.Require(!ins.keys.empty(), where + " has no keys");
  std::vector<std::string> targets;
  for (const CopyColumn& c : ParseColumns(ins.columns)) targets.push_back(c.target);
  check.Columns(ins.keys, where + " keys");
  for (const std::string& k : KeyNames(ins.keys)) {
    bool found = false;
    for (const std::string& t : targets) found = found || SameText(t, k);
    check.Require(found, where + " key " + k + " is not one of its columns");
  }
  if (!ins.update.empty()) {
    check.Require(ins.write == CopyWrite::kUpsert || ins.write == CopyWrite::kUpdate,
                  where + " sets update columns without upserting or updating");
    check.Columns(ins.update, where + " update");
  }
  check.Require((ins.write == CopyWrite::kReplaceWhen) == !ins.when.empty(),
                where + ": a condition belongs to replace-when, and replace-when needs one");
}

}  // namespace

// ---- column lists -------------------------------------------------------------------

std::vector<CopyColumn> ParseColumns(std::string_view spec) {
  std::vector<CopyColumn> out;
  size_t i = 0;
  while (i < spec.size()) {
    size_t comma = spec.find(',', i);
    // A constant may hold a comma: it ends at its closing quote.
    size_t quote = spec.find('\'', i);
    if (quote != std::string_view::npos && quote < comma) {
      size_t end = spec.find('\'', quote + 1);
      if (end == std::string_view::npos) throw std::invalid_argument("unclosed constant in column list");
      comma = spec.find(',', end);
    }
    std::string item = Trim(spec.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
    i = comma == std::string_view::npos ? spec.size() : comma + 1;
    if (item.empty()) throw std::invalid_argument("empty column in column list");
    CopyColumn c;
    size_t eq = item.find('=');
    std::string name = eq == std::string::npos ? item : Trim(item.substr(0, eq));
    if (eq != std::string::npos) {
      std::string v = Trim(item.substr(eq + 1));
      if (v.size() > 1 && v[0] == '@') {
        c.origin = CopyColumn::Origin::kTrigger;
        c.value = v.substr(1);
      } else if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
        c.origin = CopyColumn::Origin::kConstant;
        c.value = v.substr(1, v.size() - 2);
      } else {
        throw std::invalid_argument("bad column value '" + v + "'");
      }
    }
    size_t colon = name.find(':');
    if (colon != std::string::npos) {
      std::string kind = name.substr(colon + 1);
      name = name.substr(0, colon);
      if (kind == "i") c.reading = Reading::kInteger;
      else if (kind == "f") c.reading = Reading::kFloat;
      else if (kind == "b") c.reading = Reading::kFlag;
      else throw std::invalid_argument("bad column reading '" + kind + "'");
    }
    if (name.empty()) throw std::invalid_argument("column without a name in column list");
    c.target = name;
    c.source = name;
    if (c.source.size() > 2 && c.source.front() == '[' && c.source.back() == ']')
      c.source = c.source.substr(1, c.source.size() - 2);
    out.push_back(std::move(c));
  }
  return out;
}

// ---- registration -------------------------------------------------------------------

void CheckCopyDef(const CopyDef& def) {
  const DefCheck check(def);
  check.Require(!def.handler.empty(), "no handler name");
  check.Require(!def.type.empty(), "no type");
  check.Require(!def.contract.empty(), "no contract");
  check.Require(def.kind != HandlerKind::kPublisher, "a copy is no publisher");
  check.Require(def.source != def.target, "source and target are one database");
  check.Require(!def.reads.empty(), "no source read");
  check.Require(!(def.accept_empty && def.delete_on_empty), "accept_empty and delete_on_empty together");
  check.Require(def.delete_only.empty() || !def.deletes.empty(), "a delete-only type without deletes");

  for (size_t i = 0; i < def.reads.size(); ++i) check.Read(def.reads[i], "read " + std::to_string(i));
  if (def.target_check) check.Read(*def.target_check, "target check");
  if (def.skip_when_found) check.Read(*def.skip_when_found, "found check");
  check.Notes(def.on_found, {}, "on_found");
  check.Require(def.kind == HandlerKind::kHeadOffice || !def.mark_processed, "mark_processed is for head-office copies");
  for (size_t i = 0; i < def.deletes.size(); ++i) {
    const CopyDelete& d = def.deletes[i];
    const std::string where = "delete " + std::to_string(i);
    check.Require(!d.table.empty(), where + " has no table");
    check.Sql(d.where, where, d.only_when_target && !def.target_key.empty());
    check.Require(d.only_when_rows < static_cast<int>(def.reads.size()), where + " depends on a read it lacks");
    check.Require(!d.only_when_target || def.target_check.has_value(), where + " depends on a target check it lacks");
  }
  for (size_t i = 0; i < def.before_insert.size(); ++i)
    check.Sql(def.before_insert[i], "statement " + std::to_string(i) + " before the writes");
  check.Require(def.target_key.empty() || def.target_check.has_value(), "a target key without a target check");
  // Those paths skip the check, so {Target} would have no value there.
  check.Require(def.target_key.empty() || (def.delete_only.empty() && !def.delete_on_empty),
                "a target key with a delete-only type or delete_on_empty");
  check.Require(def.close_type.empty() || (def.target_check.has_value() && !def.close.empty()),
                "a close type needs a target check and close statements");
  check.Require(!def.close_type.empty() || (def.close.empty() && def.on_close_failed.empty()),
                "close statements without a close type");
  for (size_t i = 0; i < def.close.size(); ++i)
    check.Sql(def.close[i], "close statement " + std::to_string(i), !def.target_key.empty());
  check.Require(!def.inserts.empty() || !def.deletes.empty(), "writes nothing");
  for (size_t i = 0; i < def.inserts.size(); ++i) CheckInsert(check, def, def.inserts[i], "write " + std::to_string(i));

  if (def.audit) {
    const CopyAudit& a = *def.audit;
    check.Require(def.kind == HandlerKind::kHeadOffice, "an audit row outside a head-office download");
    check.Require(a.write < def.inserts.size(), "audit of write " + std::to_string(a.write) + " it lacks");
    check.Require(!a.mod_code.empty(), "audit without a module code");
    check.Notes({{.text = a.account}, {.text = a.stock_code}, {.text = a.link_code}, {.text = a.field_name},
                 {.text = a.field_desc}},
                {}, "audit");
  }
  check.Require(def.progress.every == 0 || (!def.progress.text.empty() && def.first_chunk == 0),
                "progress lines need a text and no parts of their own");
  check.Require(def.next_chunk == 0 || def.first_chunk != 0, "next_chunk without first_chunk");

  check.Notes(def.start_notes, {}, "start_notes");
  check.Notes(def.on_close_failed, {}, "on_close_failed");
  check.Notes(def.on_bad_key, {}, "on_bad_key");
  check.Require(!def.skip_zero_key || !def.whole_key.empty(), "skip_zero_key without a whole_key");
  check.Require(def.on_bad_key.empty() || !def.whole_key.empty(), "on_bad_key without a whole_key");
  check.Notes(def.read_empty, {"Table"}, "read_empty");
  check.Notes(def.read_error, {"Table", "Msg"}, "read_error");
  check.Notes(def.on_read_failed, {}, "on_read_failed");
  check.Notes(def.before_delete_notes, {"Count"}, "before_delete_notes");
  check.Notes(def.before_insert_notes, {"Count"}, "before_insert_notes");
  check.Notes(def.on_delete_failed, {"Reason"}, "on_delete_failed");
  check.Notes(def.on_insert_failed, {"Reason"}, "on_insert_failed");
  check.Notes(def.after_write_notes, {"Count"}, "after_write_notes");
  check.Notes(def.committed_notes, {"Count"}, "committed_notes");
  check.Notes({{.text = def.progress.text}}, {"Count", "Done"}, "progress");

  const CopyOfflineTills& o = def.offline_tills;
  check.Require(!o.sub_account.empty() || (o.fields.empty() && !o.doc_no && o.description.empty()),
                "offline-till fields without a sub-account");
  for (const std::string& f : o.fields)
    check.Require(TillFields().count(f) > 0, "an offline-till request cannot carry " + f);
}

void RegisterCopy(const CopyDef& def) {
  for (const CopyDef* step = &def; step; step = step->next.get()) CheckCopyDef(*step);
  auto copy = std::make_shared<const CopyDef>(def);
  RegisterHandler({.name = def.handler, .kind = def.kind, .contract = def.contract}, [copy] { return RunCopy(*copy); });
}

// ---- the copy -------------------------------------------------------------------------

namespace {
// After the unit of work: its notes, and after a commit the follow-up, the
// offline tills and the success.
template <typename Succeeded>
bool Finish(const Run& run, bool committed, int failed_stage, const std::string& count, Succeeded succeeded) {
  const CopyDef& def = run.def;
  run.Release(committed);
  run.Emit(def.after_write_notes, {{"Count", count}});
  if (!committed) {
    run.Emit(failed_stage == kDeleteStage ? def.on_delete_failed : def.on_insert_failed,
             {{"Reason", Run::FailureReason()}});
    return false;
  }
  run.Emit(def.committed_notes, {{"Count", count}});
  if (def.after_commit) def.after_commit(run.keys);
  if (!SendCopyOfflineTills(def.offline_tills, run)) {
    if (def.own_text) *def.own_text = run.trig.ReturnMsg;  // the text the row gets
    return false;
  }
  return succeeded();
}
}  // namespace

bool RunCopy(const CopyDef& def) {
  ClearSQL1();
  ClearSQL2();
  Run run{def, def.kind == HandlerKind::kStoreUpload ? LocalTrigger : RemoteTrigger, {}};
  TTriggerRecord& trig = run.trig;
  if (def.clear_return) trig.ReturnMsg.clear();
  if (def.own_text) def.own_text->clear();
  run.keys = TriggerKeys(trig);
  run.Emit(def.start_notes);

  if (!def.whole_key.empty()) {
    const std::string v = def.skip_zero_key ? Trim(KeyValue(run.keys, def.whole_key)) : KeyValue(run.keys, def.whole_key);
    if (def.skip_zero_key && v.empty()) return true;
    std::string whole;
    try {
      if (IsWholeNumber(v)) whole = IntToStr(StrToInt(v));
    } catch (const std::exception&) {
      // out of range: as bad as no number at all
    }
    if (whole.empty()) {
      run.Emit(def.on_bad_key);
      return false;
    }
    if (def.skip_zero_key && whole == "0") return true;
    run.keys[def.whole_key + "Int"] = whole;
  }
  for (const CopyKey& k : def.computed_keys) run.keys[k.name] = k.value();
  const Keys& keys = run.keys;

  const bool delete_only = !def.delete_only.empty() && trig.TxTp == def.delete_only;
  std::vector<db::ResultSet> sources(def.reads.size());
  // A streamed source: its count, and its rows once there are any.
  const bool streams = !delete_only && Streams(def, trig);
  size_t streamed_count = 0;
  std::unique_ptr<db::RowCursor> stream;
  const auto row_count = [&](size_t i) { return streams && i == 0 ? streamed_count : sources.at(i).RowCount(); };
  bool source_empty = false;
  if (!delete_only) {
    for (size_t i = 0; i < def.reads.size(); ++i) {
      const CopyRead& r = def.reads[i];
      run.Emit(r.before, {{"Table", r.table}});
      const auto report = [&](const db::DbError& e) {
        run.Emit(r.on_error ? *r.on_error : def.read_error, {{"Table", r.table}, {"Msg", e.what()}});
      };
      bool read;
      if (streams && i == 0) {
        stream = StreamOrReport(def.source, [&](const db::Dialect& d) { return StreamSQL(d, r, keys); }, report);
        read = stream != nullptr;
        try {
          if (read && stream->Next())
            streamed_count = static_cast<size_t>(stream->Get(kStreamCount).AsInteger());
          else
            stream.reset();  // empty: nothing is copied
        } catch (const db::DbError& e) {
          if (e.IsOutage()) throw;
          stream.reset();
          report(e);
          read = false;
        }
      } else {
        read = ReadOrReport(def.source, [&](const db::Dialect& d) { return ReadSQL(d, r, keys); }, sources[i], report);
      }
      if (!read) {
        run.Emit(def.on_read_failed);
        return false;
      }
      if (row_count(i) < r.min_rows) {
        run.Emit(r.on_empty ? *r.on_empty : def.read_empty, {{"Table", r.table}});
        run.Emit(def.on_read_failed);
        if (def.accept_empty && i == 0) return true;
        if (!(def.delete_on_empty && i == 0)) return false;
        source_empty = true;
        break;
      }
    }
  }

  bool target_has_rows = true, target_found = false;
  if (def.target_check && !delete_only && !source_empty) {
    const CopyRead& r = *def.target_check;
    db::ResultSet found;
    // Unknown target contents: keep the delete so the copy cannot duplicate rows.
    const bool checked = ReadOrReport(
        def.target, [&](const db::Dialect& d) { return ReadSQL(d, r, keys); }, found, [&](const db::DbError& e) {
          run.Emit(r.on_error ? *r.on_error : CopyNotes{}, {{"Table", r.table}, {"Msg", e.what()}});
        });
    // ... unless the deletes need a value of the row it would have found.
    if (!checked && !def.target_key.empty()) return false;
    if (checked) target_has_rows = target_found = !found.Empty();
    if (target_found && !def.target_key.empty()) run.keys["Target"] = found.Get(0, def.target_key).AsString();
  }

  const auto succeeded = [&] {
    if (def.next) return RunCopy(*def.next);
    if (def.kind == HandlerKind::kStoreUpload || def.mark_processed) trig.Status = "9";
    return true;
  };

  // Only a copy the check has seen is closed.
  if (!def.close_type.empty() && target_found && Trim(trig.TxTp) == def.close_type) {
    WorkPart close{kDeleteStage, {}, 0};
    for (const std::string& s : def.close) close.Add(BindSQL(s, keys));
    if (!RunUnitOfWork(def.target, {close})) {
      run.Emit(def.on_close_failed);
      return false;
    }
    return succeeded();
  }

  // A document the target holds already is not written again.
  if (def.skip_when_found && !delete_only && !source_empty) {
    const CopyRead& r = *def.skip_when_found;
    db::ResultSet found;
    if (!ReadOrReport(
            def.target, [&](const db::Dialect& d) { return ReadSQL(d, r, keys); }, found,
            [&](const db::DbError& e) {
              run.Emit(r.on_error ? *r.on_error : def.read_error, {{"Table", r.table}, {"Msg", e.what()}});
            }))
      return false;
    if (!found.Empty()) {
      run.Emit(def.on_found);
      return succeeded();
    }
  }
  if (def.found_check && !delete_only && !source_empty) {
    const FoundCheck found = def.found_check(keys);
    if (found == FoundCheck::kFailed) return false;
    if (found == FoundCheck::kFound) return succeeded();
  }
  WorkPart also{kAlsoWriteStage, {}, 0};
  if (def.also_write && !delete_only && !source_empty && !def.also_write(keys, also)) return false;

  std::vector<WorkPart> parts;
  WorkPart deletes{kDeleteStage, {}, 0};
  for (const CopyDelete& d : def.deletes) {
    if (!delete_only && !source_empty) {
      if (d.only_when_rows >= 0 && row_count(static_cast<size_t>(d.only_when_rows)) == 0) continue;
      if (d.only_when_target && !target_has_rows) continue;
    }
    deletes.Add(DeleteSQL(d, keys));
  }
  parts.push_back(std::move(deletes));

  if (delete_only || source_empty) {
    bool ok = RunUnitOfWork(def.target, parts);
    if (!ok) {
      run.Release(false);
      run.Emit(def.on_delete_failed, {{"Reason", Run::FailureReason()}});
    }
    return ok && !source_empty;
  }

  if (streams) {
    WorkPart before{kInsertStage, {}, 0};
    for (const std::string& s : def.before_insert) before.Add(BindSQL(s, keys));
    int failed_stage = 0;
    const Streamed outcome = StreamedWrites(run, parts[0], before, stream.get(),
                                            IntToStr(static_cast<int64_t>(streamed_count)), failed_stage);
    stream.reset();  // the source connection is free again
    if (outcome == Streamed::kReadFailed) return false;
    return Finish(run, outcome == Streamed::kCommitted, failed_stage, IntToStr(static_cast<int64_t>(streamed_count)),
                  succeeded);
  }

  auto left_out = [&](const CopyInsert& ins) { return !ins.except_type.empty() && trig.TxTp == ins.except_type; };
  const db::Dialect* dialect = nullptr;
  for (const CopyInsert& ins : def.inserts)
    if ((ins.write != CopyWrite::kReplace || def.audit) && !dialect) dialect = &DatabaseConnection(def.target).dialect();
  WorkPart before{kInsertStage, {}, 0};
  for (const std::string& s : def.before_insert) before.Add(BindSQL(s, keys));
  if (def.audit && !left_out(def.inserts[def.audit->write])) {
    const CopyInsert& audited = def.inserts[def.audit->write];
    const std::string audit = ComposeAudit(*def.audit, audited, sources.at(audited.read), keys, *dialect);
    if (!audit.empty()) before.Add(audit);
  }
  parts.push_back(std::move(before));
  const size_t first_write = parts.size();
  InsertParts inserts(def, parts);
  WriteNotes own(parts, run);
  for (const CopyInsert& ins : def.inserts) {
    if (left_out(ins)) continue;
    const db::ResultSet& rows = sources.at(ins.read);
    if (OwnParts(ins)) inserts.OwnParts(ins.progress.every);
    const size_t begin = parts.size();
    ComposeInserts(ins, rows, keys, dialect, inserts);
    if (OwnParts(ins)) {
      own.Add(ins, begin, IntToStr(static_cast<int64_t>(rows.RowCount())));
      inserts.OwnParts(0);
    }
  }
  parts.push_back(std::move(also));
  const std::string count = IntToStr(static_cast<int64_t>(sources.empty() ? 0 : sources[0].RowCount()));
  sources.clear();  // composed: the rows are not needed while the target works

  run.Emit(def.before_delete_notes, {{"Count", count}});
  run.Emit(def.before_insert_notes, {{"Count", count}});
  size_t done = 0;
  std::function<void(size_t)> progress = [&](size_t part) {
    if (def.progress.every && part >= first_write && parts[part].stage == kInsertStage) {
      done += parts[part].statements;
      if (parts[part].statements == def.progress.every)
        run.Hold({{.text = def.progress.text, .to = kToLog}},
                 {{"Done", IntToStr(static_cast<int64_t>(done))}, {"Count", count}}, true);
    }
    own.Ran(part);
  };
  own.Start();
  size_t failed = 0;
  const bool ok = RunUnitOfWork(def.target, parts, &failed, progress);
  if (ok) own.Finish();
  return Finish(run, ok, ok ? 0 : parts[failed].stage, count, succeeded);
}

std::string CopyReadSQL(const CopyDef& def, const CopyRead& read, const db::Dialect& dialect) {
  Keys keys = TriggerKeys(def.kind == HandlerKind::kStoreUpload ? LocalTrigger : RemoteTrigger);
  if (!def.whole_key.empty()) {
    const std::string v = Trim(KeyValue(keys, def.whole_key));
    if (IsWholeNumber(v)) keys[def.whole_key + "Int"] = IntToStr(StrToInt(v));
  }
  for (const CopyKey& k : def.computed_keys) keys[k.name] = k.value();
  return ReadSQL(dialect, read, keys);
}

}  // namespace tarvo
