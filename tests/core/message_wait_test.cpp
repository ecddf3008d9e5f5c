// How long a modal message may wait for the operator: a minute by default,
// no limit only when asked for, and no wait at all where nobody can answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/frontend.h"
#include "tests/support/test_support.h"

namespace tarvo {
namespace {

// Saves the environment variables named in kNames before each test and puts them back afterwards,
// so a test may set or unset them freely without changing what later tests in the same process
// see.
class MessageWaitTest : public test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // An unset variable is kept as nullopt, apart from one set to an empty text, so that
      // TearDown unsets it again instead of leaving it empty.
      saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    // saved_ was filled in the order of kNames, so index i pairs a name with its own value.
    for (size_t i = 0; i < std::size(kNames); ++i) Set(kNames[i], saved_[i]);
    CoreTest::TearDown();
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  static constexpr const char* kNames[] = {"TARVO_MESSAGE_TIMEOUT", "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(MessageWaitTest, DefaultIsFiniteAndNobodyIsNeverWaitedFor) {
  using S = std::optional<std::string>;
  // In wait, nullopt means no limit and 0 means no wait. The offscreen rows give a timeout of "0",
  // which alone would mean no limit, and still expect 0: having nobody to answer outranks the
  // setting.
  const struct {
    const char* name;
    S timeout, qpa, display;
    const char* platform;
    std::optional<int> wait;
  } cases[] = {
      {"default on a display", std::nullopt, std::nullopt, ":0", "xcb", 60},
      {"seconds given", "5", std::nullopt, ":0", "xcb", 5},
      {"zero waits for the operator", "0", std::nullopt, ":0", "xcb", std::nullopt},
      {"not a number", "soon", std::nullopt, ":0", "xcb", 60},
      {"negative", "-3", std::nullopt, ":0", "xcb", 60},
      {"a day or more", "86400", std::nullopt, ":0", "xcb", 60},
      {"offscreen platform", "0", std::nullopt, ":0", "offscreen", 0},
      {"offscreen from the environment", "0", "offscreen", ":0", "", 0},
      {"minimal platform", std::nullopt, std::nullopt, ":0", "minimal", 0},
      {"no display", "0", std::nullopt, std::nullopt, "xcb", 0},
      {"no display, platform not named", std::nullopt, std::nullopt, std::nullopt, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Set("TARVO_MESSAGE_TIMEOUT", c.timeout);
    Set("QT_QPA_PLATFORM", c.qpa);
    Set("DISPLAY", c.display);
    // Cleared for every case, or a Wayland session on the test machine would count as a display
    // and break the "no display" rows.
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(MessageWaitSeconds(c.platform), c.wait);
  }
  // A Wayland session counts as a display.
  unsetenv("DISPLAY");
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  unsetenv("TARVO_MESSAGE_TIMEOUT");
  EXPECT_EQ(MessageWaitSeconds("wayland"), 60);
}

}  // namespace
}  // namespace tarvo
