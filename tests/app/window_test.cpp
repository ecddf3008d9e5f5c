// The main window on the offscreen platform: start-up, a run of the cycle
// with Start and Stop, and closing while the cycle runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/system_error_dialog.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/log.h"
#include "core/schema.h"
#include "core/startup.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

using tarvo::test::ExecSql;

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(20);
  }
  return true;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarvo::ResetDataModules();
    tarvo::ResetGlobals();
    const std::string d = dir.path();
    tarvo::CreateEmbeddedDatabase(dir.File("common.db"), "common");
    tarvo::CreateEmbeddedDatabase(dir.File("store.db"), "company");
    tarvo::CreateEmbeddedDatabase(dir.File("hq.db"), "company");
    ExecSql(dir.File("common.db"),
            "INSERT INTO vcVersions (PgmName, Version) VALUES ('TarvoStoreSvr', '0.1.0');"
            "INSERT INTO vcServicesTV (Suite, SvrName, CO, Branch, LocDBConnector, LocDBHost, LocDBDBase, "
            "RemDBConnector, RemDBHost, RemDBDBase, RunInterval0) VALUES ('CORVALA', 'TVSTSVR', '01', '001', "
            "'SQLite', '" +
                d + "', 'store.db', 'SQLite', '" + d + "', 'hq.db', 1);");
    fs::path folder = fs::path(d) / "C/Program Files/Common Files/Microsoft Shared/MSHelp16";
    fs::create_directories(folder);
    std::ofstream(folder / "MSHelp16.cnf") << "[Common]\nConnector=SQLite\nHost=" << d << "\nDBName=common.db\n";
    setenv("TARVO_DRIVE_C", (d + "/C").c_str(), 1);
    setenv("TARVO_MESSAGE_TIMEOUT", "1", 1);  // an unexpected message must not hang the test
  }
  void TearDown() override {
    unsetenv("TARVO_DRIVE_C");
    unsetenv("TARVO_MESSAGE_TIMEOUT");
    tarvo::ResetDataModules();
    tarvo::ResetGlobals();
  }
  tarvo::test::TempDir dir;
};

