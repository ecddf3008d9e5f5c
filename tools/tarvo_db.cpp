// tarvo-db: creates and inspects embedded (SQLite) databases.
//
//   tarvo-db create FILE common|company   create FILE with the schema of that kind (or
//                                          complete it; a unique index its rows break
//                                          is named, not made, and the exit code is 1)
//   tarvo-db exec FILE SQL                 run SQL (one or more statements) in one transaction
//   tarvo-db query FILE SQL                print the rows of one query
//   tarvo-db server-schema common|company  print that schema for a PostgreSQL
//                                          database (the ODBC engine's tests)
//
// The tool registers the server's collation and functions, so it can read
// files that the plain sqlite3 shell cannot compare on.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/sqlite/sqlite_connection.h"
#include "core/schema.h"

namespace {

int Usage() {
  std::cerr << "usage: tarvo-db create FILE common|company\n"
               "       tarvo-db exec FILE SQL\n"
               "       tarvo-db query FILE SQL\n"
               "       tarvo-db server-schema common|company\n";
  return 2;
}

std::unique_ptr<tarvo::db::Connection> OpenFile(const std::string& file) {
  namespace fs = std::filesystem;
  fs::path p = fs::absolute(file);
  auto conn = tarvo::db::CreateConnection("SQLite");
  tarvo::db::ConnectSpec spec;
  spec.connector = "SQLite";
  spec.host = p.parent_path().string();
  spec.database = p.filename().string();
  conn->Open(spec);
  return conn;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "server-schema") {
    try {
      std::cout << tarvo::db::PostgresDialect().Render(tarvo::ServerSchemaSql(argv[2]));
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "tarvo-db: " << e.what() << "\n";
      return 1;
    }
  }
  if (argc < 4) return Usage();
  std::string cmd = argv[1], file = argv[2], arg = argv[3];
  try {
    if (cmd == "create") {
      const std::vector<std::string> unmade = tarvo::CreateEmbeddedDatabase(file, arg);
      for (const std::string& index : unmade)
        std::cerr << "tarvo-db: " << file << ": rows share the key of a unique index, which is not made"
                  << " (remove the doubles and run create again): " << index << "\n";
      return unmade.empty() ? 0 : 1;
    }
    auto conn = OpenFile(file);
    if (cmd == "exec") {
      tarvo::db::Transaction t(*conn);
      conn->ExecuteBatch(arg);
      t.Commit();
      return 0;
    }
    if (cmd == "query") {
      tarvo::db::ResultSet rs = conn->Query(arg);
      std::vector<size_t> width(rs.ColumnCount());
      for (size_t c = 0; c < rs.ColumnCount(); ++c) width[c] = rs.Columns()[c].size();
      for (size_t r = 0; r < rs.RowCount(); ++r)
        for (size_t c = 0; c < rs.ColumnCount(); ++c) width[c] = std::max(width[c], rs.Get(r, c).AsString().size());
      auto print_row = [&](auto cell) {
        for (size_t c = 0; c < rs.ColumnCount(); ++c) {
          std::string v = cell(c);
          std::cout << (c ? " | " : "") << v << std::string(width[c] - v.size(), ' ');
        }
        std::cout << "\n";
      };
      print_row([&](size_t c) { return rs.Columns()[c]; });
      print_row([&](size_t c) { return std::string(width[c], '-'); });
      for (size_t r = 0; r < rs.RowCount(); ++r) print_row([&](size_t c) { return rs.Get(r, c).AsString(); });
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "tarvo-db: " << e.what() << "\n";
    return 1;
  }
  return Usage();
}
