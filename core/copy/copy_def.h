// The copy definition: what the copy engine (core/copy/copy_engine.h) runs,
// grouped by the phase of a run that reads it.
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
// Text1 to Text3, the login's StockBranch and DebtorBranch: the branches
// keeping the login company's stock and debtor rows, and the whole-number
// key + "Int"), the definition's {Own}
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
  size_t min_rows = 1;    // 0: may be empty
  bool nolock = true;
  std::optional<CopyNotes> on_empty{};  // unset: sources.read_empty
  std::optional<CopyNotes> on_error{};  // unset: sources.read_error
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
  size_t write = 0;  // index into writes.inserts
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

// A key worked out when the run starts ({Name} like a trigger key) from the
// run's trigger record.
struct CopyKey {
  std::string name{};
  std::function<std::string(const TTriggerRecord& row)> value{};
};

enum class FoundCheck { kNotFound, kFound, kFailed };

// The keys of a run by name: the trigger keys, the whole-number key + "Int",
// the computed keys and {Target}.
using CopyKeyValues = std::map<std::string, std::string>;

// Phase keys: the start of the run.
struct CopyKeys {
  bool clear_return = false;  // empty ReturnMsg when the run starts
  CopyNotes start_notes{};    // logged when the run starts, before anything is read
  std::string whole_key{};    // key that must be a whole number ("" none)
  CopyNotes on_bad_key{};
  bool skip_zero_key = false;  // a blank or 0 whole_key: true at once, nothing done, no status
  std::vector<CopyKey> computed{};
};

// Phase sources: the reads of the source database.
struct CopySources {
  std::string delete_only{};  // exact type that reads nothing and only deletes ("" none)
  std::vector<CopyRead> reads{};
  CopyNotes read_empty{};        // default for reads without on_empty
  CopyNotes read_error{};        // default for reads without on_error
  CopyNotes on_read_failed{};    // after a read failed (empty or error)
  bool accept_empty = false;     // an empty first source is a success
  bool delete_on_empty = false;  // an empty first source still deletes (answered false)
};

// Phase target check: a target read whose rows decide the deletes marked
// only_when_target; its error keeps those deletes.
struct CopyTargetCheck {
  std::optional<CopyRead> read{};
  // A column of the first row the check finds, {Target} in the deletes
  // marked only_when_target and in the close statements. With it a check
  // that fails fails the copy (its on_error notes), nothing written.
  std::string key{};
};

// Phase close or skip: a type (trimmed) that, when the target check finds
// rows, runs the close statements (templates) as one unit of work instead of
// the deletes and the writes; when the target holds none, or the check
// failed, it copies like any other type.
struct CopyClose {
  std::string type{};
  std::vector<std::string> statements{};
  CopyNotes on_failed{};
};

// Phase close or skip: documents copied once.
struct CopySkip {
  // The target holds the document already: when this read of the target,
  // made after the source reads and the target check, finds rows, the copy
  // succeeds without writing anything and emits on_found. Its error fails
  // the copy (on_error).
  std::optional<CopyRead> when_found{};
  CopyNotes on_found{};
  // A found check of the handler's own, made after when_found with the rows
  // of the sources: kFound ends the copy as a success without writing,
  // kFailed fails it (the routine leaves its text in the row), kNotFound
  // copies.
  std::function<FoundCheck(TTriggerRecord& row, const CopyKeyValues& keys, const std::vector<db::ResultSet>& sources)>
      found_check{};
};

// Phase compose: the statements of the unit of work and its parts.
struct CopyWrites {
  std::vector<CopyDelete> deletes{};
  std::vector<std::string> before_insert{};  // statement templates
  std::vector<CopyInsert> inserts{};
  std::optional<CopyAudit> audit{};
  // Statements of the handler's own that must commit with the copy (a
  // trigger row for another company): composed after the source reads and
  // the found check (given the rows of the sources), run after the writes in
  // the same unit of work. False fails the copy before anything is written;
  // the routine leaves its own text in the row.
  std::function<bool(TTriggerRecord& row, const CopyKeyValues& keys, const std::vector<db::ResultSet>& sources,
                     WorkPart& part)>
      also_write{};
  // Write statements per part: first_chunk in the first, next_chunk in every
  // later one (0: parts of a standard size, which the outcome never depends on).
  size_t first_chunk = 0;
  size_t next_chunk = 0;
  CopyProgress progress{};
};

// Phases execute and finish: the texts around the unit of work.
struct CopyWriteNotes {
  CopyNotes before_delete{};
  CopyNotes before_insert{};
  CopyNotes on_delete_failed{};
  CopyNotes on_insert_failed{};
  CopyNotes after_write{};  // after the unit of work, whatever its outcome
  CopyNotes committed{};    // after a committed copy
};

struct CopyDef;

// Phase finish: after the commit.
struct CopyFinish {
  // Runs after the commit; its result does not change the outcome.
  std::function<void(TTriggerRecord& row, const CopyKeyValues& keys)> after_commit{};
  CopyOfflineTills offline_tills{};
  // A head-office copy that sets Status "9" itself on success (its row is
  // then written back with an empty text).
  bool mark_processed = false;
  // A copy in steps: once this copy has succeeded, `next` runs as a copy of
  // its own (its own reads and unit of work) for the same row and its
  // outcome is the copy's; what this one committed stays when it fails.
  std::shared_ptr<const CopyDef> next{};
};

struct CopyDef {
  std::string type{};                           // transaction type code ("STKC0")
  std::string handler{};                        // registered routine name
  std::string contract{};                       // what the handler does, for the registry
  HandlerKind kind = HandlerKind::kHeadOffice;  // kStoreUpload: Status "9" on success
  Database source = Database::kHeadOffice;
  Database target = Database::kStore;
  std::string* own_text = nullptr;  // own error text ({Own}), emptied at start

  CopyKeys keys{};
  CopySources sources{};
  CopyTargetCheck target_check{};
  CopyClose close{};
  CopySkip skip{};
  CopyWrites writes{};
  CopyWriteNotes notes{};
  CopyFinish finish{};
};

}  // namespace tarvo
