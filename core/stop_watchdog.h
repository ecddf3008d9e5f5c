// The stop watchdog: ends the process when a stop was asked and the program
// has not ended kStopGraceSeconds later, because the main thread is held in
// a call that does not return (a database that accepted the connection and
// went silent).
//
// Its thread, started once by StartStopWatchdog, waits on a semaphore that
// NoteStopRequested posts (async-signal-safe, so the signal handlers call
// it), then sleeps the grace. If the process still runs, the thread writes
// one line to standard error and ends the process: by the signal that asked
// for the stop, its default action restored (so a supervisor sees the stop
// it asked for), else with exit code 1. It touches no other state of the
// program: no log, no database, no window. Whatever the main thread had not
// committed is rolled back by the servers when the sessions end; the open
// trigger rows stay open for the next start.
#pragma once

namespace tarvo {

inline constexpr int kStopGraceSeconds = 5;

// Starts the thread; later calls do nothing.
void StartStopWatchdog();
// A stop was asked, by signal (0: not by a signal). Only the first counts.
void NoteStopRequested(int signal);

}  // namespace tarvo
