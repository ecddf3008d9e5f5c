// The SQL Server text of the statements the embedded engine runs.
//
// With TARVO_SQLSERVER_SHAPES naming a folder, RecordSqlServerShapesWhenAsked
// gives every embedded connection opened afterwards the marked dialect (the
// embedded engine's seam, SetEmbeddedDialect): each construct that differs
// between the engines is written in both forms, the SQL Server form as
// SqlServer() writes it, the embedded one as SqliteDialect() does, between
// markers. The engine is given the embedded text (EmbeddedTextOf); the SQL
// Server text (SqlServerTextOf) is cut into statements, each made a shape
// (StatementShape: every literal a placeholder) and every shape not seen
// before appended to <folder>/shapes-<pid>.sql, one a line. A statement with
// bound values is recorded with its values as literals. Each table the
// engine is given a write of by those connections (SetEmbeddedWriteWatch) is
// appended to <folder>/written-<pid>.txt once, and to
// <folder>/unseen-<pid>.txt once when the statement recorded last does not
// write it (a write the engine runs that the recording did not see).
// scripts/check-sqlserver-text runs the handler tests so and checks each
// shape with a T-SQL grammar.
#pragma once

#include <string>
#include <vector>

#include "core/db/dialect.h"
#include "core/db/statement.h"

namespace tarvo::test {

// Installs the marked dialect when TARVO_SQLSERVER_SHAPES is set (once).
void RecordSqlServerShapesWhenAsked();

// While one lives, embedded connections are opened with the engine's own
// dialect and nothing is recorded, from connections opened before either: a
// test's own set-up (ExecSql, SetOddDefaults) is no statement of the program.
class NotRecorded {
 public:
  NotRecorded();
  ~NotRecorded();
  NotRecorded(const NotRecorded&) = delete;
  NotRecorded& operator=(const NotRecorded&) = delete;
};

// While one lives, embedded connections opened afterwards run their
// statements through the marked dialect, and it keeps the SQL Server text of
// each statement they run, in order.
class SqlServerTexts {
 public:
  SqlServerTexts();
  ~SqlServerTexts();
  SqlServerTexts(const SqlServerTexts&) = delete;
  SqlServerTexts& operator=(const SqlServerTexts&) = delete;
  const std::vector<std::string>& Statements() const { return statements_; }
  // The first statement that begins with head, "" when none does.
  std::string Beginning(const std::string& head) const;

 private:
  std::vector<std::string> statements_;
};

// The dialect that writes both texts between markers.
const db::Dialect& MarkedDialect();
// The texts a marked statement stands for.
std::string SqlServerTextOf(const std::string& marked);
std::string EmbeddedTextOf(const std::string& marked);
// The same for a statement with bound values: each value goes with its
// marker into the text that keeps it.
db::Statement SqlServerStatementOf(const db::Statement& marked);
db::Statement EmbeddedStatementOf(const db::Statement& marked);

// The statements of a batch (cut at ";" outside literals and names), each
// trimmed, empty ones left out.
std::vector<std::string> BatchStatements(const std::string& sql);
// sql with every string literal as 'v', every number as 0, runs of blanks as
// one blank, repeated rows of a VALUES list and items of an IN list as one.
std::string StatementShape(const std::string& sql);

}  // namespace tarvo::test
