// TfrmMAIN000: the server's one window ("Tarvo : Store Service").
//
// It is the process's FrontEnd: activity-log lines go to memNotes (at most
// kMaxLogLines, the oldest dropped; with TARVO_LOG_STDOUT=1 also to standard
// output at once), ProcessEvents runs one round of queued events, messages
// and the System Error window are real modal dialogs.
//
// A burst of lines stays cheap: lines wait in order and reach memNotes
// together, before each round of events, before a modal dialog, when the
// event loop next runs and when start-up or the cycle returns. After a line,
// events run only when kLogEventsIntervalMs have passed since the last round
// (after a line or not); ProcessEvents (the steps and waits of the cycle)
// always runs them, so a Stop click is answered within that interval.
//
// Life: the first show runs start-up (core/startup.h) from the event loop;
// a refused start-up closes the window. Activation with "AUTO" on the command
// line starts the service cycle when it is not running. Start runs the cycle
// inside its click handler (core/service_cycle.h), Stop asks it to stop.
// An unattended start (tarvo::UnattendedStart) never idles: a start-up that
// leaves no cycle to run logs why, writes it to standard error and closes
// the window (the program ends with a failure), and a cycle that has ended
// starts again after a delay (tarvo::UnattendedRestarts), or, after a few
// cycles in a row that an error which does not clear by itself ended, ends
// the program so with its reason.
//
// Closing while start-up or the cycle runs (title bar, RequestTerminate from
// a signal or from the System Error window's terminate button) only asks the
// cycle to stop; the window closes its queries and connections, and then
// itself, once the cycle has returned. After RequestTerminate an open modal
// message is closed and later ones are only logged.
//
// Modal messages close themselves after tarvo::MessageWaitSeconds (a minute
// unless TARVO_MESSAGE_TIMEOUT says otherwise; "0" waits for the operator).
// Where nobody can answer (the offscreen platform, no display) no dialog
// opens: the text goes to standard error.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/frontend.h"
#include "core/service_cycle.h"
#include "core/startup.h"

class QDialog;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TfrmMAIN000 : public QMainWindow, public tarvo::FrontEnd {
  Q_OBJECT

 public:
  static constexpr int kMaxLogLines = 10000;
  static constexpr int kLogEventsIntervalMs = 50;

  // args: the command line after the program name; exe_path: the program
  // file (its folder is the program folder).
  TfrmMAIN000(std::vector<std::string> args, std::string exe_path, QWidget* parent = nullptr);
  ~TfrmMAIN000() override;

  tarvo::ServiceCycle& Cycle() { return cycle_; }
  // True when start-up refused to run, left an unattended start nothing to
  // serve or its cycle kept failing (the window closed itself).
  bool StartupRefused() const { return startup_refused_; }
  // Ends the program as soon as the cycle allows (signals, terminate button);
  // the stop watchdog ends it if a call holds the cycle past its grace.
  void RequestTerminate();

  // tarvo::FrontEnd
  void AppendLog(const std::string& line) override;
  void ProcessEvents() override;
  void ProcessEventsAfterLog() override;
  void ShowMessage(tarvo::MessageKind kind, const std::string& text) override;
  void ShowSystemError(const tarvo::SystemErrorInfo& info) override;
  void SetStatusText(int panel, const std::string& text) override;
  void SetLabel(const std::string& name, const std::string& text) override;
  void SetButtons(bool start, bool stop, bool close) override;
  void SetApplicationTitle(const std::string& title) override;
  void SetServerCategoryPanel(bool visible) override;
  void SetCursor(tarvo::CursorKind kind) override;

  // Seconds after which a modal message closes itself (none: it waits; 0:
  // it does not open).
  static std::optional<int> MessageWaitSeconds();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private slots:
  void btnStartClick();
  void btnStopClick();
  void btnCloseClick();

 private:
  void BuildControls();
  void FormShow();
  void FormActivate();
  void FormClose();
  void RunCycle();
  // Starts an unattended cycle that has ended again later, or ends the program.
  void RestartUnattended(bool whole_pass, bool outage, const std::string& error);
  // Logs reason, writes it to standard error and closes as refused.
  void EndUnattended(const std::string& reason);
  void ArmTimeout(QDialog& dialog);
  // True (after writing text to standard error) when no dialog can be
  // answered here.
  static bool Unanswerable(const std::string& text);
  // Appends the waiting log lines to memNotes.
  void FlushLog();

  std::vector<std::string> args_;
  std::string exe_path_;
  tarvo::ServiceCycle cycle_;
  QString app_title_;
  bool shown_ = false;
  bool startup_running_ = false;
  bool ready_ = false;
  bool startup_refused_ = false;
  bool close_pending_ = false;
  bool terminating_ = false;  // modal messages are no longer shown
  bool closed_ = false;
  bool log_stdout_ = false;
  bool unattended_ = false;
  QTimer* restart_timer_ = nullptr;  // starts an unattended cycle again
  tarvo::UnattendedRestarts restarts_;
  QStringList pending_log_;
  std::chrono::steady_clock::time_point next_log_events_{};

  QFrame* pnlHeader = nullptr;
  QFrame* pnlSvrCategory = nullptr;
  QLabel* lblSvrCategory = nullptr;
  QLabel* lblCompanyCnt = nullptr;
  QLabel* lblCO = nullptr;
  QLabel* lblCOName = nullptr;
  QPlainTextEdit* memNotes = nullptr;
  QFrame* AdvPanel1 = nullptr;
  QPushButton* btnStart = nullptr;
  QPushButton* btnStop = nullptr;
  QLabel* lblGlobal = nullptr;
  QLabel* lblTimeStarted = nullptr;
  QPushButton* btnClose = nullptr;
  QLabel* StatusPanel[3] = {nullptr, nullptr, nullptr};
};
