// How many passes in a row a trigger row's statement was cancelled (its
// time-out or a cancel), kept in a file of the program folder
// (CancelCountFile) so that a restart goes on counting.
//
// A line per row: the count, the database the row is in (its role, host and
// database name), the row's RecID and TxTp, separated by tabs; a tab, line
// break or backslash inside a value is written as "\xNN". The file keeps the
// kKeptCancelRows rows counted last; it is written whole to a new file that
// then takes the old one's place. A file that cannot be read counts as
// empty; one that cannot be written is logged with the system's reason.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

inline constexpr int kCancelsToFail = 3;
inline constexpr size_t kKeptCancelRows = 1000;

struct CancelledRow {
  std::string database;  // "head office host/db" or "store host/db"
  int64_t recid = 0;
  std::string txtp;
};

// ProgramFolder + "SQL/SVRTrig-Cancelled.TXT".
std::string CancelCountFile();

// Adds one to the row's count; the new count.
int CountCancel(const CancelledRow& row);
// The row's count (0 when it has none).
int CancelCount(const CancelledRow& row);
// Drops the row's count (the row was answered).
void ForgetCancels(const CancelledRow& row);

}  // namespace tarvo