template <typename T>
T* Child(QWidget& w, const char* name) {
  T* child = w.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

TEST_F(WindowTest, StartStopAndCloseWhileRunning) {
  TfrmMAIN000 w({"CO", "01", "001"}, dir.File("bin/TarvoStoreSvr"));
  w.show();
  auto* start = Child<QPushButton>(w, "btnStart");
  auto* stop = Child<QPushButton>(w, "btnStop");
  auto* close = Child<QPushButton>(w, "btnClose");
  auto* notes = Child<QPlainTextEdit>(w, "memNotes");
  auto* count = Child<QLabel>(w, "lblCompanyCnt");
  ASSERT_TRUE(start && stop && close && notes && count);

  EXPECT_EQ(w.windowTitle(), "Tarvo : Store Service");
  EXPECT_EQ(w.size(), QSize(385, 430));
  EXPECT_EQ(start->text(), " &Start");
  EXPECT_EQ(stop->text(), " &Stop");
  EXPECT_EQ(close->text(), "  &Close ");
  EXPECT_EQ(Child<QLabel>(w, "lblGlobal")->text(), "GLOBAL");
  EXPECT_EQ(Child<QLabel>(w, "lblTimeStarted")->text(), "Time Started : 00:00:00");
  EXPECT_EQ(Child<QLabel>(w, "StatusPanel0")->text(), "MAIN000");

  ASSERT_TRUE(WaitFor([&] { return count->text() == "No.of.Companies: 1"; })) << notes->toPlainText().toStdString();
  EXPECT_TRUE(notes->toPlainText().contains("Connected to Common DB"));
  EXPECT_FALSE(Child<QFrame>(w, "pnlSvrCategory")->isVisible());  // the CO form
  EXPECT_EQ(Child<QFrame>(w, "pnlHeader")->height(), 45);
  EXPECT_EQ(Child<QLabel>(w, "StatusPanel1")->text(), "Interval : 0 Secs");
  EXPECT_TRUE(start->isVisible());
  EXPECT_FALSE(stop->isVisible());
  EXPECT_TRUE(close->isVisible());

  // A run: Stop is pressed while the cycle runs inside Start's handler.
  bool running_buttons = false;
  QTimer::singleShot(300, &w, [&] {
    running_buttons = !start->isVisible() && stop->isVisible() && !close->isVisible();
    QTest::mouseClick(stop, Qt::LeftButton);
  });
  QTest::mouseClick(start, Qt::LeftButton);  // returns when the cycle has ended
  EXPECT_TRUE(running_buttons);
  EXPECT_TRUE(start->isVisible());
  EXPECT_FALSE(stop->isVisible());
  EXPECT_TRUE(close->isVisible());
  const QString log = notes->toPlainText();
  for (const char* text :
       {"Starting Server....", "Connecting to Store Database...CONNECTED", "Stopping Server....", "Server Stopped"})
    EXPECT_TRUE(log.contains(text)) << text;
  EXPECT_EQ(Child<QLabel>(w, "StatusPanel1")->text(), "Interval : 1 Secs");
  EXPECT_TRUE(Child<QLabel>(w, "lblCO")->text().startsWith("Processing : 01 - 001"));
  EXPECT_NE(Child<QLabel>(w, "lblTimeStarted")->text(), "Time Started : 00:00:00");

  // Closing while the cycle runs: the window waits for the cycle, then closes
  // its connections and itself.
  bool open_while_running = false;
  QTimer::singleShot(300, &w, [&] {
    w.close();
    open_while_running = w.isVisible() && w.Cycle().Running();
  });
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_TRUE(open_while_running);
  EXPECT_FALSE(w.Cycle().Running());
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(tarvo::cData().CorvalaCommon->IsOpen());
  EXPECT_TRUE(notes->toPlainText().contains("Stopping Server...."));
}

// A burst of lines while the cycle runs (from a timer that fires in one of
// its waits): a Stop click queued in the burst is answered while the burst
// still runs, and the memo ends with its last kMaxLogLines lines, complete
// and in order, the Stop lines where the click came.
TEST_F(WindowTest, BurstOfLinesStaysInOrderAndStopIsAnswered) {
  TfrmMAIN000 w({"CO", "01", "001"}, dir.File("bin/TarvoStoreSvr"));
  w.show();
  QPushButton* stop = w.findChild<QPushButton*>("btnStop");
  QPlainTextEdit* notes = w.findChild<QPlainTextEdit*>("memNotes");
  ASSERT_TRUE(stop && notes);
  ASSERT_TRUE(WaitFor([&] { return w.findChild<QLabel*>("lblCompanyCnt")->text() == "No.of.Companies: 1"; }));

  constexpr int kBurst = 20000, kClickAt = 15000;
  int lines = 0, answered_at = -1;
  QTimer::singleShot(300, &w, [&] {
    // Until Stop is answered, however long that takes.
    for (lines = 0; (lines < kBurst || answered_at < 0) && lines < 10 * kBurst; ++lines) {
      if (lines == kClickAt) QTimer::singleShot(0, stop, [stop] { QTest::mouseClick(stop, Qt::LeftButton); });
      tarvo::LogNote("burst " + std::to_string(lines));
      if (answered_at < 0 && w.Cycle().State().lStopProcesses) answered_at = lines;
    }
  });
  QTest::mouseClick(w.findChild<QPushButton*>("btnStart"), Qt::LeftButton);  // returns when the cycle has ended
  ASSERT_GE(answered_at, kClickAt) << "Stop was not answered during the burst";

  const QStringList memo = notes->toPlainText().split(QChar('\n'));
  EXPECT_EQ(memo.size(), TfrmMAIN000::kMaxLogLines);
  std::vector<int> burst;
  int stop_line = -1;
  for (int i = 0; i < memo.size(); ++i) {
    const int at = static_cast<int>(memo[i].indexOf("]  burst "));
    if (at >= 0) burst.push_back(memo[i].mid(at + 9).toInt());
    if (memo[i].endsWith("]  Stopping Server....")) stop_line = i;
  }
  ASSERT_FALSE(burst.empty());
  EXPECT_EQ(burst.back(), lines - 1);
  for (size_t i = 1; i < burst.size(); ++i) ASSERT_EQ(burst[i], burst[i - 1] + 1) << "line " << i;
  ASSERT_GT(stop_line, 0);
  EXPECT_TRUE(memo[stop_line - 1].endsWith("]  burst " + QString::number(answered_at)));
  ASSERT_LT(stop_line + 1, memo.size());
  EXPECT_TRUE(memo[stop_line + 1].endsWith("]  Server Stopped"));
}

// Started with "AUTO" where nobody can answer (the offscreen platform), a
// start-up that leaves no cycle to run closes the window as refused (the
// program ends with a failure) with its reason logged, instead of leaving it
// open: start-up failed (its TEMP folder cannot be made), or "AUTO" alone,
// which never starts the cycle.
TEST_F(WindowTest, UnattendedStartWithoutACycleEnds) {
  struct Case {
    std::vector<std::string> args;
    bool temp_is_a_file;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {{"CO", "01", "001", "AUTO"},
       true,
       {"bin/TEMP",
        "Start-up failed (the reason is above) and nobody can start the service cycle here: "
        "the program ends"}},
      {{"AUTO"}, false, {"Connected to Common DB", "\"AUTO\" alone reads every service row and does not start it"}},
  };
  for (const Case& c : cases) {
    fs::create_directories(dir.File("bin"));
    fs::remove_all(dir.File("bin/TEMP"));
    if (c.temp_is_a_file) std::ofstream(dir.File("bin/TEMP")) << "a file where the program's TEMP folder goes";
    TfrmMAIN000 w(c.args, dir.File("bin/TarvoStoreSvr"));
    w.show();
    auto* notes = Child<QPlainTextEdit>(w, "memNotes");
    ASSERT_TRUE(notes);
    EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); })) << c.args[0] << notes->toPlainText().toStdString();
    EXPECT_TRUE(w.StartupRefused()) << c.args[0];
    const QString log = notes->toPlainText();
    for (const std::string& text : c.logged)
      EXPECT_TRUE(log.contains(QString::fromStdString(text))) << text << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains("Starting Server....")) << log.toStdString();
    tarvo::ResetDataModules();
    tarvo::ResetGlobals();
  }
}

