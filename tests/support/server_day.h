// The server's date over a run, for tests that compare the date stamps the
// program writes: the date is read when the ServerDay is made and again at
// each check, so a run that crosses midnight accepts a stamp of either day
// and one that does not still compares exactly.
#pragma once

#include <functional>
#include <string>

namespace tarvo::test {

class ServerDay {
 public:
  ServerDay();  // reads the server's date (GetServerDate(0))
  // The date read first.
  const std::string& First() const { return first_; }
  // text (a stamp, a row, a statement) with the server's date now, as
  // yyyy/mm/dd or yyyy-mm-dd, written as the first: unchanged unless the run
  // crossed midnight; compared with what is built on First(), e.g.
  // EXPECT_EQ(day.Same(stamp), day.First()).
  std::string Same(std::string text) const;
  // An SQL condition that holds when column is the server's date of the run.
  std::string Sql(const std::string& column) const;

 private:
  std::string Next() const;  // the server's date now when not the first, else ""
  std::string first_;
};

// Runs body, and once more when the server's date changed while it ran (the
// expectations of a run that crossed midnight are dropped): for a case table
// whose outcomes turn on the day. body first clears what a run of it leaves.
void OnOneServerDay(const std::function<void()>& body);

}  // namespace tarvo::test
