// The embedded engine: a SQLite database file.
//
// The file is <host>/<database>, or <program folder>/<database> when host is
// empty; ".db" is added to a name without extension. The file must exist
// (schema/ creates it). Every connection gets WAL mode, a busy timeout
// (ConnectSpec::busy_timeout_ms; a lock still held after it is a transient
// error), the
// collation SQLSRV (ignores letter case and trailing blanks, as SQL Server's
// default collation does), the functions CONCAT, ISNULL, LEN, GETDATE and the
// procedures registered with RegisterEmbeddedProcedure. Units of work begin
// IMMEDIATE so a second writer waits instead of failing half-way. The
// library runs without memory statistics.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/db/connection.h"

namespace tarvo::db {

std::unique_ptr<Connection> CreateSqliteConnection();

// Path of the file a spec opens on the embedded engine.
std::string SqliteFilePath(const ConnectSpec& spec);

// Creates (or opens) the file and runs the schema script on it, statement
// by statement; raises DbError. The tables of an existing file first get the
// columns the schema has and they lack (with their type, collation and
// default). A unique index that rows of an existing file already break is
// not made and the script goes on: its statement and the engine's reason are
// given back, one text each.
std::vector<std::string> CreateSqliteDatabase(const std::string& path, const std::string& schema_sql);

// Test seam: the dialect that embedded connections opened from now on
// compose with and hand every statement to (Render, RenderBound with its
// bound values) before the engine runs it, in place of the engine's own;
// nullptr: its own. The statements of a procedure's stand-in run with the
// engine's own dialect.
void SetEmbeddedDialect(const Dialect* dialect);
// Test seam: told the table of each insert, update or delete the engine
// prepares for a connection on a dialect of that seam (not those of a
// table's trigger or a procedure's stand-in); nullptr: none.
using WriteWatch = void (*)(const char* table);
void SetEmbeddedWriteWatch(WriteWatch watch);

}  // namespace tarvo::db
