#include "bees/dates.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/strings.h"

namespace tarvo::bees {

namespace {

bool ParseTime(std::string_view text, int& hour, int& minute, int& second) {
  const std::string t = Trim(text);
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t digits = 0;
  for (char c : t) {
    if (c == ':') {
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
  return moment != static_cast<std::time_t>(-1);
}

std::string Format(const std::tm& tm) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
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

CalendarDate AddCalendarDays(const CalendarDate& date, int days) {
  using namespace std::chrono;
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
