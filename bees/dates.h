// Date-times sent to the platform, built from the stored "yyyy/mm/dd" (or
// "yyyy-mm-dd") and "hh:mm:ss" texts, which are the machine's local time.
//
// ToISODateTimeUTC: the local date and time converted to UTC and written
// "yyyy-mm-ddThh:mm:ssZ".
// ToISODateTimeLocal: the local date and time written "yyyy-mm-ddThh:mm:ss"
// followed by the machine's offset from UTC at that moment ("+02:00",
// "-03:30", "+00:00").
// ToISODateTimeAsUTC: a date and time stored in UTC already (those the
// platform sent) written "yyyy-mm-ddThh:mm:ssZ" without a conversion.
// ToISODate: the date alone as "yyyy-mm-dd".
//
// Each gives false, and leaves text empty, when the date is no valid
// calendar date or the time is not h:m[:s] with hours 0-23, minutes and
// seconds 0-59 (surrounding blanks allowed). A local time that a clock change
// skips moves on by the length of the skip (02:30 on a day the clock jumps
// from 02:00 to 03:00 is 03:30); one it repeats is taken in standard time.
//
// SplitISODateTime: a date-time the platform sent, ISO 8601
// "yyyy-mm-ddThh:mm:ss" (the T in either case; a fraction after "." or ","
// and a zone optional: Z, +hh:mm, -hh:mm, +hhmm, +hh; none is UTC; blanks
// around it allowed), converted to UTC and written "yyyy/mm/dd" and
// "hh:mm:ss" (a fraction is dropped, never rounded up). False, date and time
// untouched, for any other text, a date that is no calendar date or a time
// or zone out of range.
//
// AddCalendarDays, WeekdayNumber: calendar arithmetic on valid dates
// (Monday 1 .. Sunday 7).
#pragma once

#include <string>
#include <string_view>

namespace tarvo::bees {

bool ToISODateTimeUTC(std::string_view date, std::string_view time, std::string& text);
bool ToISODateTimeLocal(std::string_view date, std::string_view time, std::string& text);
bool ToISODateTimeAsUTC(std::string_view date, std::string_view time, std::string& text);
bool ToISODate(std::string_view date, std::string& text);
bool SplitISODateTime(std::string_view iso, std::string& date, std::string& time);

struct CalendarDate {
  int year = 0, month = 0, day = 0;
};
CalendarDate AddCalendarDays(const CalendarDate& date, int days);
int WeekdayNumber(const CalendarDate& date);

}  // namespace tarvo::bees
