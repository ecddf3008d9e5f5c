/*
 * Checks how the machine's settings file is located, parsed and loaded into the global
 * MachineConfig, and how database connect settings are built. TARVO_DRIVE_C points the search at a
 * temporary folder, so the tests build their own drive layout. A load replaces the whole of
 * MachineConfig: keys missing from the file take defaults, not earlier values. Environment
 * variables and MachineConfig are shared by the process, so the helpers put them back after use.
 */
#include "core/machine_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // value null: unset.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string at once, since the pointer from getenv may no longer be valid after the
    // setenv or unsetenv below.
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    // A variable that was not set before is removed again, not set to an empty string, as the two
    // can mean different things to the code that reads it.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Creates missing folders and replaces an existing file. Binary mode keeps line ends as given, and
// the temporary stream is closed at the end of the statement, so the text is on disk before a load
// reads it.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Gives each test an empty folder that stands for drive C.
class DriveCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be a writable array, because mkdtemp replaces the X characters in place with the name
    // it chose.
    char pattern[] = "/tmp/tarvo-cfg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    drive_ = pattern;
    env_.emplace("TARVO_DRIVE_C", drive_.c_str());
  }
  void TearDown() override {
    // Restores the variable before the folder goes, so it does not point at a removed path. The
    // reset below keeps loaded settings out of later tests.
    env_.reset();
    fs::remove_all(drive_);
    ResetMachineConfig();
  }
  fs::path ConfigFile(const std::string& base) const {
    return drive_ / base / "Common Files" / "Microsoft Shared" / "MSHelp16" / "MSHelp16.cnf";
  }

  fs::path drive_;
  std::optional<ScopedEnv> env_;
};

