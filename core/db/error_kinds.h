// Which database failures are outages: the one table that maps the engines'
// error codes to the kind a DbError carries.
//
// The embedded engine reports a failure by its primary result code, the ODBC
// engine by the SQLSTATE of each diagnostic record and, on SQL Server, by the
// server's error number. A SQLSTATE rule of two characters covers its whole
// class. A code that no rule names is a statement error: the statement or its
// data is at fault. Everything else is nobody's fault and worth another try
// later: a lost link, a lock wait or deadlock (transient), a full disk or
// transaction log (full), or a statement cancelled by its time-out or a
// cancel (cancelled; a lock wait that ends so on PostgreSQL is one too, as
// the codes cannot tell it from a slow statement).
#pragma once

#include <string_view>
#include <vector>

#include "core/db/connection.h"

namespace tarvo::db {

enum class ErrorSource {
  kSqlite,          // primary result code, in decimal ("5")
  kSqlState,        // ODBC SQLSTATE ("08S01"), or its class ("08")
  kSqlServerError,  // SQL Server error number ("1205")
};

struct ErrorKindRule {
  ErrorSource source;
  std::string_view code;
  DbErrorKind kind;
  std::string_view meaning;
};

const std::vector<ErrorKindRule>& ErrorKindTable();

// The kind of one code: the rule of the whole code, else (SQLSTATE) the rule
// of its class, else kStatement.
DbErrorKind KindOf(ErrorSource source, std::string_view code);

// The graver of two kinds: a lost link over a full disk over a transient
// error over a cancelled statement over a statement error.
DbErrorKind GraverKind(DbErrorKind a, DbErrorKind b);

}  // namespace tarvo::db
