/*
 * Lets date checks hold when a run passes midnight on the server. ServerDay keeps the date of its
 * making, and Same and Sql ask Next whether it has changed since; OnOneServerDay instead holds
 * back the failures of a body until it knows whether the date moved.
 */
#include "tests/support/server_day.h"

#include <algorithm>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "core/data_modules.h"
#include "core/strings.h"

namespace tarvo::test {

ServerDay::ServerDay() : first_(GetServerDate(0)) {}

std::string ServerDay::Next() const {
  std::string now = GetServerDate(0);
  return now == first_ ? std::string() : now;
}

std::string ServerDay::Same(std::string text) const {
  const std::string next = Next();
  if (next.empty()) return text;
  // In the program's form and in the platform's (yyyy-mm-dd).
  for (char mark : {'/', '-'}) {
    std::string from = next, to = first_;
    std::replace(from.begin(), from.end(), '/', mark);
    std::replace(to.begin(), to.end(), '/', mark);
    // With 2026/01/13 first and 2026/01/14 now, 2026-01-14 becomes 2026-01-13. The search resumes
    // behind the replacement.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

std::string ServerDay::Sql(const std::string& column) const {
  const std::string next = Next();
  return column +
         (next.empty() ? " = " + QuotedStr(first_) : " IN (" + QuotedStr(first_) + ", " + QuotedStr(next) + ")");
}

void OnOneServerDay(const std::function<void()>& body) {
  ::testing::TestPartResultArray failures;
  std::string first;
  {
    ::testing::ScopedFakeTestPartResultReporter held(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    first = GetServerDate(0);
    body();
  }
  // The reporter's scope has ended, so failures of this second run are reported directly.
  if (GetServerDate(0) != first) {
    body();  // a run is far shorter than a day
    return;
  }
  // The date stayed the same: each held failure is now reported under its own file and line.
  for (int i = 0; i < failures.size(); ++i) {
    const ::testing::TestPartResult& r = failures.GetTestPartResult(i);
    if (r.type() == ::testing::TestPartResult::kSuccess) continue;
    ::testing::internal::AssertHelper(r.type(), r.file_name() ? r.file_name() : "", r.line_number(), r.message()) =
        ::testing::Message();
  }
}

}  // namespace tarvo::test
