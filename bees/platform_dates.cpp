/*
 * Turns the store's local date and time texts into ISO 8601 texts and does small calendar sums.
 * The two date-time functions read both texts into a Moment, let mktime place it in the process's
 * time zone, then break the resulting instant down again as UTC or local time and format it. The
 * date-only and calendar functions use no time zone at all. A text result is assigned only as the
 * last step before true is returned.
 */
#include "bees/platform_dates.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/strings.h"

namespace tarvo::bees {

namespace {

// Holds the fields as the texts give them: full year, month from 1, local time without an offset.
struct Moment {
  int year, month, day, hour, minute, second;
};

// Only outer blanks are trimmed; each part must be one or two digits. "7:05" gives 7, 5, 0, while
// "7:05:" fails on its empty seconds and "1:2:3:4" on the third part "3:4". The outputs are
// already set when the range check fails, so use them only after true.
bool ParseTime(std::string_view text, int& hour, int& minute, int& second) {
  const std::string t = Trim(text);
  const size_t c1 = t.find(':');
  if (c1 == std::string::npos) return false;
  const size_t c2 = t.find(':', c1 + 1);
  const std::string hs = t.substr(0, c1);
  const std::string ms = t.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1);
  const std::string ss = c2 == std::string::npos ? "0" : t.substr(c2 + 1);
  for (const std::string* part : {&hs, &ms, &ss}) {
    if (part->empty() || part->size() > 2) return false;
    for (char c : *part)
      if (c < '0' || c > '9') return false;
  }
  hour = static_cast<int>(StrToInt(hs));
  minute = static_cast<int>(StrToInt(ms));
  second = static_cast<int>(StrToInt(ss));
  return hour <= 23 && minute <= 59 && second <= 59;
}

// On false m may be partly filled; the callers return at once and never use it.
bool Parse(std::string_view date, std::string_view time, Moment& m) {
  return ParseDate(date, m.year, m.month, m.day) && ParseTime(time, m.hour, m.minute, m.second);
}

// The local moment as calendar time, and its broken-down local form after
// mktime's normalisation.
std::time_t LocalToTime(const Moment& m, std::tm& local) {
  local = std::tm{};
  local.tm_year = m.year - 1900;
  local.tm_mon = m.month - 1;
  local.tm_mday = m.day;
  local.tm_hour = m.hour;
  local.tm_min = m.minute;
  local.tm_sec = m.second;
  // -1 lets mktime decide whether summer time applies at that date; a fixed 0 or 1 would shift
  // times in the other season by the clock change.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::string Format(const std::tm& tm, const char* suffix) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%s", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, suffix);
  return text;
}

}  // namespace

bool IsoDateTimeUTC(std::string_view date, std::string_view time, std::string& out) {
  Moment m{};
  if (!Parse(date, time, m)) return false;
  std::tm local{}, utc{};
  const std::time_t t = LocalToTime(m, local);
  // The UTC date can differ from the local one: 00:30 on 1 May at +02:00 becomes 22:30 on 30
  // April.
  if (gmtime_r(&t, &utc) == nullptr) return false;
  out = Format(utc, "Z");
  return true;
}

bool IsoDateTimeLocal(std::string_view date, std::string_view time, std::string& out) {
  Moment m{};
  if (!Parse(date, time, m)) return false;
  std::tm local{};
  const std::time_t t = LocalToTime(m, local);
  if (localtime_r(&t, &local) == nullptr) return false;
  // tm_gmtoff is in seconds, positive east of UTC, and belongs to this very moment, so it follows
  // summer time.
  const long offset = local.tm_gmtoff;
  // The sign is taken off first and written separately, as dividing a negative offset would put
  // minus signs into both parts. Example: -12600 seconds gives 210 minutes, written "-03:30".
  const int minutes = static_cast<int>((offset < 0 ? -offset : offset) / 60 % (24 * 60));
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  out = Format(local, suffix);
  return true;
}

bool IsoDate(std::string_view date, std::string& out) {
  int y, m, d;
  if (!ParseDate(date, y, m, d)) return false;
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  out = text;
  return true;
}

CalendarDate AddCalendarDays(const CalendarDate& date, int days) {
  using namespace std::chrono;
  // Going through sys_days counts in whole days, so month ends and leap years come out right: 28
  // February 2024 plus 2 gives 1 March. Negative days go back.
  const year_month_day ymd{
      sys_days{year{date.year} / month{static_cast<unsigned>(date.month)} / day{static_cast<unsigned>(date.day)}} +
      std::chrono::days{days}};
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

int WeekdayNumber(const CalendarDate& date) {
  using namespace std::chrono;
  const weekday wd{
      sys_days{year{date.year} / month{static_cast<unsigned>(date.month)} / day{static_cast<unsigned>(date.day)}}};
  return static_cast<int>(wd.iso_encoding());
}

}  // namespace tarvo::bees
