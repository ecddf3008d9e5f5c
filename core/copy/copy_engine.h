// The copy engine: one routine that runs every table copy described by a
// CopyDef (core/copy/copy_def.h), head office to store (the master downloads)
// or store to head office (the uploads). A subsystem keeps its definitions as
// data and registers each with RegisterCopy: the handler it registers runs
// the copy for the trigger record of its row. Registration checks the
// definition first (CheckCopyDef, core/copy/copy_check.cpp).
//
// A run answers the trigger record it is given, in phases; each reads its
// own group of the definition and what the phases before it left:
//   1. keys (def.keys): empties both SQL batches, ReturnMsg (clear_return)
//      and the own text, logs start_notes and checks the key that must be a
//      whole number (a bad key fails the row before anything is read or
//      written; with skip_zero_key a blank or 0 key answers true at once,
//      without a status); then works out the computed keys from the row;
//   2. sources (def.sources): reads every source from the source database,
//      in order; a read error, or fewer rows than a source needs, fails the
//      copy with the definition's texts and leaves the target untouched (with
//      accept_empty an empty first source is a success). A type equal to
//      delete_only reads nothing and, like an empty first source with
//      delete_on_empty (answered false), runs the deletes only, as one unit
//      of work;
//   3. target check (def.target_check): a read of the target whose rows
//      decide the deletes marked only_when_target and give {Target};
//   4. close or skip (def.close, def.skip): a type equal to close.type closes
//      the target's copy instead of replacing it, when the target check found
//      one; a when_found read of the target that finds the document (or the
//      handler's found_check) ends the copy as a success without writing;
//   5. compose (def.writes): also_write adds statements of the handler's own;
//      then the deletes, the statements that run before the writes (the
//      audit row among them), and the writes (values converted as CopyColumn
//      says, every value through QuotedStr except flags, which are -1 / 0),
//      each write as its CopyWrite says;
//   6. execute: runs all of it as ONE unit of work on the target database
//      (RunUnitOfWork), in parts (delete part, pre-write part, write parts of
//      first_chunk / next_chunk statements, or progress.every with a progress
//      line after each full part; a write with progress or notes of its own
//      runs in parts of its own; the handler's own statements last), so a
//      failed copy leaves the target as it was;
//   7. finish (def.notes, def.finish): after the commit runs the follow-up
//      (after_commit, a recalculation) and the offline-till request when
//      branch parameter 134 is "Y"; then the next step, or a store upload (or
//      a definition that marks its row) sets Status "9".
// Every hook (computed keys, found_check, also_write, after_commit) is given
// the run's trigger record; the next step runs for the same record.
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

#include <string>

#include "core/copy/copy_def.h"

namespace tarvo {

// Raises std::invalid_argument when the definition cannot run as written.
void CheckCopyDef(const CopyDef& def);
// Checks the definition (and its next steps) and registers a copy of it
// under its handler name with its contract.
void RegisterCopy(const CopyDef& def);

// Runs one copy for the trigger record of its row.
bool RunCopy(const CopyDef& def, TTriggerRecord& row);

// The statement of read for the trigger record row, its keys bound as a run
// binds them (for comparing a copy with its source).
std::string CopyReadSQL(const CopyDef& def, const CopyRead& read, const db::Dialect& dialect,
                        const TTriggerRecord& row);

}  // namespace tarvo
