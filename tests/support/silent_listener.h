// A port on 127.0.0.1 that takes every connection and never says a word: a
// login or a TLS handshake with it waits until its own time-out.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test {

class SilentListener {
 public:
  // Listens on a free port; a thread accepts and keeps every connection.
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int Port() const { return port_; }
  // How many connections it has taken so far.
  int Accepted() const { return accepted_count_.load(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_count_{0};
  std::vector<int> accepted_;
  std::thread thread_;
};

}  // namespace tarvo::test
