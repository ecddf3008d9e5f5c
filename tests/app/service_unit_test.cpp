// The shipped systemd unit (scripts/tarvo-store-service@.service) as systemd
// runs it: its ExecStart line with the instance a server category of the
// demo rows, the program path the built program's, an environment of the
// unit's Environment= lines only (the drive C: folder the fixture's), its
// runtime folder made; stopped with its KillSignal within its
// TimeoutStopSec. systemd-analyze, where installed, verifies the unit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/db/connection.h"
#include "core/schema.h"
#include "tests/app/program_run.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tarvo::test::ReadWhole;

const char* const kUnitFile = "scripts/tarvo-store-service@.service";
const char* const kInstalledProgram = "/opt/tarvo/TarvoStoreSvr";

// The words of a unit file's value: blanks separate them, double or single
// quotes hold a word with blanks.
std::vector<std::string> UnitWords(const std::string& value) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (char c : value) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// The [Service] settings of the shipped unit, each key's values in order.
std::multimap<std::string, std::string> ServiceSettings() {
  std::multimap<std::string, std::string> settings;
  std::istringstream lines(ReadWhole(std::string(TARVO_SOURCE_DIR) + "/" + kUnitFile));
  std::string section;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    const size_t eq = line.find('=');
    if (section == "[Service]" && eq != std::string::npos) settings.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return settings;
}

std::string Setting(const std::multimap<std::string, std::string>& settings, const std::string& key) {
  auto range = settings.equal_range(key);
  return range.first == range.second ? std::string() : std::prev(range.second)->second;
}

// text with systemd's specifiers %i (instance), %t (runtime root) and %%
// expanded; any other specifier fails the test.
std::string Expanded(const std::string& text, const std::string& instance, const std::string& runtime_root) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char spec = text[++i];
    if (spec == 'i')
      out += instance;
    else if (spec == 't')
      out += runtime_root;
    else if (spec == '%')
      out += '%';
    else
      ADD_FAILURE() << "specifier %" << spec << " in '" << text << "' is not known to this test";
  }
  return out;
}

class ServiceUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = ServiceSettings();
    const std::string d = dir.path();
    const std::map<std::string, std::string> values = {{"@DEMO_DIR@", tarvo::test::SqlText(d)},
                                                       {"@CO@", "01"},
                                                       {"@BRANCH@", "001"},
                                                       {"@TODAY@", "2026/01/02"},
                                                       {"@BEES_URL@", ""},
                                                       {"@DB_CONNECTOR@", "SQLite"},
                                                       {"@DB_HOST@", tarvo::test::SqlText(d)},
                                                       {"@STORE_DB@", "store.db"},
                                                       {"@HQ_DB@", "hq.db"},
                                                       {"@DB_USER@", ""},
                                                       {"@DB_PASSWORD@", ""}};
    // The demo's core rows: a stock item download at head office (STKMS),
    // a balance upload in the store (STKBAL), both answered "9".
    const std::vector<std::string> files = {"company.sql",           "common.sql",          "hq.sql",
                                            "hq-20-masters.sql",     "hq-30-triggers.sql",  "store.sql",
                                            "store-30-triggers.sql", "store-50-uploads.sql"};
    for (const char* kind : {"common", "hq", "store"}) {
      const std::string db = dir.File(std::string(kind) + ".db");
      tarvo::CreateEmbeddedDatabase(db, std::string(kind) == "common" ? "common" : "company");
      for (const fs::path& file : tarvo::test::DemoFiles(kind))
        if (std::find(files.begin(), files.end(), file.filename().string()) != files.end())
          tarvo::test::ExecSql(db, tarvo::test::Substituted(ReadWhole(file.string()), values));
    }
    const fs::path cnf = fs::path(d) / "C/Program Files/Common Files/Microsoft Shared/MSHelp16";
    fs::create_directories(cnf);
    std::ofstream(cnf / "MSHelp16.cnf") << "[Common]\nConnector=SQLite\nHost=" << d << "\nDBName=common.db\n";
  }

  // Starts the unit's ExecStart for instance as systemd would.
  pid_t StartUnit(const std::string& instance) {
    const std::string runtime_root = dir.File("run");
    std::vector<std::string> args = UnitWords(Expanded(Setting(settings_, "ExecStart"), instance, runtime_root));
    EXPECT_FALSE(args.empty());
    if (args.empty()) return -1;
    EXPECT_EQ(args[0], kInstalledProgram);
    args[0] = TARVO_SERVER_PROGRAM;

    // systemd's own PATH, the unit's settings, and the sanitizers' settings
    // of this test run.
    std::vector<std::string> env = {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin"};
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind("UBSAN_OPTIONS=", 0) == 0 || v.rfind("LSAN_OPTIONS=", 0) == 0)
        env.push_back(v);
    }
    auto range = settings_.equal_range("Environment");
    for (auto it = range.first; it != range.second; ++it)
      for (const std::string& word : UnitWords(Expanded(it->second, instance, runtime_root))) {
        const std::string name = word.substr(0, word.find('='));
        env.push_back(name == "TARVO_DRIVE_C" ? "TARVO_DRIVE_C=" + dir.File("C") : word);
      }
    for (const std::string& runtime : UnitWords(Setting(settings_, "RuntimeDirectory"))) {
      const fs::path folder = fs::path(runtime_root) / Expanded(runtime, instance, runtime_root);
      fs::create_directories(folder);
      const std::string mode = Setting(settings_, "RuntimeDirectoryMode");
      chmod(folder.c_str(), static_cast<mode_t>(std::stoul(mode.empty() ? "0755" : mode, nullptr, 8)));
    }
    return tarvo::test::StartProcess(args, env, dir.File("out.txt"));
  }

  // The status of the trigger rows of type txtp in the database named kind.
  std::string StatusOf(const std::string& kind, const std::string& txtp) const {
    auto c = tarvo::db::CreateConnection("SQLite");
    tarvo::db::ConnectSpec spec;
    spec.connector = "SQLite";
    spec.host = dir.path();
    spec.database = kind + ".db";
    c->Open(spec);
    return tarvo::test::QueryRows(*c, "SELECT Status FROM SvrTrig WHERE TxTp = '" + txtp + "'");
  }

  int StopSeconds() const {
    const std::string value = Setting(settings_, "TimeoutStopSec");
    return value.empty() ? 90 : std::stoi(value);
  }

  int KillSignal() const {
    const std::string value = Setting(settings_, "KillSignal");
    EXPECT_TRUE(value.empty() || value == "SIGTERM") << value;
    return SIGTERM;
  }

  tarvo::test::TempDir dir;
  std::multimap<std::string, std::string> settings_;
};