// An unattended cycle that an error ends starts again by itself: no
// activation can come where nobody can close a message.
TEST_F(WindowTest, UnattendedCycleEndedByAnErrorStartsAgain) {
  const std::string d = dir.path();
  ExecSql(dir.File("common.db"),
          "INSERT INTO vcServicesTV (Suite, SvrName, SvrCatCode, CO, Branch, LocDBConnector, LocDBHost, LocDBDBase, "
          "RemDBConnector, RemDBHost, RemDBDBase, RunInterval0) VALUES ('CORVALA', 'TVSTSVR', 'BROKEN', '01', '001', "
          "'SQLite', '" +
              d + "', 'store.db', 'SQLite', '" + d + "', 'hq.db', 'soon');");
  TfrmMAIN000 w({"CAT", "BROKEN", "AUTO"}, dir.File("bin/TarvoStoreSvr"));
  w.show();
  auto* notes = Child<QPlainTextEdit>(w, "memNotes");
  ASSERT_TRUE(notes);
  auto starts = [&] { return notes->toPlainText().count("Starting Server...."); };
  const int wait_ms = (tarvo::kUnattendedRestartSeconds + 10) * 1000;
  EXPECT_TRUE(WaitFor([&] { return starts() >= 2; }, wait_ms)) << notes->toPlainText().toStdString();
  const QString log = notes->toPlainText();
  EXPECT_TRUE(log.contains("'soon' is not a valid integer value for field 'RunInterval0'")) << log.toStdString();
  EXPECT_TRUE(
      log.contains(QString::fromStdString(tarvo::UnattendedRestartLine(tarvo::kUnattendedRestartSeconds * 1000))))
      << log.toStdString();
  EXPECT_TRUE(w.isVisible());
  w.close();
  EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }));
  EXPECT_FALSE(w.StartupRefused());
}

TEST(SystemErrorDialog, HeightFollowsSuggestions) {
  tarvo::SystemErrorInfo info;
  info.ErrorNo = "999999";
  info.Message = "\rVersion Checking Error";
  info.ShowComments = false;
  TfrmCMN001 plain(info);
  EXPECT_EQ(plain.windowTitle(), "System Error");
  EXPECT_EQ(plain.size(), QSize(559, 320));
  info.ShowComments = true;
  info.Comment = "\rCheck the version row";
  TfrmCMN001 full(info);
  EXPECT_EQ(full.size(), QSize(559, 411));
  EXPECT_EQ(full.findChild<QLabel*>("lblErrorNo")->text(), "999999");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QApplication::setApplicationName("CORVALA : Tarvo Store Server");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
