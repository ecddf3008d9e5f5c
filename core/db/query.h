// A named, long-lived query of a data module.
//
// Holds SQL text, optional named parameters and, once opened, the whole
// fetched result with a row cursor. Open() replaces the result; Close() drops
// it. ExecSQL() runs the text as a batch and keeps no result. A lost link is
// handled by the connection (its local failover, connection.h).
#pragma once

#include <string>

#include "core/db/connection.h"

namespace tarvo::db {

class TQuery {
 public:
  TQuery() = default;
  explicit TQuery(std::string name) : name_(std::move(name)) {}

  void SetConnection(Connection* connection) { connection_ = connection; }
  Connection* GetConnection() const { return connection_; }
  const std::string& Name() const { return name_; }

  // SQL text; Add appends one line (lines are joined by line breaks).
  void SetSQL(const std::string& sql) { sql_ = sql; }
  void ClearSQL() { sql_.clear(); }
  void Add(const std::string& line) { sql_ += (sql_.empty() ? "" : "\r\n") + line; }
  const std::string& SQL() const { return sql_; }
  void SetParam(const std::string& name, const std::optional<std::string>& value);
  void ClearParams() { params_.clear(); }

  void Open();  // raises DbError; the query is closed on failure
  void ExecSQL();
  void Close();
  bool Active() const { return active_; }

  bool Eof() const { return !active_ || pos_ >= result_.RowCount(); }
  bool IsEmpty() const { return !active_ || result_.Empty(); }
  void First() { pos_ = 0; }
  void Next() { ++pos_; }
  size_t RecordCount() const { return active_ ? result_.RowCount() : 0; }
  size_t RecNo() const { return pos_; }
  Field FieldByName(const std::string& name) const;
  const ResultSet& Result() const { return result_; }

 private:
  Connection& Conn() const;
  std::string name_;
  Connection* connection_ = nullptr;
  std::string sql_;
  Params params_;
  ResultSet result_;
  size_t pos_ = 0;
  bool active_ = false;
};

}  // namespace tarvo::db
