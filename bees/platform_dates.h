// Date-times sent to the platform, made from the local date and time texts
// the store keeps ("yyyy/mm/dd" or "yyyy-mm-dd", and "hh:mm:ss" or "hh:mm").
//
// IsoDateTimeUTC: the local moment converted to UTC, "yyyy-mm-ddThh:mm:ssZ".
// IsoDateTimeLocal: the local moment with this machine's offset from UTC at
//   that moment (summer time included), "yyyy-mm-ddThh:mm:ss+hh:mm" (or
//   "-hh:mm").
// IsoDate: the date alone, "yyyy-mm-dd".
// Each gives false, out untouched, for text that does not read: no real
// calendar date, hours outside 0-23, minutes or seconds outside 0-59 (blanks
// around the texts are allowed). The time zone is the process's (TZ, else the
// system's). A local time the clocks skip is read as the moment after the
// skip, as mktime does.
//
// AddCalendarDays, WeekdayNumber: calendar arithmetic on valid dates
// (Monday 1 .. Sunday 7).
#pragma once

#include <string>
#include <string_view>

namespace tarvo::bees {

bool IsoDateTimeUTC(std::string_view date, std::string_view time, std::string& out);
bool IsoDateTimeLocal(std::string_view date, std::string_view time, std::string& out);
bool IsoDate(std::string_view date, std::string& out);

struct CalendarDate {
  int year = 0, month = 0, day = 0;
};
CalendarDate AddCalendarDays(const CalendarDate& date, int days);
int WeekdayNumber(const CalendarDate& date);

}  // namespace tarvo::bees
