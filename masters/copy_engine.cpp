/*
 * Runs a table copy described by a CopyDef: rows are read from head office, turned into delete and
 * insert statements and applied to the store in one transaction. The values of RemoteTrigger
 * become a key map that fills the placeholders in conditions, columns and messages. Reading and
 * composing are finished before the store is changed, so a failure up to then leaves the store
 * untouched. After the commit come the definition's own follow-up and the request to the offline
 * tills, and a failure there makes the result false although the copy stays. Outcome texts go to
 * the log, ReturnMsg or the definition's own text, as each note says.
 */
#include "masters/copy_engine.h"

#include <exception>
#include <stdexcept>

#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/params.h"
#include "core/records/otltrig.h"
#include "core/strings.h"
#include "core/triggers/trigger_record.h"

namespace tarvo {

namespace {

using Keys = std::map<std::string, std::string>;

// Tags each part so that RunCopy can tell from the failed one whether to send the delete or the
// insert failure notes.
enum Stage { kDeleteStage = 1, kInsertStage = 2 };

// ---- templates ------------------------------------------------------------------

// Replaces every {Name} of text by render(Name).
template <typename Render>
std::string Expand(std::string_view text, Render render) {
  // Rendered values are appended and not scanned again, so a brace inside a key's value stays
  // plain text.
  std::string out;
  out.reserve(text.size() + 32);
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('{', i);
    if (open == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    size_t close = text.find('}', open);
    // A brace left open is an error in the definition and raises, so a half-filled statement is
    // not run.
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed placeholder in: " + std::string(text));
    out.append(text.substr(i, open - i));
    out += render(std::string(text.substr(open + 1, close - open - 1)));
    i = close + 1;
  }
  return out;
}

const std::string& KeyValue(const Keys& keys, const std::string& name) {
  auto it = keys.find(name);
  // An unknown name raises instead of giving an empty value; a blank in a WHERE clause could match
  // the wrong rows.
  if (it == keys.end()) throw std::invalid_argument("copy definition names an unknown key {" + name + "}");
  return it->second;
}

// SQL: every key as a string literal.
std::string BindSQL(std::string_view text, const Keys& keys) {
  // With CO holding 01, "CO = {CO}" becomes "CO = '01'", and {=Y} becomes 'Y' without a key
  // lookup.
  return Expand(text, [&](const std::string& name) {
    // {=text} is a constant of the definition, quoted like every value.
    return QuotedStr(!name.empty() && name[0] == '=' ? name.substr(1) : KeyValue(keys, name));
  });
}

// Outcome texts: keys and extras as they are.
std::string BindText(std::string_view text, const Keys& keys, const Keys& extras) {
  return Expand(text, [&](const std::string& name) {
    // Extras are looked up first, so a name such as Msg or Count hides a trigger key of the same
    // name.
    auto it = extras.find(name);
    return it != extras.end() ? it->second : KeyValue(keys, name);
  });
}

// Sends each note to the targets set in its flags; one note can go to several. An empty list does
// nothing.
void Emit(const CopyNotes& notes, const CopyDef& def, const Keys& keys, Keys extras = {}) {
  for (const CopyNote& n : notes) {
    // Read again for each note, so {Own} in a later note shows the text an earlier note has just
    // stored.
    extras["Own"] = def.own_text ? *def.own_text : std::string();
    std::string text = BindText(n.text, keys, extras);
    if (n.to & kToLog) LogNote(text, n.level, n.direction);
    if (n.to & kToReturnMsg) RemoteTrigger.ReturnMsg = text;
    if ((n.to & kToOwnText) && def.own_text) *def.own_text = text;
  }
}

// A copy of the trigger's fields, and the full list of names a definition can use apart from
// extras and the whole-number key. Later changes to RemoteTrigger, such as a new ReturnMsg, do not
// reach it.
Keys TriggerKeys(const TTriggerRecord& t) {
  return {{"TxTp", t.TxTp},           {"CO", t.CO},           {"Branch", t.Branch},
          {"StockCode", t.StockCode}, {"LinkCode", t.LinkCode}, {"Description1", t.Description1},
          {"PriceCode", t.PriceCode}, {"Account", t.Account}, {"SubAccount", t.SubAccount},
          {"DocNo", t.DocNo},         {"Text1", t.Text1},     {"Text2", t.Text2},
          {"Text3", t.Text3}};
}

// ---- statements -----------------------------------------------------------------

std::string ReadSQL(const db::Dialect& dialect, const CopyRead& r, const Keys& keys) {
  // The lock hint comes from the dialect of the database being read, so one CopyRead can serve
  // head office or the store.
  std::string sql = "SELECT * FROM " + r.table + (r.nolock ? dialect.NoLock() : std::string());
  if (!r.where.empty()) sql += "\r\n" + BindSQL(r.where, keys);
  if (!r.order_by.empty()) sql += "\r\n" + r.order_by;
  return sql;
}

std::string DeleteSQL(const CopyDelete& d, const Keys& keys) {
  std::string sql = "DELETE FROM " + d.table;
  // With no condition the statement empties the whole table.
  if (!d.where.empty()) sql += " " + BindSQL(d.where, keys);
  return sql;
}

// Index of a source column, ignoring letter case; raises like ResultSet::Get.
size_t ColumnIndex(const db::ResultSet& rows, const std::string& name) {
  const auto& cols = rows.Columns();
  for (size_t i = 0; i < cols.size(); ++i)
    if (SameText(cols[i], name)) return i;
  throw db::DbError("Field '" + name + "' not found");
}

// Writes one source value as SQL. Numbers are quoted like text, with null turned into '0' for
// integers and a zero for floats; flags are the unquoted -1 or 0, and a null flag counts as 0.
void AppendValue(std::string& sql, const CopyColumn& c, const db::Field& f) {
  switch (c.reading) {
    case Reading::kText:
      sql += QuotedStr(f.AsString());
      break;
    case Reading::kInteger:
      sql += QuotedStr(IntToStr(f.IsNull() ? 0 : f.AsInteger()));
      break;
    case Reading::kFloat:
      sql += QuotedStr(FloatToStr(f.IsNull() ? 0.0 : f.AsFloat()));
      break;
    case Reading::kFlag:
      sql += (!f.IsNull() && f.AsBoolean()) ? "-1" : "0";
      break;
  }
}

// Insert statements per database call when a definition sets no parts of its
// own: one very long batch costs the engines more per statement than several
// short ones, and the parts share one transaction anyway.
constexpr size_t kStatementsPerCall = 200;

// Hands out the insert parts: first_chunk statements in the first, next_chunk
// in every later one.
class InsertParts {
 public:
  // With neither size set, 450 inserts make parts of 200, 200 and 50. A first_chunk of 1 with
  // next_chunk 50 gives 1, then 50 at a time; without next_chunk the first size is used
  // throughout. next_chunk alone has no effect.
  InsertParts(const CopyDef& def, std::vector<StorePart>& parts)
      : parts_(parts),
        first_(def.first_chunk ? def.first_chunk : kStatementsPerCall),
        next_(def.first_chunk ? (def.next_chunk ? def.next_chunk : def.first_chunk) : first_) {}

