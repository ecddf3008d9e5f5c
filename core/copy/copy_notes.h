// Outcome notes of copy definitions and the texts of the master-copy frame,
// shared by the definitions of the master and the global stock downloads.
//
// L goes to the log, R to the row's ReturnMsg, LR to both, O to the
// definition's own text; the frame texts name the type, the stock code and
// the link code as CopyNote templates.
#pragma once

#include <string>
#include <utility>

#include "core/copy/copy_engine.h"

namespace tarvo::copy_notes {

inline CopyNote L(std::string text, int level = 0, int direction = 0) {
  return {std::move(text), kToLog, level, direction};
}
inline CopyNote LR(std::string text, int level = 0, int direction = 0) {
  return {std::move(text), kToLog | kToReturnMsg, level, direction};
}
inline CopyNote R(std::string text) { return {std::move(text), kToReturnMsg}; }
inline CopyNote O(std::string text) { return {std::move(text), kToOwnText}; }

inline constexpr const char* kNotFound = "[{TxTp}] - Source Data not Found : {StockCode}";
inline constexpr const char* kNotFoundBare = "[{TxTp}] - Source Data not Found";
inline constexpr const char* kNotFoundItem = "[{TxTp}] - Source Data not Found : {StockCode}/{LinkCode}";
inline constexpr const char* kDeleteFailed = "[{TxTp}] - Failed to delete old data";
inline constexpr const char* kAddFailed = "[{TxTp}] - Failed to add data";
inline constexpr const char* kReadError = "SQL Error Reading : {Table}\r{Msg}";

}  // namespace tarvo::copy_notes
