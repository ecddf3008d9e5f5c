// The date-times sent to the platform, under fixed time zones: local time
// converted to UTC for "Z", the zone's real offset for the local form, and
// texts that are no date or time refused; the platform's ISO 8601 date-times
// read into UTC whatever their offset or fraction.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "bees/dates.h"
#include "tests/bees/commerce_fixture.h"

namespace tarvo::bees {
namespace {

// Table rows drive the conversions, and each row checks the returned bool together with the output
// strings. A DateCase sets a zone and turns one local date and time into both forms. A SplitCase
// goes the other way and sets no zone, since its text carries any offset itself. On refusal the
// first direction empties its outputs, while the second leaves them alone. Zones are POSIX TZ
// texts with a reversed sign: SAST-2 is two hours ahead of UTC.
constexpr const char* kSouthAfrica = "SAST-2";
// Summer time starts on the last Sunday of March at 02:00, the default hour, and ends on the last
// Sunday of October at 03:00.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kNewfoundland = "NST3:30NDT,M3.2.0,M11.1.0";

struct DateCase {
  const char* name;
  const char* zone;
  const char* date;
  const char* time;
  const char* utc;    // "" when refused
  const char* local;  // "" when refused
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failed case with it
// instead of dumping bytes.
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name << " " << c.date << " " << c.time; }

class DateTimeTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTimeTest, ConvertsOrRefuses) {
  const DateCase& c = GetParam();
  test::ZoneScope zone(c.zone);
  // Both start non-empty, so a refused row, which expects "", proves that the output is cleared.
  std::string utc = "stale", local = "stale";
  EXPECT_EQ(ToISODateTimeUTC(c.date, c.time, utc), *c.utc != '\0');
  EXPECT_EQ(utc, c.utc);
  EXPECT_EQ(ToISODateTimeLocal(c.date, c.time, local), *c.local != '\0');
  EXPECT_EQ(local, c.local);
}

// SkippedHour: 02:30 does not exist on 30 March 2025, so it counts with the winter offset, giving
// 01:30Z, which the local form shows as 03:30+02:00. ShortTime accepts outer blanks, a one-digit
// hour and absent seconds. 29 February passes in 2024 but is refused in 2025, not rolled over to 1
// March.
const DateCase kDateCases[] = {
    {"StartOfDay", kSouthAfrica, "2025/03/01", "00:00:01", "2025-02-28T22:00:01Z", "2025-03-01T00:00:01+02:00"},
    {"EndOfDay", kSouthAfrica, "2025/06/30", "23:59:59", "2025-06-30T21:59:59Z", "2025-06-30T23:59:59+02:00"},
    {"DashedDate", kSouthAfrica, "2025-06-30", "12:00:00", "2025-06-30T10:00:00Z", "2025-06-30T12:00:00+02:00"},
    {"IntoLastYear", kSouthAfrica, "2026/01/01", "00:30:00", "2025-12-31T22:30:00Z", "2026-01-01T00:30:00+02:00"},
    {"ShortTime", kSouthAfrica, " 2025/03/01 ", "9:05", "2025-03-01T07:05:00Z", "2025-03-01T09:05:00+02:00"},
    {"Summer", kCentralEurope, "2025/07/01", "12:00:00", "2025-07-01T10:00:00Z", "2025-07-01T12:00:00+02:00"},
    {"Winter", kCentralEurope, "2025/01/15", "12:00:00", "2025-01-15T11:00:00Z", "2025-01-15T12:00:00+01:00"},
    {"SkippedHour", kCentralEurope, "2025/03/30", "02:30:00", "2025-03-30T01:30:00Z", "2025-03-30T03:30:00+02:00"},
    {"BehindUtc", kNewfoundland, "2025/01/15", "12:00:00", "2025-01-15T15:30:00Z", "2025-01-15T12:00:00-03:30"},
    {"Utc", "UTC0", "2024/02/29", "08:00:00", "2024-02-29T08:00:00Z", "2024-02-29T08:00:00+00:00"},
    {"NoSuchDay", kSouthAfrica, "2025/02/29", "08:00:00", "", ""},
    {"NoSuchMonth", kSouthAfrica, "2025/13/01", "08:00:00", "", ""},
    {"DayFirst", kSouthAfrica, "01/03/2025", "08:00:00", "", ""},
    {"EmptyDate", kSouthAfrica, "", "08:00:00", "", ""},
    {"EmptyTime", kSouthAfrica, "2025/03/01", "", "", ""},
    {"Hour24", kSouthAfrica, "2025/03/01", "24:00:00", "", ""},
    {"Minute60", kSouthAfrica, "2025/03/01", "12:60:00", "", ""},
    {"TimeWithLetters", kSouthAfrica, "2025/03/01", "ab:cd:ef", "", ""},
    {"FourParts", kSouthAfrica, "2025/03/01", "12:00:00:00", "", ""},
    {"Words", kSouthAfrica, "tomorrow", "noon", "", ""},
    {"BehindUtcWholeHours", "<-03>3", "2026/03/01", "23:30:00", "2026-03-02T02:30:00Z", "2026-03-01T23:30:00-03:00"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DateTimeTest, ::testing::ValuesIn(kDateCases),
                         [](const ::testing::TestParamInfo<DateCase>& i) { return std::string(i.param.name); });

TEST(DateTest, DateAloneAsIso) {
  std::string text;
  EXPECT_TRUE(ToISODate("2025/02/14", text));
  EXPECT_EQ(text, "2025-02-14");
  EXPECT_FALSE(ToISODate("14/02/2025", text));
  EXPECT_EQ(text, "");
  // Month and day need two digits here.
  EXPECT_FALSE(ToISODate("2026/3/9", text));
}

TEST(DateTest, CalendarArithmetic) {
  // 2024 is a leap year, so two days after 28 February is 1 March: 3 * 100 + 1 = 301.
  CalendarDate d = AddCalendarDays({2024, 2, 28}, 2);
  EXPECT_EQ(d.month * 100 + d.day, 301);
  d = AddCalendarDays({2026, 1, 1}, -1);
  EXPECT_EQ(d.year, 2025);
  // Weekdays run from 1 for Monday to 7 for Sunday.
  EXPECT_EQ(WeekdayNumber({2026, 1, 12}), 1);  // a Monday
  EXPECT_EQ(WeekdayNumber({2026, 1, 18}), 7);
}

struct SplitCase {
  const char* iso;
  bool ok;
  const char* date;
  const char* time;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << "\"" << c.iso << "\""; }

// The offset is subtracted to reach UTC: 07:30 at -03:30 gives 11:00, and 07:30 at +0530 gives
// 02:00. The shift may carry the date along: 23:00 at -02:00 on 28 February 2024 is 01:00 on the
// 29th. Seconds are required, and a blank cannot replace the T.
const SplitCase kSplitCases[] = {
    {"2026-01-13T07:30:00Z", true, "2026/01/13", "07:30:00"},
    {"2026-01-13T07:30:00", true, "2026/01/13", "07:30:00"},  // no zone: UTC
    {" 2026-01-13t07:30:00z ", true, "2026/01/13", "07:30:00"},
    {"2026-01-13T07:30:00+02:00", true, "2026/01/13", "05:30:00"},
    {"2026-01-13T07:30:00-03:30", true, "2026/01/13", "11:00:00"},
    {"2026-01-13T07:30:00+0530", true, "2026/01/13", "02:00:00"},
    {"2026-01-13T07:30:00+05", true, "2026/01/13", "02:30:00"},
    {"2026-01-13T07:31:05.250+02:00", true, "2026/01/13", "05:31:05"},
    {"2026-01-13T07:31:05,5Z", true, "2026/01/13", "07:31:05"},
    {"2026-01-13T07:31:59.999999999Z", true, "2026/01/13", "07:31:59"},  // a fraction never rounds up
    {"2026-01-01T01:00:00+02:00", true, "2025/12/31", "23:00:00"},
    {"2025-12-31T23:30:00-01:00", true, "2026/01/01", "00:30:00"},
    {"2024-02-28T23:00:00-02:00", true, "2024/02/29", "01:00:00"},
    {"2026-01-13T07:30:00+2", false, "", ""},
    {"2026-01-13T07:30:00.Z", false, "", ""},
    {"2026-01-13T07:30:00+24:00", false, "", ""},
    {"2026-01-13T07:30:00+02:60", false, "", ""},
    {"2026-01-13T07:30:00Zjunk", false, "", ""},
    {"2026-01-13T24:00:00Z", false, "", ""},
    {"2026-02-30T10:00:00Z", false, "", ""},
    {"2026-01-13 07:30:00", false, "", ""},
    {"2026-01-13T07:30Z", false, "", ""},
};

class SplitISODateTimeTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitISODateTimeTest, GivesTheUTCDateAndTime) {
  const SplitCase& c = GetParam();
  // A refused text must not change the caller's strings, so the marker has to survive.
  std::string date = "untouched", time = "untouched";
  EXPECT_EQ(SplitISODateTime(c.iso, date, time), c.ok);
  EXPECT_EQ(date, c.ok ? c.date : "untouched");
  EXPECT_EQ(time, c.ok ? c.time : "untouched");
}

INSTANTIATE_TEST_SUITE_P(Orders, SplitISODateTimeTest, ::testing::ValuesIn(kSplitCases));

}  // namespace
}  // namespace tarvo::bees
