/*
 * Keeps a count for each cancelled row in a text file, one line per row: the count, a tab, then
 * the row's key. Counting and forgetting read the whole file, change the entries in memory and
 * write them all back, while a lookup only reads. The order of the lines matters: the row counted
 * last stands last, and the oldest are dropped first.
 */
#include "core/triggers/cancel_counts.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/log.h"
#include "core/strings.h"

namespace tarvo {

namespace {

namespace fs = std::filesystem;

struct Entry {
  int count = 0;
  std::string key;
};

// Escapes what would break the line format: a tab becomes \x09. The backslash is escaped too
// (\x5C), so two different values cannot give the same text.
std::string Field(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '\\') {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Key(const CancelledRow& row) {
  return Field(row.database) + "\t" + IntToStr(row.recid) + "\t" + Field(row.txtp);
}

// A file that cannot be opened gives no entries. Malformed lines are skipped, and so vanish at the
// next write. Only the first tab splits, since the key holds tabs of its own.
std::vector<Entry> Read(const std::string& path) {
  std::vector<Entry> entries;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    const std::string count = line.substr(0, tab);
    if (tab == std::string::npos || !IsWholeNumber(count) || count.size() > 6) continue;
    entries.push_back({static_cast<int>(StrToIntDef(count, 0)), line.substr(tab + 1)});
  }
  return entries;
}

// What the last failed call of the C library left in errno.
std::error_code LastError() {
  return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

// Writes beside the old file and renames over it, so a failed write leaves the old counts in
// place. A failure is logged, not raised.
void Write(const std::string& path, const std::vector<Entry>& entries) {
  const std::string fresh = path + ".new";
  std::error_code ec;
  bool made = false;  // fresh is this call's file
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (!ec) {
    errno = 0;
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    made = out.is_open();
    if (!made) ec = LastError();
    for (const Entry& e : entries) out << e.count << '\t' << e.key << '\n';
    out.close();
    // Buffered output may fail only at the close, hence the check after it; an earlier error keeps
    // precedence.
    if (!out && !ec) ec = LastError();
  }
  if (!ec) fs::rename(fresh, path, ec);
  if (ec) {
    std::error_code ignored;  // the reason logged is the write's
    if (made) fs::remove(fresh, ignored);
    LogNote("The count of cancelled statements could not be written to " + path + " : " + ec.message(), 2, 1);
  }
}

}  // namespace

std::string CancelCountFile() { return SessionContext.ProgramFolder + "SQL/SVRTrig-Cancelled.TXT"; }

// Gives the new count even when it could not be written.
int CountCancel(const CancelledRow& row) {
  const std::string path = CancelCountFile();
  std::vector<Entry> entries = Read(path);
  const std::string key = Key(row);
  Entry mine{0, key};
  std::vector<Entry> kept;
  for (Entry& e : entries)
    if (e.key == key)
      mine.count = e.count;
    else
      kept.push_back(std::move(e));
  ++mine.count;
  kept.push_back(mine);  // last: counted last
  if (kept.size() > kKeptCancelRows) kept.erase(kept.begin(), kept.end() - kKeptCancelRows);
  Write(path, kept);
  return mine.count;
}

int CancelCount(const CancelledRow& row) {
  const std::string key = Key(row);
  for (const Entry& e : Read(CancelCountFile()))
    if (e.key == key) return e.count;
  return 0;
}

// Rewrites the file only when an entry was removed.
void ForgetCancels(const CancelledRow& row) {
  const std::string path = CancelCountFile();
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  std::vector<Entry> entries = Read(path);
  const std::string key = Key(row);
  const size_t before = entries.size();
  std::erase_if(entries, [&key](const Entry& e) { return e.key == key; });
  if (entries.size() != before) Write(path, entries);
}

}  // namespace tarvo
