// Database rows and the trigger record as text, for set-ups and comparisons.
#pragma once

#include <cstdint>
#include <string>

#include "core/db/connection.h"

namespace tarvo::test {

// The rows of a query: fields joined by "|", every row followed by row_end
// except the last one unless last_row_end, NULL fields as null_text.
std::string RowsText(db::Connection& connection, const std::string& sql, const std::string& row_end, bool last_row_end,
                     const std::string& null_text);

// On the ODBC test server the rows are read through ServerRowsQuery: a union
// (whose columns may mix numbers and texts, as the embedded engine takes it)
// with every select item read as text.
std::string ServerRowsQuery(const std::string& sql);

// Number of rows of table (where: an SQL condition, or empty for all rows).
int64_t CountRows(db::Connection& connection, const std::string& table, const std::string& where = "");

// Adds the 31 day columns OnHand01..OnHand31 of a balance row to a select
// list, and value for each to an expected row of "|"-joined fields.
void AddDayColumns(std::string& columns, std::string& expected, const std::string& value);

// Fills RemoteTrigger afresh with type txtp, CO "A", Branch "01" and the
// fields of keys, "Field=value;..." (CO, Branch, StockCode, LinkCode,
// Description1, Account, DocNo, Text1); an unknown field fails the test.
void SetRemoteTrigger(const std::string& txtp, const std::string& keys);

}  // namespace tarvo::test
