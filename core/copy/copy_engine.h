// The copy engine: one routine that runs every table copy described by a
// CopyDef, head office to store (the master downloads) or store to head office
// (the uploads). A subsystem keeps its definitions as data and registers each
// with RegisterCopy.
//
// Registration checks the definition (CheckCopyDef raises
// std::invalid_argument naming the handler and the fault): every column list
// parses, every {Name} of a statement or a text is known where it is used,
// read indexes are in range, keyed writes name their keys among their
// columns, offline-till fields can be carried. A definition that registers
// cannot fail for its own sake once its copy has committed.
//
// A run answers the trigger record of its kind (RemoteTrigger for a
// head-office handler, LocalTrigger for a store upload):
//   1. empties both SQL batches, the outcome texts the definition clears, and
//      checks the key that must be a whole number (a bad key fails the row
//      before anything is read or written; with skip_zero_key a blank or 0
//      key answers true at once, without a status); then works out the
//      definition's computed keys;
//   2. reads every source of the definition from its source database, in
//      order; a read error, or fewer rows than a source needs, fails the copy
//      with the definition's texts and leaves the target untouched (with
//      delete_on_empty the deletes still run when the first source is empty;
//      with accept_empty an empty first source is a success);
//   3. composes the deletes, the statements that run before the writes (the
//      audit row among them), and the writes (values converted as CopyColumn
//      says, every value through QuotedStr except flags, which are -1 / 0),
//      each write as its CopyWrite says;
//   4. runs all of it as ONE unit of work on the target database
//      (RunUnitOfWork), in parts (delete part, pre-write part, write parts of
//      first_chunk / next_chunk statements, or progress.every with a progress
//      line after each full part; a write with progress or notes of its own
//      runs in parts of its own), so a failed copy leaves the target as it
//      was;
//   5. after the commit runs the definition's follow-up (a recalculation) and
//      its offline-till request when branch parameter 134 is "Y"; a store
//      upload (or a definition that marks its row) then sets Status "9".
// Documents copied once: after the target check a skip_when_found read of
// the target that finds the document (or the handler's found_check) ends the
// copy as a success without writing; also_write adds statements of the handler's own to the unit of
// work of step 4.
// A type equal to the definition's delete_only type runs the deletes only.
// A type equal to its close_type closes the target's copy instead of
// replacing it, when the target check finds one.
//
// After a unit of work that rolled back, its progress lines and the notes of
// work done are not logged; one line says what was rolled back and why
// ({Reason} in the failure texts: the database message).
//
// Result: true only when the work is done. Texts go where each CopyNote says:
// the activity log, the record's ReturnMsg and/or the definition's own error
// text. A read that meets an outage (lost link, transient error) raises it
// unchanged, so the row stays open. Errors that are no database error of a
// read or a write (a source row without a column that a write names, a value
// that is not a number) are raised to the caller before anything is written.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/toolkit.h"
#include "core/triggers/handlers.h"

