// Date-times sent to the platform under fixed time zones: local time to UTC,
// the real offset (summer time included), and text that does not read.
#include "bees/platform_dates.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/bees/catalogue_fixture.h"

namespace tarvo::bees {
namespace {

// One row of the table. When utc is null the conversion must fail, so local is null too. The POSIX
// sign runs against the usual notation: "SAST-2" is two hours ahead of UTC.
struct DateCase {
  const char* name;
  const char* tz;  // POSIX form
  const char* date;
  const char* time;
  const char* utc;  // nullptr: does not read
  const char* local;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class PlatformDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(PlatformDateTest, ConvertsTheLocalMoment) {
  const DateCase& c = GetParam();
  test::FixedTimeZone tz(c.tz);
  // Both outputs start with a marker so that a failed conversion can be seen to leave its output
  // argument as it was.
  std::string utc = "untouched", local = "untouched";
  // The utc column alone decides the expected result of both calls, so the two functions must
  // accept and refuse the same input.
  EXPECT_EQ(IsoDateTimeUTC(c.date, c.time, utc), c.utc != nullptr);
  EXPECT_EQ(IsoDateTimeLocal(c.date, c.time, local), c.utc != nullptr);
  EXPECT_EQ(utc, c.utc ? c.utc : "untouched");
  EXPECT_EQ(local, c.local ? c.local : "untouched");
}

// Summer time runs from the last Sunday in March to the last Sunday in October, where the change
// back comes at 03:00 local time.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kSaoPaulo = "<-03>3";

// In BehindUtc, 23:30 at three hours behind UTC becomes 02:30 on the next day, while the local
// text keeps its own date and ends in -03:00.
const DateCase kDates[] = {
    {"TwoHoursAhead", "SAST-2", "2026/01/05", "07:05:09", "2026-01-05T05:05:09Z", "2026-01-05T07:05:09+02:00"},
    {"DashedDateAndNoSeconds", "SAST-2", "2026-01-05", "07:05", "2026-01-05T05:05:00Z", "2026-01-05T07:05:00+02:00"},
    {"BackOverNewYear", "SAST-2", "2026/01/01", "01:00:00", "2025-12-31T23:00:00Z", "2026-01-01T01:00:00+02:00"},
    {"WinterTime", kBerlin, "2026/01/15", "12:00:00", "2026-01-15T11:00:00Z", "2026-01-15T12:00:00+01:00"},
    {"SummerTime", kBerlin, "2026/07/15", "12:00:00", "2026-07-15T10:00:00Z", "2026-07-15T12:00:00+02:00"},
    {"BehindUtc", kSaoPaulo, "2026/03/01", "23:30:00", "2026-03-02T02:30:00Z", "2026-03-01T23:30:00-03:00"},
    {"Utc", "UTC0", "2024/02/29", "00:00:00", "2024-02-29T00:00:00Z", "2024-02-29T00:00:00+00:00"},
    {"NoSuchDay", "SAST-2", "2026/02/30", "10:00:00", nullptr, nullptr},
    {"NoSuchMonth", "SAST-2", "2026/13/01", "10:00:00", nullptr, nullptr},
    {"NoSuchHour", "SAST-2", "2026/01/05", "24:00:00", nullptr, nullptr},
    {"NoSuchMinute", "SAST-2", "2026/01/05", "10:60:00", nullptr, nullptr},
    {"EmptyDate", "SAST-2", "", "10:00:00", nullptr, nullptr},
    {"EmptyTime", "SAST-2", "2026/01/05", "", nullptr, nullptr},
    {"Words", "SAST-2", "tomorrow", "noon", nullptr, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Dates, PlatformDateTest, ::testing::ValuesIn(kDates),
                         [](const ::testing::TestParamInfo<DateCase>& i) { return std::string(i.param.name); });

TEST(PlatformDate, DateOnlyAndCalendar) {
  std::string out = "untouched";
  EXPECT_TRUE(IsoDate("2026/03/09", out));
  EXPECT_EQ(out, "2026-03-09");
  // Month and day need two digits each. The refusal leaves the earlier result in out.
  EXPECT_FALSE(IsoDate("2026/3/9", out));
  EXPECT_EQ(out, "2026-03-09");
  // 2024 is a leap year, so two days after 28 February is 1 March: 3 * 100 + 1 = 301.
  CalendarDate d = AddCalendarDays({2024, 2, 28}, 2);
  EXPECT_EQ(d.month * 100 + d.day, 301);
  d = AddCalendarDays({2026, 1, 1}, -1);
  EXPECT_EQ(d.year, 2025);
  EXPECT_EQ(WeekdayNumber({2026, 1, 12}), 1);  // a Monday
  // The week runs from Monday as 1 to Sunday as 7, not from Sunday as 0.
  EXPECT_EQ(WeekdayNumber({2026, 1, 18}), 7);
}

}  // namespace
}  // namespace tarvo::bees
