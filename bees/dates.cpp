/*
 * Converts between stored date and time text and ISO 8601 date-times, and does whole-day calendar
 * arithmetic. Outgoing values are parsed into calendar fields, then either resolved through the
 * process's time zone to a moment or, when already UTC, formatted directly. Incoming values are
 * checked at fixed positions and shifted to UTC without using that zone. On failure the outgoing
 * functions leave their text empty, while SplitISODateTime leaves date and time untouched.
 */
#include "bees/dates.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/strings.h"

namespace tarvo::bees {

namespace {

// Takes hours and minutes with optional seconds, one or two digits each: "9:05" gives 9, 5, 0.
// "09", "9:" and "9:005" are refused.
bool ParseTime(std::string_view text, int& hour, int& minute, int& second) {
  const std::string t = Trim(text);
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t digits = 0;
  for (char c : t) {
    if (c == ':') {
      // count is also the index into parts, so refusing a third colon keeps it within the array.
      if (digits == 0 || ++count > 2) return false;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digits > 2) return false;
      parts[count] = parts[count] * 10 + (c - '0');
    } else {
      return false;
    }
  }
  if (digits == 0 || count < 1) return false;
  hour = parts[0];
  minute = parts[1];
  second = parts[2];
  return hour <= 23 && minute <= 59 && second <= 59;
}

// The date and time as calendar fields; false when unreadable.
bool ReadStamp(std::string_view date, std::string_view time, std::tm& stamp) {
  int y, mo, d, h, mi, s;
  if (!ParseDate(date, y, mo, d) || !ParseTime(time, h, mi, s)) return false;
  // Clearing the structure gives the fields not set below a defined value. The struct counts years
  // from 1900 and months from 0.
  stamp = std::tm{};
  stamp.tm_year = y - 1900;
  stamp.tm_mon = mo - 1;
  stamp.tm_mday = d;
  stamp.tm_hour = h;
  stamp.tm_min = mi;
  stamp.tm_sec = s;
  return true;
}

// The local date and time as the moment it names; false when unreadable.
bool LocalMoment(std::string_view date, std::string_view time, std::time_t& moment) {
  std::tm local{};
  if (!ReadStamp(date, time, local)) return false;
  local.tm_isdst = -1;  // as the zone rules say for that day
  moment = std::mktime(&local);
  // mktime reports failure as -1, so the one real moment with that value, a second before the 1970
  // UTC epoch, is refused too.
  return moment != static_cast<std::time_t>(-1);
}

std::string Format(const std::tm& tm) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Reads the digits text[at, at + count) into value.
bool Digits(const std::string& text, size_t at, size_t count, int& value) {
  // The bounds check comes first, so callers may pass positions past the end. After false, value
  // may hold part of a number.
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// The zone of an ISO 8601 date-time from text[at] on, as minutes east of
// UTC; false when the rest is no zone.
bool ZoneOffset(const std::string& text, size_t at, int& minutes) {
  minutes = 0;
  // A date-time without a zone is read as UTC.
  if (at == text.size()) return true;
  const char sign = text[at];
  if (sign == 'Z' || sign == 'z') return at + 1 == text.size();
  if (sign != '+' && sign != '-') return false;
  int hours = 0, mins = 0;
  if (!Digits(text, at + 1, 2, hours)) return false;
  const size_t rest = at + 3;
  // Three forms are accepted: "+02" gives 120, "+05:30" gives 330 and "-0330" gives -210.
  const bool ok = rest == text.size() ||
                  (text[rest] == ':' && rest + 3 == text.size() && Digits(text, rest + 1, 2, mins)) ||
                  (rest + 2 == text.size() && Digits(text, rest, 2, mins));
  if (!ok || hours > 23 || mins > 59) return false;
  minutes = (hours * 60 + mins) * (sign == '-' ? -1 : 1);
  return true;
}

}  // namespace

bool ToISODateTimeUTC(std::string_view date, std::string_view time, std::string& text) {
  text.clear();
  std::time_t moment;
  std::tm utc{};
  if (!LocalMoment(date, time, moment) || gmtime_r(&moment, &utc) == nullptr) return false;
  text = Format(utc) + "Z";
  return true;
}

bool ToISODateTimeLocal(std::string_view date, std::string_view time, std::string& text) {
  text.clear();
  std::time_t moment;
  std::tm local{};
  if (!LocalMoment(date, time, moment) || localtime_r(&moment, &local) == nullptr) return false;
  // The offset is the one in force on that date, so summer and winter dates can differ. The sign
  // is split off first: -12600 seconds become 210 minutes and then "-03:30".
  const long offset = local.tm_gmtoff;
  const long minutes = std::labs(offset) / 60;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  text = Format(local) + zone;
  return true;
}

bool ToISODateTimeAsUTC(std::string_view date, std::string_view time, std::string& text) {
  text.clear();
  std::tm utc{};
  // No zone is applied: the stored fields go out as they are, marked as UTC.
  if (!ReadStamp(date, time, utc)) return false;
  text = Format(utc) + "Z";
  return true;
}

bool ToISODate(std::string_view date, std::string& text) {
  text.clear();
  int y, m, d;
  if (!ParseDate(date, y, m, d)) return false;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  text = buf;
  return true;
}

bool SplitISODateTime(std::string_view iso, std::string& date, std::string& time) {
  const std::string t = Trim(iso);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Digits checks its own range, and the length test before t[4] covers the single characters read
  // after it.
  if (!Digits(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !Digits(t, 5, 2, month) || t[7] != '-' ||
      !Digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't') || !Digits(t, 11, 2, hour) || t[13] != ':' ||
      !Digits(t, 14, 2, minute) || t[16] != ':' || !Digits(t, 17, 2, second))
    return false;
  size_t at = 19;
  if (at < t.size() && (t[at] == '.' || t[at] == ',')) {
    const size_t start = ++at;
    while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) ++at;
    // A fraction of a second is skipped, not rounded, but the separator needs at least one digit
    // after it.
    if (at == start) return false;
  }
  int offset = 0;
  if (!ZoneOffset(t, at, offset) || hour > 23 || minute > 59 || second > 59) return false;
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
  // Refuses days that do not exist, such as 30 February.
  if (!ymd.ok()) return false;
  // Taking the offset from the minutes may carry over days: 2024-03-01T00:30:00+02:00 has offset
  // 120, so 30 becomes -90 and the result is 2024/02/29 22:30:00.
  const sys_seconds utc = sys_days{ymd} + hours{hour} + minutes{minute - offset} + seconds{second};
  const sys_days utc_day = floor<days>(utc);
  const year_month_day d{utc_day};
  const hh_mm_ss<seconds> clock{utc - utc_day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d/%02u/%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  date = text;
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  time = text;
  return true;
}

CalendarDate AddCalendarDays(const CalendarDate& date, int days) {
  using namespace std::chrono;
  // Goes through a count of days, so month ends and leap years come out right: 2024/02/28 plus 2
  // is 2024/03/01. Negative days go back. The date given must exist, as it is not checked.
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
  // ISO numbering runs from Monday as 1 to Sunday as 7; 2024/03/01, a Friday, gives 5.
  return static_cast<int>(wd.iso_encoding());
}

}  // namespace tarvo::bees
