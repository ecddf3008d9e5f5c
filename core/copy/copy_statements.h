// The statements of a copy: reads, deletes, the writes of the source rows
// as each CopyWrite says, composed into the parts of a unit of work, and the
// audit row.
#pragma once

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

// A write with progress or notes of its own runs in parts of its own.
bool OwnParts(const CopyInsert& ins);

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
