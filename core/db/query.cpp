/*
 * Runs the held SQL text through the attached connection and serves the fetched rows from memory
 * by position.
 */
#include "core/db/query.h"

namespace tarvo::db {

Connection& TQuery::Conn() const {
  if (!connection_) RaiseLinkLost("Connection is not open");
  return *connection_;
}

void TQuery::SetParam(const std::string& name, const std::optional<std::string>& value) {
  for (Param& p : params_)
    if (p.name == name) {
      p.value = value;
      return;
    }
  params_.push_back({name, value});
}

void TQuery::Open() {
  Close();
  // If this raises, active_ is still false, so the query stays closed and empty.
  result_ = Conn().Query(sql_, params_);
  pos_ = 0;
  active_ = true;
}

void TQuery::ExecSQL() {
  Close();
  // params_ is not passed on here; only Open sends it.
  Conn().ExecuteBatch(sql_);
}

void TQuery::Close() {
  active_ = false;
  result_ = ResultSet();
  pos_ = 0;
}

Field TQuery::FieldByName(const std::string& name) const {
  // Eof also holds for a closed query, so pos_ is a valid row below.
  if (Eof()) throw DbError(name_ + ": no current record");
  return result_.Get(pos_, name);
}

}  // namespace tarvo::db
