/*
 * Turns a copy's definition and its source rows into SQL, without running any of it. Source
 * columns are matched by name through BoundColumns, and each row then becomes either a slice of a
 * multi-row INSERT or keyed statements of its own. InsertParts decides which part every statement
 * lands in, so the composing code asks it for the current part again before each one. The audit
 * row is composed separately and repeats the key condition of the keyed writes, so the two must
 * change together.
 */
#include "core/copy/copy_statements.h"

#include <set>

#include "core/data_modules.h"
#include "core/records/audit.h"
#include "core/strings.h"

namespace tarvo::copy_detail {

// The where text is bound to the keys but must bring its own WHERE keyword, as none is added here;
// order_by is appended as it stands, so a key placeholder in it would not be replaced.
std::string ReadSQL(const db::Dialect& dialect, const CopyRead& r, const Keys& keys) {
  std::string sql = "SELECT " + (r.columns.empty() ? std::string("*") : r.columns) + " FROM " + r.table +
                    (r.nolock ? dialect.NoLock() : std::string());
  if (!r.where.empty()) sql += "\r\n" + BindSQL(r.where, keys);
  if (!r.order_by.empty()) sql += "\r\n" + r.order_by;
  return sql;
}

// An empty where yields a DELETE without a condition, which empties the whole table.
std::string DeleteSQL(const CopyDelete& d, const Keys& keys) {
  std::string sql = "DELETE FROM " + d.table;
  if (!d.where.empty()) sql += " " + BindSQL(d.where, keys);
  return sql;
}

// With duplicate column names the first match wins.
size_t ColumnIndex(const std::vector<std::string>& cols, const std::string& name) {
  for (size_t i = 0; i < cols.size(); ++i)
    if (SameText(cols[i], name)) return i;
  throw db::DbError("Field '" + name + "' not found");
}

size_t ColumnIndex(const db::ResultSet& rows, const std::string& name) { return ColumnIndex(rows.Columns(), name); }

bool OwnParts(const CopyInsert& ins) { return ins.progress.every || !ins.before.empty() || !ins.after.empty(); }

namespace {

// Positions of a keyed write's keys among its columns.
std::vector<size_t> KeyPositions(const CopyInsert& ins, const BoundColumns& columns) {
  std::vector<size_t> key_at;
  // A key must also be among the columns the write fills, since Find raises std::invalid_argument
  // for a name it does not know.
  for (const std::string& k : KeyNames(ins.keys)) key_at.push_back(columns.Find(k));
  return key_at;
}

// Source row r as the insert's columns and values, and its keys.
void BindRow(const BoundColumns& columns, const std::vector<size_t>& key_at, const db::ResultSet& rows, size_t r,
             SqlRow& insert, SqlRow& key_row) {
  insert.Clear();
  key_row.Clear();
  for (size_t i = 0; i < columns.Size(); ++i) columns.AddTo(insert, rows.Row(r), i);
  // Works because insert was filled in column order just above, so position i means the same
  // column in both.
  for (size_t i : key_at) key_row.ItemOf(insert.Column(i), insert, i);
}

}  // namespace

void ComposeInserts(const CopyInsert& ins, const db::ResultSet& rows, const Keys& keys, const db::Dialect* dialect,
                    InsertParts& out) {
  if (rows.Empty()) return;
  const BoundColumns columns(ins.columns, rows, keys);
  const size_t count = ins.first_row_only ? 1 : rows.RowCount();
  if (ins.write == CopyWrite::kReplace) {
    // The insert keeps only views of the table and column names, so ins and columns must outlive
    // it.
    MultiRowInsert insert(ins.table, columns.Names(), columns.Size(), out.MaxValues());
    for (size_t r = 0; r < count; ++r) {
      // OpenRow may move on to a new part: with first_chunk 2, next_chunk 3 and no progress, six
      // rows starting in a fresh InsertParts fall into parts of 2, 3 and 1.
      columns.PushValues(insert.OpenRow(out), rows.Row(r));
      insert.CloseRow();
    }
    return;
  }

  const std::vector<size_t> key_at = KeyPositions(ins, columns);
  const std::set<size_t> is_key(key_at.begin(), key_at.end());
  std::optional<BoundColumns> update;
  if (!ins.update.empty()) update.emplace(ins.update, rows, keys);
  SqlRow insert, key_row, set;
  // Taken once, so all rows of this write carry the same stamp; only kUpdate uses it.
  const std::string stamp = ins.stamp ? GetDTOFields() : std::string();
  for (size_t r = 0; r < count; ++r) {
    BindRow(columns, key_at, rows, r, insert, key_row);
    set.Clear();
    if (update) {
      for (size_t i = 0; i < update->Size(); ++i) update->AddTo(set, rows.Row(r), i);
    } else {
      // Without an update list every column that is no key is set: columns A, B, C with key A set
      // B and C.
      for (size_t i = 0; i < insert.Size(); ++i)
        if (!is_key.count(i)) set.ItemOf(insert.Column(i), insert, i);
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
        // The keyed writes that go through the dialect dereference it, so it must not be null for
        // them; kReplace and kUpdate never touch it.
        AppendUpsert(part.OpenBound(), *dialect, row);
        part.Close();
        break;
      }
      case CopyWrite::kReplaceWhen: {
        WorkPart& part = out.Current();
        std::string& sql = part.Open();
        std::string where;
        AppendWhere(where, key_row, ins.and_sep);
        // Deletes the row of these keys only where the when condition holds. A row that fails it
        // survives and then stops the insert below.
        AppendDelete(sql, ins.table, where + std::string(ins.and_sep) + ins.when);
        part.Close();
        [[fallthrough]];
      }
      case CopyWrite::kInsertMissing: {
        WorkPart& part = out.Current();
        AppendInsertIfMissing(part.OpenBound(), *dialect, row);
        part.Close();
        break;
      }
      // Never reached, as kReplace returned before the loop.
      case CopyWrite::kReplace:
        break;
    }
  }
}

