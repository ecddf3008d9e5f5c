/*
 * Sorts the error codes of the engines into the kinds a DbError carries, by a lookup in one
 * constant table, and picks the graver of two kinds. The code's source is part of the lookup, so
 * equal digits from two sources never mix. A failure with several codes is judged by calling
 * KindOf for each and folding the results with GraverKind, starting from kStatement, the lowest
 * rank.
 */
#include "core/db/error_kinds.h"

namespace tarvo::db {

const std::vector<ErrorKindRule>& ErrorKindTable() {
  using K = DbErrorKind;
  using S = ErrorSource;
  // The codes are views of string literals, so they stay valid for the whole run.
  static const std::vector<ErrorKindRule> table = {
      {S::kSqlite, "5", K::kTransient, "SQLITE_BUSY: another connection held the lock past the busy time-out"},
      {S::kSqlite, "6", K::kTransient, "SQLITE_LOCKED: a table of the same database is locked"},
      {S::kSqlite, "9", K::kCancelled, "SQLITE_INTERRUPT: the statement was interrupted"},
      {S::kSqlite, "13", K::kFull, "SQLITE_FULL: the disk is full or the database reached its page limit"},
      {S::kSqlState, "08", K::kLinkLost, "connection exception: the link to the server failed or is gone"},
      {S::kSqlState, "HYT00", K::kCancelled, "time-out expired"},
      {S::kSqlState, "HYT01", K::kTransient, "connection time-out expired"},
      {S::kSqlState, "HY008", K::kCancelled, "operation cancelled"},
      {S::kSqlState, "57014", K::kCancelled, "statement cancelled by its time-out or a cancel (PostgreSQL)"},
      {S::kSqlState, "40001", K::kTransient, "serialization failure: chosen as deadlock victim"},
      {S::kSqlState, "40P01", K::kTransient, "deadlock detected (PostgreSQL)"},
      {S::kSqlState, "55P03", K::kTransient, "lock not available: the lock wait timed out (PostgreSQL)"},
      {S::kSqlState, "57P01", K::kLinkLost, "the server ended the session (PostgreSQL admin shutdown)"},
      {S::kSqlState, "57P02", K::kLinkLost, "the server ended the session (PostgreSQL crash shutdown)"},
      {S::kSqlState, "57P03", K::kLinkLost, "the server takes no sessions now (PostgreSQL)"},
      {S::kSqlState, "53100", K::kFull, "disk full (PostgreSQL)"},
      {S::kSqlServerError, "1205", K::kTransient, "deadlock victim"},
      {S::kSqlServerError, "1222", K::kTransient, "lock request time-out"},
      {S::kSqlServerError, "1105", K::kFull, "no space left in the filegroup for the object"},
      {S::kSqlServerError, "9002", K::kFull, "the transaction log is full"},
  };
  return table;
}

DbErrorKind KindOf(ErrorSource source, std::string_view code) {
  const ErrorKindRule* class_rule = nullptr;
  for (const ErrorKindRule& r : ErrorKindTable()) {
    if (r.source != source) continue;
    if (r.code == code) return r.kind;
    // A class rule is only remembered, because a rule for the whole code may still follow. "08S01"
    // has no rule of its own and falls back to "08", a lost link; "42000" matches neither way and
    // is a statement error.
    if (source == ErrorSource::kSqlState && r.code.size() == 2 && code.substr(0, 2) == r.code) class_rule = &r;
  }
  return class_rule ? class_rule->kind : DbErrorKind::kStatement;
}

DbErrorKind GraverKind(DbErrorKind a, DbErrorKind b) {
  // The numbers serve only to compare: a deadlock "40001" (2) together with a lost link "08S01"
  // (4) gives the lost link.
  auto rank = [](DbErrorKind k) {
    switch (k) {
      case DbErrorKind::kLinkLost:
        return 4;
      case DbErrorKind::kFull:
        return 3;
      case DbErrorKind::kTransient:
        return 2;
      case DbErrorKind::kCancelled:
        return 1;
      case DbErrorKind::kStatement:
        break;
    }
    return 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

}  // namespace tarvo::db
