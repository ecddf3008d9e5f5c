// The service cycle of the main window, without the window.
//
// ServiceCycle holds the window's state (command-line form, the current
// service row's connection values, interval, stop flag) and runs the cycle:
// Start repeats one pass over the service rows of cData().qryServices until
// the stop flag is set. For each row it connects the store and head-office
// databases, logs into the row's company, runs the head-office trigger pass,
// adds a STKBLD trigger when the company asks for one, runs the store pass,
// closes both connections and waits the row's interval.
//
// Everything runs in the caller's (user-interface) thread. The cycle reaches
// the window only through UI(): log lines, ProcessEvents, buttons, labels
// and status panels. A wait is slept in slices of kWaitSliceMs on
// CurrentClock() with event processing between the slices, so a Stop click
// or a close request is seen during the wait.
//
// Stop (btnStopClick) ends the cycle after the current row's work and wait.
// RequestClose additionally cuts the current row short at its next step and
// ends the wait at once; the caller closes its connections after Start has
// returned, never while the cycle runs.
//
// Errors: an error raised while a row's databases are connected or its
// company is logged in is logged with the error mark (host and database
// named, never the password), the row's connections are closed and the
// cycle goes on with the row's wait and the next row. A failed login is
// logged with its cause. A service row whose values cannot be read (an
// interval that is no number) is logged naming the row, the column and the
// value, and skipped without a wait; a pass in which no row could be read
// ends the cycle with that error. Other errors leave Start and end the
// cycle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarvo {

// The main window's own fields.
struct TMainWindowState {
  std::string sSvrFunction;         // first argument when not blank
  std::string sSvrCatCode = "ALL";  // category of the "CAT" form
  std::string sZelStartTime, sZelEndTime;
  std::string sSvrAuto = "NO";  // "AUTO" starts the cycle at activation
  int64_t sInterval = 0;        // seconds to wait after the current row
  int64_t sIntervalTimer = 0;   // the same in milliseconds
  bool lStopProcesses = false;
  std::string sZelDBConnector, sZelHost, sZelDBase, sZelUser, sZelPswd;
  std::string sHQDBConnector, sHQHost, sHQDBase, sHQUser, sHQPswd;
};

// The steps of a row that belong to other units; tests replace them.
struct TCycleSteps {
  std::function<bool()> LoginCompany;
  std::function<void()> ProcessRemoteTriggers;
  std::function<void()> ProcessLocalTriggers;
  // The real login and trigger passes.
  static TCycleSteps Default();
};

inline constexpr int64_t kWaitSliceMs = 100;

// Seconds to wait after a row: RunInterval0, where 0 and negative values
// mean 10.
int64_t ServiceInterval(int64_t run_interval0);

// The STKBLD trigger INSERT for the service row's company and branch.
std::string StkBldTriggerSQL(const std::string& server_date, const std::string& local_time);

class ServiceCycle {
 public:
  ServiceCycle();
  explicit ServiceCycle(TCycleSteps steps);

  TMainWindowState& State() { return state_; }
  const TMainWindowState& State() const { return state_; }

  // True from the start of btnStartClick until it returns.
  bool Running() const { return running_; }
  // True when start-up left service rows to walk.
  static bool HasServiceRows();

  // Runs the cycle; returns when it has ended. With no service rows loaded it
  // only logs that there is nothing to serve.
  void btnStartClick();
  void btnStopClick();
  // Stop, and cut the current row and wait short (window closing, end of
  // the process). No effect when the cycle does not run.
  void RequestClose();
  bool CloseRequested() const { return close_requested_; }
  // Passes over every service row completed since the object was made.
  int64_t PassesDone() const { return passes_done_; }

  void ProcessLoop();
  void ProcessServices();
  void ProcessCompanyBranch();
  void AddStkBldTrigger();

 private:
  // Takes the current service row's values; the row's fault (the row, the
  // column and its value named) when a value cannot be read, else "".
  std::string CopyServiceRow();
  void Wait(int64_t ms);
  void CloseRowConnections();
  // Runs one connect or login step of a row. False when it fails (LastError
  // logged) or raises (logged under the name step() gives then, with the
  // database the error met, else host and database).
  bool RunRowStep(const std::function<bool()>& run, const std::function<std::string()>& step, const std::string& host,
                  const std::string& database);

  TMainWindowState state_;
  TCycleSteps steps_;
  bool running_ = false;
  bool close_requested_ = false;
  int64_t passes_done_ = 0;
};

}  // namespace tarvo
