// tarvo-db: creates and inspects embedded (SQLite) databases.
//
//   tarvo-db create FILE common|company   create FILE with the schema of that kind (or
//                                          complete it; a unique index its rows break
//                                          is named, not made, and the exit code is 1;
//                                          a database of the other kind is refused,
//                                          unchanged, with exit code 1)
//   tarvo-db exec FILE SQL                 run SQL (one or more statements) in one transaction
//   tarvo-db query FILE SQL                print the rows of one query
//   tarvo-db server-schema common|company  print that schema for a PostgreSQL
//                                          database (the ODBC engine's tests)
//
// Another command, or another number of words, prints the usage (exit code 2).
// The tool registers the server's collation and functions, so it can read
// files that the plain sqlite3 shell cannot compare on.
#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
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

bool IsKind(const std::string& kind) { return kind == "common" || kind == "company"; }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The tables the schema of kind creates (lower case).
std::set<std::string> SchemaTables(const std::string& kind) {
  std::set<std::string> tables;
  const std::string sql = Lower(tarvo::SchemaSql(kind));
  const std::string create = "create table if not exists ";
  for (size_t at = sql.find(create); at != std::string::npos; at = sql.find(create, at + 1)) {
    size_t from = at + create.size(), to = from;
    while (to < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[to])) || sql[to] == '_')) ++to;
    if (to > from) tables.insert(sql.substr(from, to - from));
  }
  return tables;
}

// The tables of an existing database file, read without changing it (a
// read-write connection, so that closing it removes the journal files it
// made); empty when it cannot be read or holds no table.
std::set<std::string> FileTables(const std::string& file) {
  std::set<std::string> tables;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW)
        tables.insert(Lower(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return tables;
}

// The other kind when file holds a table of its schema that kind lacks, else "".
std::string OtherKindOf(const std::string& file, const std::string& kind) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return "";
  std::string other = kind == "common" ? "company" : "common";
  const std::set<std::string> own = SchemaTables(kind), others = SchemaTables(other);
  for (const std::string& table : FileTables(file))
    if (!own.count(table) && others.count(table)) return other;
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  const int words = cmd == "server-schema" ? 3 : (cmd == "create" || cmd == "exec" || cmd == "query") ? 4 : 0;
  if (argc != words || ((cmd == "server-schema" || cmd == "create") && !IsKind(argv[argc - 1]))) return Usage();
  if (cmd == "server-schema") {
    try {
      std::cout << tarvo::db::PostgresDialect().Render(tarvo::ServerSchemaSql(argv[2]));
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "tarvo-db: " << e.what() << "\n";
      return 1;
    }
  }
  const std::string file = argv[2], arg = argv[3];
  try {
    if (cmd == "create") {
      if (const std::string other = OtherKindOf(file, arg); !other.empty()) {
        std::cerr << "tarvo-db: " << file << " is a " << other << " database, not a " << arg
                  << " database: it is left unchanged (name the kind it is, or another file)\n";
        return 1;
      }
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