namespace tarvo {

struct CopyColumn {
  enum class Origin { kRow, kTrigger, kConstant };
  std::string target{};  // as the statement spells it, brackets included
  std::string source{};  // source column (target without brackets)
  Reading reading = Reading::kText;
  Origin origin = Origin::kRow;
  std::string value{};  // trigger key (kTrigger) or the text itself (kConstant)
};

// Parses a column list: "[CO], [Units]:f, [PropNo]:i, [Returnable]:b,
// [Branch]=@Branch, Source='G'". ":i" integer, ":f" float, ":b" flag,
// "=@Key" the trigger key, "='text'" a constant. Raises std::invalid_argument.
std::vector<CopyColumn> ParseColumns(std::string_view spec);

// Where a text goes. kToSystemError: the System Error window with the
// note's number, program and routine.
enum CopySink : unsigned { kToLog = 1, kToReturnMsg = 2, kToOwnText = 4, kToSystemError = 8 };

// One outcome text. {Name} in text stands for a key (TxTp, CO, Branch,
// StockCode, LinkCode, Description1, PriceCode, Account, SubAccount, DocNo,
// Text1 to Text3, and the whole-number key + "Int"), the definition's {Own}
// text, the last error text of the session {LastError} (after a failed write:
// "SQL Error" + CR + the database message), and where the text is given: the
// failing {Table} and the database {Msg} (read errors), the {Count} of rows of
// the first source (notes around the write), the statements written so far
// {Done} (progress lines).
struct CopyNote {
  std::string text{};
  unsigned to = kToLog | kToReturnMsg;
  int level = 0;
  int direction = 0;
  // kToSystemError only.
  std::string error_no{"999999"};
  std::string program{};
  std::string routine{};
};
using CopyNotes = std::vector<CopyNote>;

// One read: SELECT * (or columns) FROM table [NOLOCK] where order_by.
// where is a template: {Key} becomes the key as an SQL string literal, {=text}
// the constant text as one.
struct CopyRead {
  std::string table{};
  std::string where{};
  std::string order_by{};
  std::string columns{};  // "" : every column
  size_t min_rows = 1;  // 0: may be empty
  bool nolock = true;
  std::optional<CopyNotes> on_empty{};  // unset: the definition's read_empty
  std::optional<CopyNotes> on_error{};  // unset: the definition's read_error
  CopyNotes before{};                   // just before the read
};

// One delete on the target.
struct CopyDelete {
  std::string table{};
  std::string where{};            // template as in CopyRead
  int only_when_rows = -1;        // index of a read that must have rows
  bool only_when_target = false;  // only when the target check found rows
};

// How a write puts the source rows into the target.
enum class CopyWrite {
  kReplace,        // an INSERT per row; the definition's deletes clear what it replaces
  kUpsert,         // by keys: the row the keys find is updated, else inserted; nothing is removed
  kInsertMissing,  // by keys: only rows the keys do not find are inserted; the others stay as they are
  kReplaceWhen,    // by keys: a target row for which `when` holds is deleted, then the row is
                   // inserted when the keys find none (a row where `when` does not hold stays)
  kUpdate,         // by keys: the row the keys find is updated; a row they find none for is left out
};

// Progress of a long write: a line after every full part of `every` write
// statements (the last, shorter part logs none).
struct CopyProgress {
  size_t every = 0;  // 0: parts of first_chunk / next_chunk, no lines
  std::string text{};
};

struct CopyInsert {
  std::string table{};  // as the statements spell it
  size_t read = 0;      // index of the source read
  std::string columns{};
  bool first_row_only = false;
  CopyWrite write = CopyWrite::kReplace;
  // Keyed writes: the key columns (targets of `columns`, "[CO], [WH]"), the
  // upsert's assignments as a column list ("": every column but the keys),
  // the replace-when condition on the target row ("[Excl] = 0").
  std::string keys{};
  std::string update{};
  std::string when{};
  std::string and_sep{kAlignedAnd};
  bool stamp = false;  // kUpdate: the assignments end with the change stamp (GetDTOFields)
  // A write of its own parts: `progress` lines count its statements ({Done})
  // over its source rows ({Count}); `before` runs when its first part is
  // next, `after` when its last part has run (before the commit).
  CopyProgress progress{};
  CopyNotes before{};
  CopyNotes after{};
  std::string except_type{};  // exact type for which this write is left out ("" none)
};

// The audit row of a copy: AuditRecord (core/records/audit.h) cleared, given
// these fields and the copy's own stamp (server date, local time, login user,
// computer name), and written in the copy's unit of work, before the writes.
// It records the first source row of write `write`: for a replace-when write
// only when that row replaces (no target row of its keys fails the
// condition), for an insert-missing write only when its keys find none, for
// the other writes always; an empty source writes none. The texts are
// templates of trigger keys ("ADD : {PriceCode}"); old_value and new_value
// name a number column of that source row ("" : 0). Head-office downloads only.
struct CopyAudit {
  size_t write = 0;  // index into inserts
  std::string mod_code{};
  std::string form_code{};
  std::string account{};
  std::string stock_code{};
  std::string link_code{};
  std::string field_name{};
  std::string field_desc{};
  std::string old_value{};
  std::string new_value{};
};

// Offline-till request sent after a committed copy.
struct CopyOfflineTills {
  std::string sub_account{};          // "" : none
  bool login_company = true;          // false: CO and Branch of the trigger
  std::vector<std::string> fields{};  // trigger fields copied into the request
  bool doc_no = false;                // DocNo of the trigger
  std::string description{};          // Description1 when not copied
};

// A key worked out when the run starts ({Name} like a trigger key).
struct CopyKey {
  std::string name{};
  std::function<std::string()> value{};
};

enum class FoundCheck { kNotFound, kFound, kFailed };

struct CopyDef {
  std::string type{};                           // transaction type code ("STKC0")
  std::string handler{};                        // registered routine name
  std::string contract{};                       // what the handler does, for the registry
  HandlerKind kind = HandlerKind::kHeadOffice;  // kStoreUpload: LocalTrigger, Status "9" on success
  Database source = Database::kHeadOffice;
  Database target = Database::kStore;
  std::string delete_only{};  // exact type that only deletes ("" none)
  std::string whole_key{};    // key that must be a whole number ("" none)
  CopyNotes on_bad_key{};
  bool skip_zero_key = false;  // a blank or 0 whole_key: true at once, nothing done, no status
  std::vector<CopyKey> computed_keys{};
  bool clear_return = false;        // empty ReturnMsg when the run starts
  std::string* own_text = nullptr;  // own error text, emptied at start