  // The part the next statement goes into.
  StorePart& Current() {
    // opened_ counts only parts made here, because the vector already holds the delete and
    // before-insert parts and those must not be filled up with rows.
    if (opened_ == 0 || parts_.back().statements >= (opened_ == 1 ? first_ : next_)) {
      parts_.push_back({kInsertStage, {}, 0});
      ++opened_;
    }
    return parts_.back();
  }

 private:
  std::vector<StorePart>& parts_;
  size_t first_, next_;
  size_t opened_ = 0;
};

// Composes one INSERT per source row. Column positions and the values that are the same for each
// row are worked out once, before the row loop.
void ComposeInserts(const CopyInsert& ins, const db::ResultSet& rows, const Keys& keys, InsertParts& out) {
  if (rows.Empty()) return;
  std::vector<CopyColumn> columns = ParseColumns(ins.columns);
  std::string prefix = "INSERT INTO " + ins.table + " ( ";
  std::vector<size_t> index(columns.size(), 0);
  std::vector<std::string> fixed(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const CopyColumn& c = columns[i];
    prefix += (i ? ", " : "") + c.target;
    // A source column that is not in the result raises here, before any statement of this insert
    // is composed.
    if (c.origin == CopyColumn::Origin::kRow)
      index[i] = ColumnIndex(rows, c.source);
    else
      fixed[i] = QuotedStr(c.origin == CopyColumn::Origin::kTrigger ? KeyValue(keys, c.value) : c.value);
  }
  prefix += " ) VALUES ( ";
  // first_row_only takes just the top row, so the read's order_by decides which one that is.
  const size_t count = ins.first_row_only ? 1 : rows.RowCount();
  std::string sql;
  for (size_t r = 0; r < count; ++r) {
    sql.assign(prefix);
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i) sql += ",";
      if (columns[i].origin == CopyColumn::Origin::kRow)
        AppendValue(sql, columns[i], rows.Get(r, index[i]));
      else
        sql += fixed[i];
    }
    sql += ")";
    out.Current().Add(sql);
  }
}

