// The master-copy engine: one routine that runs every head-office-to-store
// copy described by a CopyDef (masters/copy_tables.h holds the definitions).
//
// A run answers the current head-office trigger (RemoteTrigger):
//   1. empties both SQL batches, the outcome texts the definition clears, and
//      checks the keys that must be whole numbers (a bad key fails the row
//      before anything is read or written);
//   2. reads every source of the definition from head office, in order; a
//      read error, or fewer rows than a source needs, fails the copy with the
//      definition's texts and leaves the store untouched (a definition with
//      delete_on_empty still runs its deletes when its first source is empty);
//   3. composes the deletes, the statements that run before the inserts and
//      the inserts (values converted as CopyColumn says, every value through
//      QuotedStr except flags, which are -1 / 0);
//   4. runs all of it as ONE transaction on the store (StoreTransaction), in
//      parts (delete part, pre-insert part, insert chunks), so a failed copy
//      leaves the store as it was;
//   5. after the commit runs the definition's follow-up (a recalculation) and
//      its offline-till request when branch parameter 134 is "Y".
// A type equal to the definition's delete_only type runs the deletes only.
//
// Result: true only when the work is done. Texts go where each CopyNote says:
// the activity log, RemoteTrigger.ReturnMsg and/or the definition's own
// error text (a refused offline-till request's text goes to ReturnMsg and the
// own text). Errors that are not database errors of a read or a write (a
// source row without a column that the insert names, a value that is not a
// number) are raised to the caller, before anything was written.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/connection.h"

namespace tarvo {

// How a source value is read and written.
enum class Reading {
  kText,     // text, NULL -> '' ; quoted
  kInteger,  // whole number, NULL -> 0 ; quoted digits
  kFloat,    // number, NULL -> 0 ; quoted general decimal form
  kFlag      // Boolean, NULL -> false ; -1 / 0 without quotes
};

struct CopyColumn {
  enum class Origin { kRow, kTrigger, kConstant };
  std::string target{};  // as the INSERT spells it, brackets included
  std::string source{};  // source column (target without brackets)
  Reading reading = Reading::kText;
  Origin origin = Origin::kRow;
  std::string value{};  // trigger key (kTrigger) or the text itself (kConstant)
};

// Parses a column list: "[CO], [Units]:f, [PropNo]:i, [Returnable]:b,
// [Branch]=@Branch, Source='G'". ":i" integer, ":f" float, ":b" flag,
// "=@Key" the trigger key, "='text'" a constant. Raises std::invalid_argument.
std::vector<CopyColumn> ParseColumns(std::string_view spec);

// Where a text goes.
enum CopySink : unsigned { kToLog = 1, kToReturnMsg = 2, kToOwnText = 4 };

// One outcome text. {Name} in text stands for a key (TxTp, CO, Branch,
// StockCode, LinkCode, Account, DocNo, DocNoInt), for the failing {Table},
// the database {Msg}, the row {Count} of the first source or the definition's
// {Own} text.
struct CopyNote {
  std::string text{};
  unsigned to = kToLog | kToReturnMsg;
  int level = 0;
  int direction = 0;
};
using CopyNotes = std::vector<CopyNote>;

// One head-office read: SELECT * FROM table [NOLOCK] where order_by.
// where is a template: {Key} becomes the key as an SQL string literal, {=text}
// the constant text as one.
struct CopyRead {
  std::string table{};
  std::string where{};
  std::string order_by{};
  size_t min_rows = 1;  // 0: may be empty
  bool nolock = true;
  std::optional<CopyNotes> on_empty{};  // unset: the definition's read_empty
  std::optional<CopyNotes> on_error{};  // unset: the definition's read_error
};

struct CopyDelete {
  std::string table{};
  std::string where{};             // template as in CopyRead
  int only_when_rows = -1;       // index of a read that must have rows
  bool only_when_store = false;  // only when the store check found rows
};

struct CopyInsert {
  std::string table{};  // as the INSERT spells it
  size_t read = 0;    // index of the source read
  std::string columns{};
  bool first_row_only = false;
};

// Offline-till request sent after a committed copy.
struct CopyOfflineTills {
  std::string sub_account{};      // "" : none
  bool login_company = true;    // false: CO and Branch of the trigger
  std::vector<std::string> fields{};  // trigger fields copied into the request
  bool doc_no = false;          // DocNo of the trigger
  std::string description{};      // Description1 when not copied
};

struct CopyDef {
  std::string type{};         // transaction type code ("STKC0")
  std::string handler{};      // registered routine name
  std::string delete_only{};  // exact type that only deletes ("" none)
  std::string whole_key{};    // key that must be a whole number ("" none)
  CopyNotes on_bad_key{};
  bool clear_return = false;        // empty ReturnMsg when the run starts
  std::string* own_text = nullptr;  // own error text, emptied at start

  std::vector<CopyRead> reads{};
  CopyNotes read_empty{};      // default for reads without on_empty
  CopyNotes read_error{};      // default for reads without on_error
  CopyNotes on_read_failed{};  // after a read failed (empty or error)
  bool accept_empty = false;     // an empty first source is a success
  bool delete_on_empty = false;  // an empty first source still deletes (answered false)

  // Store read whose rows decide deletes marked only_when_store; its error
  // keeps those deletes.
  std::optional<CopyRead> store_check{};

  std::vector<CopyDelete> deletes{};
  std::vector<std::string> before_insert{};  // statement templates
  std::vector<CopyInsert> inserts{};
  // Insert statements per part: first_chunk in the first, next_chunk in every
  // later one (0: parts of a standard size, which the outcome never depends on).
  size_t first_chunk = 0;
  size_t next_chunk = 0;

  CopyNotes before_delete_notes{};
  CopyNotes before_insert_notes{};
  CopyNotes on_delete_failed{};
  CopyNotes on_insert_failed{};

  CopyOfflineTills offline_tills;
  // Runs after the commit; its result does not change the outcome.
  std::function<void(const std::map<std::string, std::string>& keys)> after_commit{};
};

// Runs one copy for RemoteTrigger.
bool RunCopy(const CopyDef& def);

// One part of a store transaction: a batch of statements (each followed by
// " ;", one per line, as AddSQL1 writes them) and a stage label.
struct StorePart {
  int stage = 0;
  std::string text{};
  size_t statements = 0;
  void Add(std::string_view statement);
};

// Runs the parts in one transaction on the store database. Empty parts are
// skipped; nothing at all to run gives true without a transaction. On failure
// it rolls back, writes every part's text to the store error file, sets
// LastError "SQL Error" + CR + the database message, shows the modal message
// and gives false with the failing part's index in failed_part.
bool StoreTransaction(const std::vector<StorePart>& parts, size_t* failed_part = nullptr);

}  // namespace tarvo
