// The engine factory: the one unit that knows the engines, so that the
// connection interface includes none of them.
#include "core/db/connection.h"
#include "core/db/odbc/odbc_connection.h"
#include "core/db/sqlite/sqlite_connection.h"

namespace tarvo::db {

std::unique_ptr<Connection> CreateConnection(const std::string& connector) {
  if (IsEmbeddedConnector(connector)) return CreateSqliteConnection();
  return CreateOdbcConnection();
}

}  // namespace tarvo::db