// ---- offline tills ----------------------------------------------------------------

bool SendOfflineTills(const CopyDef& def, const Keys& keys) {
  // Asks for the change to be passed on to the offline tills. It returns true without doing
  // anything when the definition has no sub-account or the branch parameter is not "Y".
  const CopyOfflineTills& o = def.offline_tills;
  if (o.sub_account.empty() || GetParamValue("BRANCH", 134) != "Y") return true;
  // The request is a shared record, so it is cleared first; fields this definition does not name
  // would otherwise keep values from an earlier request.
  otltrig_Clear();
  TOtlTrigRequest& r = OtlTrigRequest;
  r.CO = o.login_company ? SessionContext.CO : KeyValue(keys, "CO");
  r.Branch = o.login_company ? SessionContext.Branch : KeyValue(keys, "Branch");
  r.SubAccount = o.sub_account;
  for (const std::string& f : o.fields) {
    const std::string& v = KeyValue(keys, f);
    if (f == "StockCode") r.StockCode = v;
    else if (f == "LinkCode") r.LinkCode = v;
    else if (f == "Description1") r.Description1 = v;
    else if (f == "PriceCode") r.PriceCode = v;
    else if (f == "Account") r.Account = v;
    else if (f == "Text1") r.Text1 = v;
    else throw std::invalid_argument("offline-till request cannot carry " + f);
  }
  if (o.doc_no) r.DocNo = KeyValue(keys, "DocNo");
  // Set after the fields loop, so a fixed description wins over the trigger's Description1.
  if (!o.description.empty()) r.Description1 = o.description;
  if (otltrig_Write()) return true;
  // The store changed but its offline tills will not hear of it: no success.
  RemoteTrigger.ReturnMsg = "[" + RemoteTrigger.TxTp + "] - Offline Till Triggers NOT written : " + OtlTrigRequest.ErrorText;
  if (def.own_text) *def.own_text = RemoteTrigger.ReturnMsg;  // the text the row gets
  LogNote(RemoteTrigger.ReturnMsg, 2, 1);
  return false;
}

}  // namespace

// ---- column lists -------------------------------------------------------------------

