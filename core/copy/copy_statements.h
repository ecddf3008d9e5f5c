// The statements of a copy: reads, deletes, the writes of the source rows
// as each CopyWrite says, composed into the parts of a unit of work, and the
// audit row.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/copy/copy_templates.h"
#include "core/strings.h"
#include "core/toolkit.h"

namespace tarvo::copy_detail {

// The stages of the parts of a unit of work: which failure text a failing
// part calls for.
enum Stage { kDeleteStage = 1, kInsertStage = 2, kAlsoWriteStage = 3 };

std::string ReadSQL(const db::Dialect& dialect, const CopyRead& r, const Keys& keys);
std::string DeleteSQL(const CopyDelete& d, const Keys& keys);

// Index of a source column, ignoring letter case; raises like ResultSet::Get.
size_t ColumnIndex(const std::vector<std::string>& cols, const std::string& name);

using SourceRow = std::vector<std::optional<std::string>>;

// A column list bound to the source columns and the trigger keys.
class BoundColumns {
 public:
  BoundColumns(std::string_view spec, const std::vector<std::string>& source, const Keys& keys)
      : columns_(ParseColumns(spec)), source_(source) {
    index_.assign(columns_.size(), 0);
    fixed_.resize(columns_.size());
    fixed_sql_.resize(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i) {
      const CopyColumn& c = columns_[i];
      names_ += (i ? ", " : "") + c.target;
      if (c.origin == CopyColumn::Origin::kRow) {
        index_[i] = ColumnIndex(source, c.source);
      } else {
        fixed_[i] = c.origin == CopyColumn::Origin::kTrigger ? KeyValue(keys, c.value) : c.value;
        fixed_sql_[i] = QuotedStr(fixed_[i]);
      }
      markers_ += i ? ",?" : "?";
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
      out += fixed_sql_[i];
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
  // The value of column i in a source row, bound (the text the SQL value
  // quotes; a flag -1 / 0).
  void PushValue(db::Statement& out, const SourceRow& row, size_t i) const {
    const CopyColumn& c = columns_[i];
    if (c.origin != CopyColumn::Origin::kRow) return out.PushValue(db::ValueKind::kText, fixed_[i]);
    const std::optional<std::string>& v = row.at(index_[i]);
    if (c.reading == Reading::kText) return out.PushValue(db::ValueKind::kText, v ? std::string_view(*v) : "");
    const db::Field f(&v, &source_[index_[i]]);
    const db::ValueKind kind = c.reading == Reading::kFlag      ? db::ValueKind::kFlag
                               : c.reading == Reading::kInteger ? db::ValueKind::kInteger
                                                                : db::ValueKind::kFloat;
    out.PushValue(kind, FieldText(f, c.reading));
  }
  // Column i of a source row as an item of a SqlRow, under its target name.
  void AddTo(SqlRow& out, const SourceRow& row, size_t i) const {
    db::Statement one;
    PushValue(one, row, i);
    out.Typed(columns_[i].target, one.KindAt(0), one.ValueAt(0));
  }
  // Every value of a source row bound, their markers ("?,?,?") at the end of
  // the text.
  void PushValues(db::Statement& out, const SourceRow& row) const {
    out.Text() += markers_;
    for (size_t i = 0; i < columns_.size(); ++i) PushValue(out, row, i);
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
  std::vector<std::string> fixed_, fixed_sql_;  // values of the columns not read, as they are and quoted
  std::vector<std::string> source_;
  std::string names_, markers_;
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
  InsertParts(const CopyDef& def, std::vector<WorkPart>& parts)
      : parts_(parts), max_values_(MaxBoundValues(def.target)) {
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
        (by_bytes_ && !own_ && parts_.back().Bytes() >= kBytesPerPart)) {
      parts_.push_back({kInsertStage, {}, 0});
      ++opened_;
      fresh_ = false;
    }
    return parts_.back();
  }
  // Parts handed out so far: a new part changes it.
  size_t Opened() const { return opened_; }
  // The most values one statement on the target binds.
  size_t MaxValues() const { return max_values_; }

 private:
  std::vector<WorkPart>& parts_;
  size_t max_values_;
  size_t first_ = 0, next_ = 0;
  size_t opened_ = 0;
  size_t own_ = 0;
  bool fresh_ = false;
  bool by_bytes_ = false;
};

// A write with progress or notes of its own runs in parts of its own.
bool OwnParts(const CopyInsert& ins);

// The rows of a plain insert run, written into the parts as multi-row
// INSERT statements with their values bound; a new part, db::kRowsPerInsert
// rows (fewer when their values would pass the target's limit) or
// kBytesPerInsert bytes start a new statement. Statements of as many rows
// share their text, so the engine prepares each size once.
class MultiRowInsert {
 public:
  MultiRowInsert(std::string_view table, std::string_view columns, size_t column_count, size_t max_values)
      : table_(table),
        columns_(columns),
        rows_per_(std::max<size_t>(1, std::min(db::kRowsPerInsert, max_values / std::max<size_t>(1, column_count)))) {}

  // The statement to add the next row's markers and values to.
  db::Statement& OpenRow(InsertParts& out) {
    part_ = &out.Current();
    if (rows_ && out.Opened() == opened_ && rows_ < rows_per_ && !part_->bound.empty() &&
        part_->bound.back().Bytes() < kBytesPerInsert) {
      db::Statement& st = part_->bound.back();
      db::AppendInsertRowOpen(st.Text(), false);
      ++rows_;
      return st;
    }
    db::Statement& st = part_->OpenBound();
    opened_ = out.Opened();
    rows_ = 1;
    db::AppendInsertHead(st.Text(), table_, columns_);
    db::AppendInsertRowOpen(st.Text(), true);
    return st;
  }
  void CloseRow() {
    part_->bound.back().Text() += ")";
    ++part_->statements;
  }

 private:
  std::string_view table_, columns_;
  size_t rows_per_;
  WorkPart* part_ = nullptr;
  size_t opened_ = 0, rows_ = 0;
};

// Composes the writes of ins for its source rows into the parts out hands
// out; dialect: the target's, for the keyed writes.
void ComposeInserts(const CopyInsert& ins, const db::ResultSet& rows, const Keys& keys, const db::Dialect* dialect,
                    InsertParts& out);

// The audit row of the definition for the first row of its write, as one
// statement (conditional for the writes that may leave the row out); nothing
// when the write has no source row.
std::string ComposeAudit(const CopyAudit& a, const CopyInsert& ins, const db::ResultSet& rows, const Keys& keys,
                         const db::Dialect& dialect, const TTriggerRecord& row);

}  // namespace tarvo::copy_detail
