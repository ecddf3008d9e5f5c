// The store service program.
//
// SIGTERM and SIGINT ask the window to end the program: the service cycle
// stops at its next step, then the window closes its connections and quits.
// The stop watchdog (core/stop_watchdog.h) ends it kStopGraceSeconds later
// if a call that does not return holds the window's thread.
#include <QApplication>
#include <QTimer>
#include <clocale>
#include <csignal>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "app/main_window.h"
#include "core/startup.h"
#include "core/stop_watchdog.h"

namespace {
volatile std::sig_atomic_t g_terminate = 0;

void OnTerminate(int signal) {
  g_terminate = 1;
  tarvo::NoteStopRequested(signal);
}

void InstallSignalHandlers() {
  tarvo::StartStopWatchdog();
  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("CORVALA : Tarvo Store Server");
  // QApplication adopts the environment's locale; the process's own numbers
  // always use "." (composed SQL depends on it).
  std::setlocale(LC_NUMERIC, "C");

  tarvo::RegisterAllHandlers();

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::string exe = tarvo::ExecutablePath();
  if (exe.empty()) exe = QCoreApplication::applicationFilePath().toStdString();

  TfrmMAIN000 window(args, exe);
  InstallSignalHandlers();
  QTimer signal_poll;
  QObject::connect(&signal_poll, &QTimer::timeout, &window, [&window] {
    if (g_terminate) {
      g_terminate = 0;
      window.RequestTerminate();
    }
  });
  signal_poll.start(100);

  window.show();
  int rc = app.exec();
  return window.StartupRefused() ? 1 : rc;
}