std::vector<CopyColumn> ParseColumns(std::string_view spec) {
  // Splits a column list into targets and sources. "Qty:i, CO=@CO, Kind='A,B'" gives a row column
  // read as an integer, a column filled from the trigger key CO and the constant A,B.
  std::vector<CopyColumn> out;
  size_t i = 0;
  while (i < spec.size()) {
    size_t comma = spec.find(',', i);
    // A constant may hold a comma: it ends at its closing quote.
    size_t quote = spec.find('\'', i);
    // Also true when no comma is left, as npos is larger than any position, so a last constant is
    // checked for its closing quote too.
    if (quote != std::string_view::npos && quote < comma) {
      size_t end = spec.find('\'', quote + 1);
      if (end == std::string_view::npos) throw std::invalid_argument("unclosed constant in column list");
      comma = spec.find(',', end);
    }
    std::string item = Trim(spec.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
    i = comma == std::string_view::npos ? spec.size() : comma + 1;
    if (item.empty()) throw std::invalid_argument("empty column in column list");
    CopyColumn c;
    // Split at the first equals sign, so a constant may hold further ones. The reading suffix is
    // looked for in the name alone, which leaves colons in a constant untouched.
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
    c.target = name;
    c.source = name;
    // The target keeps its brackets for the INSERT, but the source loses them because result
    // columns are matched by their bare names.
    if (c.source.size() > 2 && c.source.front() == '[' && c.source.back() == ']')
      c.source = c.source.substr(1, c.source.size() - 2);
    out.push_back(std::move(c));
  }
  return out;
}

// ---- the store transaction ----------------------------------------------------------

void StorePart::Add(std::string_view statement) {
  // The line break goes before each statement but the first, so two statements read "A ;", a line
  // break and "B ;".
  if (statements) text += "\r\n";
  text += statement;
  text += " ;";
  ++statements;
}

// Runs the parts that hold statements as one transaction, in order. With nothing to run it returns
// true without opening one; failed_part is set only on failure.
bool StoreTransaction(const std::vector<StorePart>& parts, size_t* failed_part) {
  SessionContext.LastError.clear();
  std::vector<std::string> texts;
  std::vector<size_t> index;  // part of each text
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].statements) {
      texts.push_back(parts[i].text);
      // Empty parts are skipped, so positions shift: if parts 0 and 1 are empty, a failure in the
      // first text has to be reported as part 2.
      index.push_back(i);
    }
  if (texts.empty()) return true;
  size_t failed = 0;
  bool ok = ExecPartsInTransaction(gData().Corvala.get(), texts, StoreErrorFile(), true, &failed);
  if (!ok && failed_part) *failed_part = index[failed];
  return ok;
}

// ---- the copy -------------------------------------------------------------------------

