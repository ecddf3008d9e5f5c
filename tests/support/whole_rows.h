// Whole-row comparisons of a copy definition: the target holds every source
// row each write copies, over the write's whole column list, values converted
// as the column's kind says (text, integer, float, flag), every column of the
// target table is written unless its write is known to leave it, and a column
// the target declares a number holds numbers only (whole ones if integer);
// a column the table declares a text is varied and compared as a text.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/copy/copy_engine.h"
#include "core/db/connection.h"

namespace tarvo::test {

// Gives the source rows of every write of def values of their own, so that a
// dropped, swapped or mis-typed column shows: each column of a write's list
// that the case's SQL text `named` does not name, and that no read, key or
// condition of the definition names, gets in every source row a value that no
// other column and no other row holds (text "<column>.<row>", numbers by
// column and row, flags true). Embedded source databases only.
void VarySourceRows(const CopyDef& def, const std::string& named);

// For the hand-written handlers: gives every column of the rows of table that
// `where` finds (an SQL condition, "" for all) except the columns of keep a
// whole number of its own per column and row (seed apart), which reads alike
// as text, integer and float. Embedded databases only.
void VaryRows(db::Connection& connection, const std::string& table, const std::string& where,
              const std::vector<std::string>& keep, int seed = 0);

// Rebuilds table so that every column's DEFAULT reads as a value no write
// uses (7 for a number, 'default' for a text), keeping its columns, types,
// keys, indexes and rows: a column a write drops then shows. Embedded
// databases only.
void SetOddDefaults(db::Connection& connection, const std::string& table);

// Expects every row of table to hold in each column but those of left
// ("RecID" always) a value of a write, not the default SetOddDefaults gave
// the column (NULL passes). Embedded databases only.
void ExpectNoOddDefaults(db::Connection& connection, const std::string& table, const std::vector<std::string>& left);

// Expects the one row of target_sql to equal the one row of source_sql in
// every column of the target row that the source row has too, except those of
// left ("RecID" always): numbers compared as numbers, NULL as an empty text
// or 0.
void ExpectSameRow(db::Connection& source, const std::string& source_sql, db::Connection& target,
                   const std::string& target_sql, const std::vector<std::string>& left);

// The columns of a table on an embedded database, as the schema spells them.
std::vector<std::string> TableColumns(db::Connection& connection, const std::string& table);

// The columns a write leaves unwritten, per handler and target table
// ("RecID" is always left); tests/support/left_out.cpp.
const std::vector<std::string>& LeftOutColumns(const std::string& handler, const std::string& table);

// The columns of a keyed write's list that its update leaves as the target
// holds them (keys aside), per handler and target table; left_out.cpp.
const std::vector<std::string>& KeptByUpdate(const std::string& handler, const std::string& table);

// The columns a write reads as numbers though the target table declares
// them texts, per handler and target table; left_out.cpp. Any other such
// column is varied and compared as the text it holds.
const std::vector<std::string>& ReadAsNumbers(const std::string& handler, const std::string& table);

// The key columns by which handler's deletes and keyed writes find rows of
// table, as a column list ("[CO]=@CO, [Branch]=@Branch, [WH]": "=@Key" the
// trigger key the column is compared with, a bare column one a keyed write
// compares with its source row; "" the whole table; lists of two deletes
// apart by ';'); nullptr when the table
// is not listed. Written apart from the definitions; left_out.cpp.
const char* NeighbourKeys(const std::string& handler, const std::string& table);

// The definition of defs whose type begins the trigger type txtp (the
// longest such), nullptr when none does.
const CopyDef* DefinitionOfType(const std::vector<CopyDef>& defs, const std::string& txtp);

// The definition of defs registered under handler, nullptr when none is.
const CopyDef* DefinitionOf(const std::vector<CopyDef>& defs, const std::string& handler);

class WholeRowCheck {
 public:
  explicit WholeRowCheck(const CopyDef& def) : def_(def) {}
  // Notes the target rows the keyed writes may keep; call before the copy.
  void Before();
  // Expects the target to hold what a committed copy of the trigger record
  // of the definition's kind writes; call after it.
  void ExpectCopied() const;

 private:
  struct Snapshot {
    std::vector<std::vector<std::optional<std::string>>> rows;  // over the write's columns
    std::vector<bool> replaceable;                              // the write's condition holds
  };
  const CopyDef& def_;
  std::vector<Snapshot> before_;
};

// Rows a copy must leave whole: for every table that def (and the copies
// after it) deletes from, updates or writes by key, one row per key column
// of NeighbourKeys that holds what the keys find in every other key column
// and another value in that one, every other column a value no write gives
// it (the columns a replace-when condition reads as the target row the keys
// find holds them). Call Seed after the target rows and the trigger record
// are in place, ExpectUntouched after the copy.
class NeighbourRows {
 public:
  explicit NeighbourRows(const CopyDef& def);
  // A hand-written handler's: the tables of target it deletes from or writes
  // by key, NeighbourKeys of handler, with what each "@Key" stands for.
  NeighbourRows(Database target, std::string handler, std::vector<std::string> tables,
                std::map<std::string, std::string> keys);
  void Seed();
  void ExpectUntouched() const;

 private:
  struct Seeded {
    std::string table, changed;
    std::vector<std::pair<std::string, std::string>> values;  // column, value
  };
  void SeedTable(const CopyDef* def, const std::string& table);
  void SeedKeys(const CopyDef* def, const std::string& table, const std::vector<CopyColumn>& keys);
  const CopyDef* def_ = nullptr;
  Database target_;
  std::string handler_;
  std::vector<std::string> tables_;
  std::map<std::string, std::string> keys_;
  std::vector<Seeded> seeded_;
};

}  // namespace tarvo::test