// The unit serves its category: a head-office and a store row answered "9",
// then the stop signal ends it with exit code 0 within the unit's stop time.
TEST_F(ServiceUnitTest, ItsCommandLineServesTheCategoryAndStops) {
  const pid_t pid = StartUnit("RETAIL");
  ASSERT_GT(pid, 0);
  bool answered = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!answered && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    answered = StatusOf("hq", "STKMS") == "9" && StatusOf("store", "STKBAL") == "9";
  }
  const std::string before_stop = ReadWhole(dir.File("out.txt"));
  EXPECT_TRUE(answered) << "STKMS " << StatusOf("hq", "STKMS") << ", STKBAL " << StatusOf("store", "STKBAL") << "\n"
                        << before_stop;
  EXPECT_EQ(before_stop.find("QStandardPaths"), std::string::npos) << before_stop;  // its runtime folder
  kill(pid, KillSignal());
  EXPECT_EQ(tarvo::test::EndOfProcess(pid, StopSeconds() * 1000), 0) << ReadWhole(dir.File("out.txt"));
}

// A category without service rows: the unit's program ends at once with a
// failure and the reason, so systemd restarts it and the journal says why.
TEST_F(ServiceUnitTest, ACategoryWithoutServiceRowsEndsWithAFailure) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = StartUnit("NOSUCH");
  ASSERT_GT(pid, 0);
  const int rc = tarvo::test::EndOfProcess(pid, 15000);
  const std::string out = ReadWhole(dir.File("out.txt"));
  EXPECT_GT(rc, 0) << out;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  EXPECT_NE(out.find("[MAIN000-Read_Services] NO Server Category Settings loaded for : NOSUCH"), std::string::npos)
      << out;
}

TEST(ServiceUnitFile, SystemdAnalyzeVerifiesIt) {
  std::string analyze;
  for (const char* candidate : {"/usr/bin/systemd-analyze", "/bin/systemd-analyze"})
    if (fs::exists(candidate)) analyze = candidate;
  if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed here: the unit file is not verified";
  tarvo::test::TempDir dir;
  std::string unit = ReadWhole(std::string(TARVO_SOURCE_DIR) + "/" + kUnitFile);
  const size_t at = unit.find(std::string("ExecStart=") + kInstalledProgram);
  ASSERT_NE(at, std::string::npos) << unit;
  unit.replace(at + 10, std::string(kInstalledProgram).size(), TARVO_SERVER_PROGRAM);
  std::ofstream(dir.File("tarvo-store-service@.service")) << unit;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  const pid_t pid = tarvo::test::StartProcess({analyze, "verify", dir.File("tarvo-store-service@RETAIL.service")}, env,
                                              dir.File("verify.txt"));
  const int rc = tarvo::test::EndOfProcess(pid, 60000);
  const std::string out = ReadWhole(dir.File("verify.txt"));
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out.find("tarvo-store-service"), std::string::npos) << out;
}

}  // namespace