bool RunCopy(const CopyDef& def) {
  // Carries out one definition for the trigger in RemoteTrigger. The order is fixed: check the
  // key, read, decide on deletes, compose, commit, follow up. The result is true when the copy was
  // carried through, or when an empty first read is accepted.
  ClearSQL1();
  ClearSQL2();
  TTriggerRecord& trig = RemoteTrigger;
  if (def.clear_return) trig.ReturnMsg.clear();
  if (def.own_text) def.own_text->clear();
  Keys keys = TriggerKeys(trig);

  // For a key that has to be a number, the normalised text is added under the name plus "Int", so
  // a DocNo of 007 also gives DocNoInt 7. The original key stays as it was.
  if (!def.whole_key.empty()) {
    const std::string& v = KeyValue(keys, def.whole_key);
    std::string whole;
    try {
      if (IsWholeNumber(v)) whole = IntToStr(StrToInt(v));
    } catch (const std::exception&) {
      // out of range: as bad as no number at all
    }
    if (whole.empty()) {
      Emit(def.on_bad_key, def, keys);
      return false;
    }
    keys[def.whole_key + "Int"] = whole;
  }

  // A trigger of the delete-only type skips the reads and the store check and goes straight to the
  // deletes.
  const bool delete_only = !def.delete_only.empty() && trig.TxTp == def.delete_only;
  std::vector<db::ResultSet> sources(def.reads.size());
  bool source_empty = false;
  if (!delete_only) {
    for (size_t i = 0; i < def.reads.size(); ++i) {
      const CopyRead& r = def.reads[i];
      try {
        db::Connection& hq = HeadOfficeDB();
        sources[i] = hq.Query(ReadSQL(hq.dialect(), r, keys));
      } catch (const std::exception& e) {
        Emit(r.on_error ? *r.on_error : def.read_error, def, keys, {{"Table", r.table}, {"Msg", e.what()}});
        Emit(def.on_read_failed, def, keys);
        return false;
      }
      // A min_rows of 0 lets an empty result through. Otherwise only the first read may be empty
      // without failing the copy, by accept_empty or delete_on_empty; too few rows in a later read
      // always ends it.
      if (sources[i].RowCount() < r.min_rows) {
        Emit(r.on_empty ? *r.on_empty : def.read_empty, def, keys, {{"Table", r.table}});
        Emit(def.on_read_failed, def, keys);
        if (def.accept_empty && i == 0) return true;
        if (!(def.delete_on_empty && i == 0)) return false;
        // The remaining reads are skipped, since the run now only removes the store's rows.
        source_empty = true;
        break;
      }
    }
  }

  // Starts as true so that the deletes are kept when the definition has no store check.
  bool store_has_rows = true;
  if (def.store_check && !delete_only && !source_empty) {
    const CopyRead& r = *def.store_check;
    try {
      db::Connection& store = StoreDB();
      store_has_rows = !store.Query(ReadSQL(store.dialect(), r, keys)).Empty();
    } catch (const std::exception& e) {
      // Unknown store contents: keep the delete so the copy cannot duplicate rows.
      Emit(r.on_error ? *r.on_error : CopyNotes{}, def, keys, {{"Table", r.table}, {"Msg", e.what()}});
    }
  }

  std::vector<StorePart> parts;
  StorePart deletes{kDeleteStage, {}, 0};
  for (const CopyDelete& d : def.deletes) {
    // The conditions on a delete apply only to a real copy; in a delete-only run or with an empty
    // source every delete is carried out.
    if (!delete_only && !source_empty) {
      if (d.only_when_rows >= 0 && sources.at(static_cast<size_t>(d.only_when_rows)).Empty()) continue;
      if (d.only_when_store && !store_has_rows) continue;
    }
    deletes.Add(DeleteSQL(d, keys));
  }
  // Added even when empty, so the deletes stay ahead of the inserts; StoreTransaction leaves empty
  // parts out.
  parts.push_back(std::move(deletes));

  if (delete_only || source_empty) {
    bool ok = StoreTransaction(parts);
    if (!ok) Emit(def.on_delete_failed, def, keys);
    // With an empty source the result is false even after the deletes were committed, because
    // nothing was copied.
    return ok && !source_empty;
  }

  // These statements run after the deletes and ahead of the row inserts. They carry the insert
  // stage, so their failure is reported with the insert notes.
  StorePart before{kInsertStage, {}, 0};
  for (const std::string& s : def.before_insert) before.Add(BindSQL(s, keys));
  parts.push_back(std::move(before));
  InsertParts inserts(def, parts);
  for (const CopyInsert& ins : def.inserts) ComposeInserts(ins, sources.at(ins.read), keys, inserts);
  // The count is that of the first read and has to be taken before sources is cleared.
  const Keys counts = {{"Count", IntToStr(static_cast<int64_t>(sources.empty() ? 0 : sources[0].RowCount()))}};
  sources.clear();  // composed: the rows are not needed while the store works

  Emit(def.before_delete_notes, def, keys, counts);
  Emit(def.before_insert_notes, def, keys, counts);
  size_t failed = 0;
  if (!StoreTransaction(parts, &failed)) {
    Emit(parts[failed].stage == kDeleteStage ? def.on_delete_failed : def.on_insert_failed, def, keys);
    return false;
  }
  // Reached only after a successful commit, so the follow-up sees the new rows; what it does
  // cannot undo them.
  if (def.after_commit) def.after_commit(keys);
  return SendOfflineTills(def, keys);
}

}  // namespace tarvo
