// The store service program.
//
// SIGTERM and SIGINT ask the window to end the program: the service cycle
// stops at its next step, then the window closes its connections and quits.
// With no display and no platform named the program runs offscreen (also
// when DISPLAY names an X display that does not answer); where
// nobody can press Start, a command line that would wait for it is refused.
// The stop watchdog (core/stop_watchdog.h) ends it kStopGraceSeconds later
// if a call that does not return holds the window's thread.
#include <QApplication>
#include <QTimer>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/handlers.h"
#include "app/main_window.h"
#include "core/log.h"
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

bool Blank(const char* value) { return value == nullptr || value[0] == '\0'; }

// How the platform was chosen when none is named (environment or -platform).
enum class PlatformChoice {
  kNamed,               // named, or a Wayland display: Qt's own choice
  kNoDisplay,           // no display: offscreen
  kDisplayOrOffscreen,  // DISPLAY alone: that X display, offscreen when it does not answer
};

// Instead of Qt's abort for want of a display: offscreen without one, and
// offscreen after the X display DISPLAY names when it does not answer.
PlatformChoice ChoosePlatform(int argc, char** argv) {
  if (!Blank(std::getenv("QT_QPA_PLATFORM")) || !Blank(std::getenv("WAYLAND_DISPLAY"))) return PlatformChoice::kNamed;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
      return PlatformChoice::kNamed;
  if (Blank(std::getenv("DISPLAY"))) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return PlatformChoice::kNoDisplay;
  }
  // Qt tries the platforms of the list in turn.
  setenv("QT_QPA_PLATFORM", "xcb;offscreen", 1);
  return PlatformChoice::kDisplayOrOffscreen;
}

// Why nobody has a window here, when no display is used: "" when the
// platform shows one or was named.
std::string NoDisplayReason(PlatformChoice choice) {
  if (choice == PlatformChoice::kNoDisplay) return "there is no display: DISPLAY and WAYLAND_DISPLAY are not set";
  if (choice == PlatformChoice::kDisplayOrOffscreen && QGuiApplication::platformName() == QLatin1String("offscreen"))
    return "DISPLAY \"" + std::string(std::getenv("DISPLAY")) + "\" names no display that answers";
  return "";
}

// Qt's platform notes that say nothing about the program stay out of the
// journal; the rest goes where Qt sends it.
QtMessageHandler g_qt_handler = nullptr;
bool g_offscreen_after_display = false;  // PlatformChoice::kDisplayOrOffscreen

void FilterQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("This plugin does not support propagateSizeHints()"))) return;
  // The X display not answering is told (by Qt and the program); offscreen follows.
  if (g_offscreen_after_display && message.contains(QLatin1String("Could not load the Qt platform plugin \"xcb\"")))
    return;
  if (g_qt_handler) g_qt_handler(type, context, message);
}

// Where nobody can press Start, a command line whose cycle does not start by
// itself is refused at once (standard error); true when so.
bool RefusedWithoutOperator(const std::vector<std::string>& args, const std::string& no_display) {
  if (TfrmMAIN000::MessageWaitSeconds() != 0) return false;
  const std::string where = !no_display.empty()
                                ? no_display
                                : "the " + QGuiApplication::platformName().toStdString() + " platform shows no window";
  const std::string problem = tarvo::OperatorlessCommandLineProblem(args, where);
  if (problem.empty()) return false;
  std::fprintf(stderr, "TarvoStoreSvr: %s\n", problem.c_str());
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  const PlatformChoice platform = ChoosePlatform(argc, argv);
  g_offscreen_after_display = platform == PlatformChoice::kDisplayOrOffscreen;
  g_qt_handler = qInstallMessageHandler(FilterQtMessage);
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
  const std::string no_display = NoDisplayReason(platform);
  if (RefusedWithoutOperator(args, no_display)) return 1;

  TfrmMAIN000 window(args, exe);
  if (platform == PlatformChoice::kDisplayOrOffscreen && !no_display.empty())
    tarvo::LogNote(no_display + ": the program runs on the offscreen platform", 1, 0);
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
