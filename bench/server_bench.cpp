// The real program against the item floor.
//
// A head office with N items and one STKMS trigger per item (the fixture of
// bench_support.h) is served three ways, each on fresh databases:
//   server  the real window (offscreen platform, real log) runs its service
//           cycle from Start until no trigger is open; the cycle's waits
//           between passes do not count (its clock does not sleep);
//   pass    the head-office pass alone, without a window (log lines dropped);
//   floor   ItemFloor: the same reads and the same two commits per trigger
//           through prepared statements with bound values.
// Each figure is the median of several runs in this process. The last line
// reads "server: N triggers, X.XXx the floor".
//
// Usage: server_bench [triggers=2000] [runs=5]
#include <unistd.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "bench/bench_support.h"
#include "core/clock.h"
#include "core/triggers/passes.h"
#include "masters/register.h"

namespace {

using namespace tarvo;
using namespace tarvo::bench;

// The local time of the system clock; waits return at once.
class NoWaitClock : public Clock {
 public:
  LocalDateTime Now() const override { return SystemClock().Now(); }
  void SleepMs(int64_t) override {}
};

// Processes events until done() holds or seconds pass.
bool WaitFor(const std::function<bool()>& done, double seconds) {
  auto start = SteadyClock::now();
  while (!done()) {
    if (Seconds(start) > seconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Company "A" with branch "01" as the login reads it, in the store and the
// head-office database; the common database's program row and service row;
// the machine configuration file that points at the common database.
void PrepareServer(const Dbs& d) {
  for (const std::string& path : {d.store, d.hq}) {
    RawDb db(path);
    db.Exec(
        "INSERT INTO SysCompany (CO, COName) VALUES ('A', 'Bench Company');"
        "INSERT INTO SysBranch (CO, Branch, BRName, ShortName, BranchType, TradingBranch, BranchCategory) "
        "VALUES ('A', '01', 'Bench Store', 'STORE', 'S', 'Y', 'S');"
        "INSERT INTO SysBRShare (CO, Branch, SHSTK, SHCRD, SHDEB, SHGLG, SHPUR, SHVIP) "
        "VALUES ('A', '01', '01', '01', '01', '01', '01', '01');"
        "INSERT INTO SysAP (CO, AP, FromDate, ToDate, APActive, APOpen) "
        "VALUES ('A', 1, '2000/01/01', '2099/12/31', 'Y', 'Y')");
  }
  RawDb common(d.common);
  common.Exec("DELETE FROM vcServicesTV; DELETE FROM vcVersions;");
  sqlite3_stmt* s = common.Prepare(
      "INSERT INTO vcServicesTV (Suite, SvrName, CO, Branch, LocDBConnector, LocDBHost, LocDBDBase, "
      "RemDBConnector, RemDBHost, RemDBDBase, RunInterval0) VALUES ('CORVALA', 'TVSTSVR', 'A', '01', "
      "'SQLite', ?1, ?2, 'SQLite', ?1, ?3, 1)");
  BindTexts(s, {d.folder, fs::path(d.store).filename().string(), fs::path(d.hq).filename().string()});
  Step(s);
  sqlite3_finalize(s);
  common.Exec("INSERT INTO vcVersions (PgmName, Version) VALUES ('TarvoStoreSvr', '0.1.0')");
  fs::path folder = fs::path(d.folder) / "C/Program Files/Common Files/Microsoft Shared/MSHelp16";
  fs::create_directories(folder);
  std::ofstream(folder / "MSHelp16.cnf") << "[Common]\nConnector=SQLite\nHost=" << d.folder << "\nDBName=common.db\n";
  setenv("TARVO_DRIVE_C", (d.folder + "/C").c_str(), 1);
}

// Seconds from Start until no trigger is open; -1 when the run fails.
double ServerRun(const Dbs& d, int triggers) {
  LoadItems(d, triggers);
  PrepareServer(d);
  ResetDataModules();
  ResetGlobals();
  TfrmMAIN000 w({"CO", "A", "01"}, d.folder + "/bin/TarvoStoreSvr");
  w.show();
  auto* count = w.findChild<QLabel*>("lblCompanyCnt");
  if (!WaitFor([&] { return count->text() == "No.of.Companies: 1"; }, 30)) {
    std::fprintf(stderr, "server: start-up did not finish\n");
    return -1;
  }
  NoWaitClock clock;
  SetClock(&clock);
  RawDb hq(d.hq);
  double secs = -1;
  auto start = SteadyClock::now();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &w, [&] {
    if (secs >= 0 || hq.Count("SELECT COUNT(*) FROM SvrTrig WHERE Status = '0'") > 0) return;
    secs = Seconds(start);
    w.Cycle().btnStopClick();
  });
  poll.start(10);
  w.findChild<QPushButton*>("btnStart")->click();  // returns when the cycle has ended
  poll.stop();
  SetClock(nullptr);
  const int64_t answered = hq.Count("SELECT COUNT(*) FROM SvrTrig WHERE Status = '9'");
  if (answered != triggers) {
    std::fprintf(stderr, "server: %lld of %d triggers answered 9\n", static_cast<long long>(answered), triggers);
    return -1;
  }
  return secs;
}

double PassRun(const Dbs& d, int triggers) {
  LoadItems(d, triggers);
  ResetDataModules();
  ResetGlobals();
  QuietFrontEnd fe;
  SetFrontEnd(&fe);
  SetUpSession(d.folder);
  Connect(d);
  auto start = SteadyClock::now();
  for (int passes = 0; OpenTriggers() > 0 && passes <= triggers; ++passes) ProcessRemoteTriggers();
  double secs = Seconds(start);
  ResetDataModules();
  SetFrontEnd(nullptr);
  return secs;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TARVO_MESSAGE_TIMEOUT", "1", 1);  // a message must not stop the run
  QApplication app(argc, argv);
  QApplication::setApplicationName("CORVALA : Tarvo Store Server");
  std::setlocale(LC_NUMERIC, "C");
  const int triggers = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  RegisterMasterHandlers();
  std::vector<double> server, pass, floor;
  try {
    const std::string folder =
        (fs::temp_directory_path() / ("tarvo-server-bench-" + std::to_string(getpid()))).string();
    for (int r = 0; r < runs; ++r) {
      fs::remove_all(folder);
      fs::create_directories(folder + "/SQL");
      const double s = ServerRun(CreateDatabases(folder, "server"), triggers);
      if (s < 0) return 1;
      server.push_back(s);
      pass.push_back(PassRun(CreateDatabases(folder, "pass"), triggers));
      Dbs f = CreateDatabases(folder, "floor");
      LoadItems(f, triggers);
      floor.push_back(ItemFloor(f));
      std::printf("run %d: server %.2f s, pass %.2f s, floor %.2f s\n", r + 1, server.back(), pass.back(),
                  floor.back());
    }
    fs::remove_all(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  const double s = Median(server), p = Median(pass), f = Median(floor);
  std::printf("pass: %d triggers, %.2fx the floor; server: %.2fx the pass\n", triggers, p / f, s / p);
  std::printf("server: %d triggers, %.2fx the floor\n", triggers, s / f);
  return 0;
}