  std::vector<CopyRead> reads{};
  CopyNotes read_empty{};        // default for reads without on_empty
  CopyNotes read_error{};        // default for reads without on_error
  CopyNotes on_read_failed{};    // after a read failed (empty or error)
  bool accept_empty = false;     // an empty first source is a success
  bool delete_on_empty = false;  // an empty first source still deletes (answered false)

  // Target read whose rows decide deletes marked only_when_target; its error
  // keeps those deletes.
  std::optional<CopyRead> target_check{};

  std::vector<CopyDelete> deletes{};
  std::vector<std::string> before_insert{};  // statement templates
  std::vector<CopyInsert> inserts{};
  // Write statements per part: first_chunk in the first, next_chunk in every
  // later one (0: parts of a standard size, which the outcome never depends on).
  size_t first_chunk = 0;
  size_t next_chunk = 0;
  CopyProgress progress{};

  CopyNotes before_delete_notes{};
  CopyNotes before_insert_notes{};
  CopyNotes on_delete_failed{};
  CopyNotes on_insert_failed{};
  CopyNotes after_write_notes{};  // after the unit of work, whatever its outcome
  CopyNotes committed_notes{};    // after a committed copy

  std::optional<CopyAudit> audit{};

  CopyOfflineTills offline_tills{};
  // Runs after the commit; its result does not change the outcome.
  std::function<void(const std::map<std::string, std::string>& keys)> after_commit{};

  // Logged when the run starts, before anything is read.
  CopyNotes start_notes{};
  // A column of the first row the target check finds, {Target} in the deletes
  // marked only_when_target and in the close statements. With it a target
  // check that fails fails the copy (its on_error notes), nothing written.
  std::string target_key{};
  // A type (trimmed) that, when the target check finds rows, runs the close
  // statements (templates) as one unit of work instead of the deletes and the
  // writes; when the target holds none, or the check failed, it copies like
  // any other type.
  std::string close_type{};
  std::vector<std::string> close{};
  CopyNotes on_close_failed{};
  // A head-office copy that sets Status "9" itself on success (its row is
  // then written back with an empty text).
  bool mark_processed = false;

  // The target holds the document already: when this read of the target,
  // made after the source reads and the target check, finds rows, the copy
  // succeeds without writing anything and emits on_found. Its error fails the
  // copy (on_error).
  std::optional<CopyRead> skip_when_found{};
  CopyNotes on_found{};
  // A found check of the handler's own, made after skip_when_found: kFound
  // ends the copy as a success without writing, kFailed fails it (the
  // routine leaves its text), kNotFound copies.
  std::function<FoundCheck(const std::map<std::string, std::string>& keys)> found_check{};

  // A copy in steps: once this copy has succeeded, `next` runs as a copy of
  // its own (its own reads and unit of work) and its outcome is the copy's;
  // what this one committed stays when it fails.
  std::shared_ptr<const CopyDef> next{};

  // Statements of the handler's own that must commit with the copy (a trigger
  // row for another company): composed after the source reads and the found
  // check, run after the writes in the same unit of work. False fails the
  // copy before anything is written; the routine leaves its own text.
  std::function<bool(const std::map<std::string, std::string>& keys, WorkPart& part)> also_write{};
};

// Raises std::invalid_argument when the definition cannot run as written.
void CheckCopyDef(const CopyDef& def);
// Checks the definition and registers a copy of it under its handler name
// with its contract.
void RegisterCopy(const CopyDef& def);

// Runs one copy for the trigger record of the definition's kind.
bool RunCopy(const CopyDef& def);

// The statement of read for the trigger record of the definition's kind, its
// keys bound as a run binds them (for comparing a copy with its source).
std::string CopyReadSQL(const CopyDef& def, const CopyRead& read, const db::Dialect& dialect);

}  // namespace tarvo
