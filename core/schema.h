// Creates embedded databases from the SQL files under schema/.
#pragma once

#include <string>
#include <vector>

namespace tarvo {

// Folder of the schema files: $TARVO_SCHEMA_DIR, else the one of the source tree.
std::string SchemaDir();
// "common" -> common.sql; "company" -> company/*.sql in name order.
std::string SchemaSql(const std::string& kind);
// Creates (or completes) the SQLite file path with the schema of kind. A
// unique index that the rows of an existing file break is not made (the
// rest is): each such index's statement and reason is given back.
std::vector<std::string> CreateEmbeddedDatabase(const std::string& path, const std::string& kind);

// The schema of kind for a new PostgreSQL database (the ODBC engine's test
// server): server/postgresql.sql, then the tables of SchemaSql(kind) with
// the key text columns as blank-padded text of the case-insensitive
// collation, INTEGER as bigint, the row keys as identity columns; a unique
// index that the rows of the database break is not made, with a warning
// that says why.
std::string ServerSchemaSql(const std::string& kind);

}  // namespace tarvo