// ---- audit row -----------------------------------------------------------------------

std::string ComposeAudit(const CopyAudit& a, const CopyInsert& ins, const db::ResultSet& rows, const Keys& keys,
                         const db::Dialect& dialect, const TTriggerRecord& row) {
  if (rows.Empty()) return {};
  auto number = [&](const std::string& column) {
    // No column named, or a NULL in it, counts as 0.
    if (column.empty()) return 0.0;
    const db::Field f = rows.Get(0, ColumnIndex(rows, column));
    return f.IsNull() ? 0.0 : f.AsFloat();
  };
  // AuditRecord is shared state: clearing it first keeps values of an earlier audit out of this
  // one.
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
  if (ins.write != CopyWrite::kReplaceWhen && ins.write != CopyWrite::kInsertMissing) return AuditRecordSQL(row);

  // Written when no target row of the keys stops the write.
  const BoundColumns columns(ins.columns, rows, keys);
  SqlRow insert, key_row;
  BindRow(columns, KeyPositions(ins, columns), rows, 0, insert, key_row);
  std::string where;
  AppendWhere(where, key_row, ins.and_sep);
  // A row that meets when is about to be deleted, so it must not hold back the audit row; one that
  // fails it stays and does.
  if (ins.write == CopyWrite::kReplaceWhen) where += std::string(ins.and_sep) + "NOT (" + ins.when + ")";
  const SqlRow audit = AuditRecordRow(row);
  std::string sql;
  // The existence check looks at the table being written while the insert goes to SysAudit. It has
  // to run before the writes, or the newly inserted row would itself suppress the audit.
  dialect.AppendInsertIfMissing(sql, {.table = ins.table,
                                      .insert_table = "SysAudit",
                                      .where = where,
                                      .columns = audit.Columns(),
                                      .values = audit.Values()});
  return sql;
}

}  // namespace tarvo::copy_detail