// The x86 folder is preferred, and the plain one is used only when x86 is absent. An x86 folder
// holding Microsoft Shared but no MSHelp16 is still chosen, so the load reports not found even
// though the plain folder has a file.
TEST_F(DriveCTest, LocationRule) {
  struct Case {
    const char* name;
    bool plain;        // "Program Files" holds a file
    bool x86;          // "Program Files (x86)" holds a file
    bool x86_no_help;  // "Program Files (x86)" has Microsoft Shared but no MSHelp16
    bool found;
    const char* base;  // base folder of the expected path
    const char* host;  // CommonHost read
  };
  const Case cases[] = {
      {"both", true, true, false, true, "Program Files (x86)", "x86"},
      {"only plain", true, false, false, true, "Program Files", "plain"},
      {"only x86", false, true, false, true, "Program Files (x86)", "x86"},
      {"x86 without MSHelp16 wins over plain", true, false, true, false, "Program Files (x86)", ""},
      {"none", false, false, false, false, "Program Files (x86)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the layout of the previous case, whose folders would otherwise take part in the
    // choice.
    fs::remove_all(drive_);
    fs::create_directories(drive_);
    if (c.plain) WriteFile(ConfigFile("Program Files"), "[Common]\nHost=plain\n");
    if (c.x86) WriteFile(ConfigFile("Program Files (x86)"), "[Common]\nHost=x86\n");
    if (c.x86_no_help) fs::create_directories(drive_ / "Program Files (x86)" / "Common Files" / "Microsoft Shared");
    // A load that finds no file must still replace this, which is why those cases expect an empty
    // host.
    MachineConfig.CommonHost = "stale";

    const MachineConfigLoad load = LoadMachineConfig();
    EXPECT_EQ(load.found, c.found);
    EXPECT_EQ(load.loaded, c.found);
    // The path is reported even when nothing is found, and then names the place where the file was
    // expected.
    EXPECT_EQ(load.path, ConfigFile(c.base));
    EXPECT_EQ(MachineConfigPath(), ConfigFile(c.base).string());
    EXPECT_EQ(load.message.empty(), c.found) << load.message;
    EXPECT_EQ(MachineConfig.CommonHost, c.host);
  }
}

TEST_F(DriveCTest, FileNamedLikeFolderIsNotAFolder) {
  // A plain file where the MSHelp16 folder should be.
  WriteFile(drive_ / "Program Files" / "Common Files" / "Microsoft Shared" / "MSHelp16", "x");
  // The file counts as missing, and the load returns normally instead of throwing.
  EXPECT_FALSE(LoadMachineConfig().found);
}

TEST(IniFileTest, ProfileRules) {
  // The text opens with a UTF-8 byte order mark, which must be skipped for the first section to be
  // recognised. It also mixes both kinds of line end in one file.
  const IniFile ini = IniFile::Parse(
      "\xEF\xBB\xBF[common]\r\n"
      "  HOST = srv01 \r\n"
      "; Pswd=commented\r\n"
      "Pswd=\" a b \"\r\n"
      "User='x'\r\n"
      "DBName=\"half\r\n"
      "Connector=a=b ; not a comment\r\n"
      "Host=second wins not\r\n"
      "no equals sign\r\n"
      "[ HelpDevice ]\n"
      "BDActive=Y\n"
      "[Common]\n"
      "SvrCat=in a repeated section\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // A semicolon starts a comment only at the start of a line, so "a=b ; not a comment" is kept
  // whole, and the value begins after the first equals sign. A line without an equals sign defines
  // no key.
  const Case cases[] = {
      {"Common", "Host", "srv01"},  // names ignore case and blanks; first key wins
      {"COMMON", "host", "srv01"},
      {"Common", "Pswd", " a b "},  // one pair of quotes removed, inner blanks kept
      {"Common", "User", "x"},
      {"Common", "DBName", "\"half"},  // unmatched quote kept
      {"Common", "Connector", "a=b ; not a comment"},
      {"Common", "SvrCat", "default"},  // only the first section of a name
      {"Common", "no equals sign", "default"},
      {"HelpDevice", "BDActive ", "Y"},  // lookup name trimmed like the file's
      {"Missing", "Host", "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected);
  }
}

TEST_F(DriveCTest, DefaultsAndSvrCat) {
  const fs::path file = drive_ / "m.cnf";
  struct Case {
    const char* svrcat_line;
    const char* expected;
  };
  // ALL, with or without blanks around it, loads as an empty category, the same as leaving the
  // line out. Other names such as North are kept.
  const Case cases[] = {{"SvrCat=ALL", ""}, {"SvrCat=  ALL  ", ""}, {"SvrCat=North", "North"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svrcat_line);
    WriteFile(file, std::string("[Common]\nHost=h\nPswd=p\n") + c.svrcat_line + "\n[Till]\nCompany=A\nBranch=01\n");
    ASSERT_TRUE(LoadMachineConfigFrom(file).loaded);
    EXPECT_EQ(MachineConfig.CommonSvrCat, c.expected);
  }
  // These values come from the file written by the last case of the loop.
  EXPECT_EQ(MachineConfig.CommonHost, "h");
  EXPECT_EQ(MachineConfig.CommonPswd, "p");
  EXPECT_EQ(MachineConfig.TillCompany, "A");
  EXPECT_EQ(MachineConfig.TillBranch, "01");
  // Sections and keys that are missing read their defaults.
  EXPECT_EQ(MachineConfig.SystemFormat, "A");
  EXPECT_EQ(MachineConfig.CommonOnAzure, "N");
  EXPECT_EQ(MachineConfig.LocalStandAloneTill, "Y");
  EXPECT_EQ(MachineConfig.TillScaleBaudRate, "9600");
  EXPECT_EQ(MachineConfig.TillScaleParity, "None");
  EXPECT_EQ(MachineConfig.TillCardDeviceType, "M");
  EXPECT_EQ(MachineConfig.HelpDeviceDeviceActive, "N");
  EXPECT_EQ(MachineConfig.HelpDeviceRevmaxActive, "N");
  EXPECT_EQ(MachineConfig.HelpDeviceBDActive, "N");

  // The blank before the equals sign belongs to neither name nor value. The lower case "y" is
  // stored as written, so the loader does not fold case.
  WriteFile(file, "[HelpDevice]\nBDActive =Y\nDeviceActive=y\n");
  ASSERT_TRUE(LoadMachineConfigFrom(file).loaded);
  EXPECT_EQ(MachineConfig.HelpDeviceBDActive, "Y");
  EXPECT_EQ(MachineConfig.HelpDeviceDeviceActive, "y");
  EXPECT_EQ(MachineConfig.CommonHost, "");  // earlier load does not linger

  const MachineConfigLoad missing = LoadMachineConfigFrom(drive_ / "absent.cnf");
  EXPECT_FALSE(missing.found);
  EXPECT_FALSE(missing.loaded);
  // Only the file name is looked for, since the rest of the path changes from run to run.
  EXPECT_NE(missing.message.find("absent.cnf"), std::string::npos);
}

TEST(ConnectStringTest, ExactText) {
  // The port stays joined to the server by its comma, and the parts have a fixed order.
  EXPECT_EQ(BuildConnectString("srv,1433", "CMN", "sa", "p;w", "SQL Server", "Y"),
            "Provider Name=SQL Server;Server=srv,1433;Database=CMN;User ID=sa;Password=p;w;"
            "Login Prompt=False;Connect Timeout=0;");
  // Empty arguments still write their keys, and an empty provider becomes SQL Server.
  EXPECT_EQ(BuildConnectString("", "", "", "", "", ""),
            "Provider Name=SQL Server;Server=;Database=;User ID=;Password=;Login Prompt=False;Connect Timeout=0;");
}

TEST(ConnectStringTest, ConnectSpecTimeout) {
  struct Case {
    const char* env;  // null: unset
    int expected;
  };
  // Only a whole positive number is taken. Zero, negatives, trailing letters as in "7s" and a
  // value too large for an integer all give 30 seconds.
  const Case cases[] = {
      {nullptr, 30}, {"12", 12}, {"0", 30}, {"-5", 30}, {"abc", 30}, {"7s", 30}, {"99999999999999999999", 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "unset");
    // Lives for one pass of the loop, so the variable is back to its former state before the next
    // case.
    ScopedEnv env("TARVO_CONNECT_TIMEOUT", c.env);
    const db::ConnectSpec spec = MakeConnectSpec("SQLite", "h", "d", "u", "p");
    EXPECT_EQ(spec.connect_timeout_seconds, c.expected);
    EXPECT_EQ(spec.connector, "SQLite");
    EXPECT_EQ(spec.host, "h");
    EXPECT_EQ(spec.database, "d");
    EXPECT_EQ(spec.user, "u");
    EXPECT_EQ(spec.password, "p");
  }
  // The embedded engine's busy time-out: 0 stands for the connect time-out.
  for (const Case& c : {Case{nullptr, 0}, Case{"250", 250}, Case{"0", 0}, Case{"-1", 0}, Case{"1s", 0}}) {
    SCOPED_TRACE(c.env ? c.env : "unset");
    ScopedEnv env("TARVO_BUSY_TIMEOUT_MS", c.env);
    // Follows the same rule with a fallback of 0: "250" gives 250, while "-1" and "1s" give 0.
    EXPECT_EQ(MakeConnectSpec("SQLite", "h", "d", "u", "p").busy_timeout_ms, c.expected);
  }
}

}  // namespace
}  // namespace tarvo
