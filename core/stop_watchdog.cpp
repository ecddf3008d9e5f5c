/*
 * Ties a semaphore, a detached thread and one-shot flags into a forced exit that a program ending
 * in time never reaches.
 */
#include "core/stop_watchdog.h"

#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tarvo {

namespace {

sem_t g_stop;
std::atomic<bool> g_started{false};
std::atomic<bool> g_requested{false};
std::atomic<int> g_signal{0};

// NoteStopRequested may run inside a signal handler, where an atomic that takes a lock could
// deadlock.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void Watch() {
  // A handled signal can interrupt the wait with an error, so it is repeated until a real post.
  while (sem_wait(&g_stop) != 0) {
  }
  std::this_thread::sleep_for(std::chrono::seconds(kStopGraceSeconds));
  char line[200];
  const int n = std::snprintf(line, sizeof line,
                              "TarvoStoreSvr: the stop was asked %d s ago and a call of the program has not returned "
                              "(a database that does not answer): the program ends now\n",
                              kStopGraceSeconds);
  if (n > 0) (void)!write(STDERR_FILENO, line, static_cast<size_t>(n));
  const int signal = g_signal.load();
  if (signal > 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  _exit(1);
}

}  // namespace

void StartStopWatchdog() {
  if (g_started.exchange(true)) return;
  sem_init(&g_stop, 0, 0);
  std::thread(Watch).detach();
}

void NoteStopRequested(int signal) {
  if (!g_started.load() || g_requested.exchange(true)) return;
  // Stored before the post, so Watch finds the signal once it wakes.
  g_signal.store(signal);
  sem_post(&g_stop);
}

}  // namespace tarvo
