// Start-up of the server: what the main window's first show runs, without the
// window.
//
// FormShow prepares the process-wide state (program folder = the folder of
// the executable, fixed program name "TarvoStoreSvr", machine identity, the
// working folders), reads the command line and the machine configuration
// file, checks its [Common] values (CommonConfigProblem), connects the common
// database (trying again until it answers), takes the program title, checks
// the program version against vcVersions and reads the service rows. It
// reports through UI() and tells the window what to do next:
//   kReady   idle with the service rows loaded;
//   kClose   start-up refused (no or an unusable configuration file, version
//            refused, no service rows...): the message has been shown, close
//            the window (the program ends with a failure);
//   kFailed  an error ended start-up, or Stop / a close request ended the
//            wait for the common database: the window stays open without
//            rows.
//
// Command-line forms (at most four arguments; exact and case-sensitive):
//   CO <company> <branch> [AUTO]   one company and branch
//   CAT <category> [AUTO]          the rows of one server category
//   anything else or nothing       every service row of the server
// Words after a form's auto-start argument are not looked at.
// The form word is compared without surrounding blanks, both when the
// command line is read and when the service rows are selected, so one form
// never mixes with another.
//
// An unattended start (UnattendedStart) never waits for an operator: a
// command line that would wait for one is refused before anything else
// (OperatorlessCommandLineProblem), a start-up that leaves no cycle to run
// ends the program with its reason (UnattendedStartProblem), and a cycle that
// has ended is started again by itself (UnattendedRestarts: the delay doubles
// while cycles end before a whole pass, and errors that do not clear by
// themselves end the program after a few such cycles).
//
// Version numbers are compared part by part ("." separated) as whole
// numbers; missing parts count as 0. A version that is not such a number is
// a version-check failure, not an error.
#pragma once

#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/service_cycle.h"

namespace tarvo {

enum class StartupResult { kReady, kClose, kFailed };

// Applies the command line (arguments after the program name) to state and
// ServiceContext.
void ReadCommandLine(const std::vector<std::string>& args, TMainWindowState& state);

// The auto-start argument of the command line's form: argument 4 of the CO
// form, argument 3 of the CAT form, "" for the unfiltered form.
std::string AutoStartArgument(const std::vector<std::string>& args);

// True when the command line ends in "AUTO" (or its form's auto-start
// argument is "AUTO") and nobody can answer a message here (no_operator:
// MessageWaitSeconds() gives 0).
bool UnattendedStart(const std::vector<std::string>& args, bool no_operator);

// Why the command line (arguments after the program name) cannot serve where
// nobody can press Start (where: why nobody can), naming the form given and
// the one that serves; "" when its form's auto-start argument is "AUTO".
std::string OperatorlessCommandLineProblem(const std::vector<std::string>& args, const std::string& where);

inline constexpr int kUnattendedRestartSeconds = 10;
inline constexpr int64_t kUnattendedRestartMaxMs = 300000;
// Cycles in a row ended before a whole pass by errors that are not outages,
// after which an unattended program ends.
inline constexpr int kUnattendedFailedCyclesLimit = 5;

// The first delay of an unattended restart: TARVO_RESTART_DELAY_MS when it is
// a whole number from 1 to kUnattendedRestartMaxMs, else
// kUnattendedRestartSeconds.
int64_t UnattendedRestartBaseMs();

// Restarts of an unattended cycle. Each cycle that ends before a whole pass
// doubles the delay (from UnattendedRestartBaseMs, at most
// kUnattendedRestartMaxMs); a cycle that completed a pass starts the count
// again. Outages (a lost link, a lock wait, a full disk) clear by themselves
// and only lengthen the delay; other errors end the program once
// kUnattendedFailedCyclesLimit cycles in a row have ended so.
class UnattendedRestarts {
 public:
  struct Next {
    bool end = false;      // the program ends (reason in line)
    int64_t delay_ms = 0;  // else: the cycle starts again after this
    std::string line;      // the log line
  };
  // After a cycle has ended: whole_pass when it completed a pass, outage when
  // an outage ended it, error the error's text ("" when it stopped by itself).
  Next CycleEnded(bool whole_pass, bool outage, const std::string& error);

 private:
  int ended_ = 0;   // cycles in a row without a whole pass
  int failed_ = 0;  // ... ended by errors that are not outages
};

// Why an unattended start ends after start-up gave result, or "" when its
// cycle starts by itself. kClose has shown its reason already ("").
std::string UnattendedStartProblem(StartupResult result, const TMainWindowState& state);

// The log line of an unattended cycle that has ended and starts again after
// delay_ms.
std::string UnattendedRestartLine(int64_t delay_ms);

// The executable's own path (from /proc/self/exe); empty when unknown.
std::string ExecutablePath();

// Program folder, identity, program version, batches and working folders.
// exe_path is the program file; its folder becomes ProgramFolder with a
// trailing "/".
void InitGlobals(const std::string& exe_path);

inline constexpr int64_t kCommonRetryFirstMs = 5000;
inline constexpr int64_t kCommonRetryMaxMs = 60000;

enum class CommonConnect { kConnected, kStopped, kUnusable };

// Connects the common database. While it cannot be reached: one line per try
// (the database named, the reason, when the next try comes), then a wait that
// starts at kCommonRetryFirstMs and doubles up to kCommonRetryMaxMs, slept on
// CurrentClock() in slices with events between them and the Stop button
// shown. kStopped when state.lStopProcesses is set during a wait (Stop,
// close); kUnusable, after an error message, when what is there can never
// answer (an embedded file that is a folder or not a database).
CommonConnect ConnectCommonUntilItAnswers(TMainWindowState& state);

// Why the embedded file spec names can never be opened as a database (a
// folder, a file of another kind), or "" (also when it is missing).
std::string EmbeddedFileProblem(const db::ConnectSpec& spec);

StartupResult FormShow(TMainWindowState& state, const std::vector<std::string>& args, const std::string& exe_path);

// The service rows into cData().qryServices; false after showing why.
bool Read_Services(const TMainWindowState& state);

// Compares ProgramVersion with the recorded one and records this run; false
// with LastError set (or after a message) when the version is refused.
bool Check_EXE_Version();

// <0, 0, >0 as a is older than, equal to or newer than b; false in ok when
// either text is not a version number.
int CompareVersions(const std::string& a, const std::string& b, bool& ok);

}  // namespace tarvo
