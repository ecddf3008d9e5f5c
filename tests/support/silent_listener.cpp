/*
 * Opens a loopback port whose thread accepts connections and neither reads, writes nor closes them
 * before the destructor, so a client sees no data and no end of stream.
 */
#include "tests/support/silent_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo::test {

SilentListener::SilentListener() {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port has the system choose a free one, which getsockname reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 16) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ADD_FAILURE() << "no silent listener";
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit lets the loop see stop_ when no client comes.
      if (poll(&p, 1, 50) <= 0) continue;
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      accepted_.push_back(c);
      ++accepted_count_;
    }
  });
}

SilentListener::~SilentListener() {
  stop_ = true;
  // Joined before the closes, as the thread uses accepted_ and fd_ without a lock.
  if (thread_.joinable()) thread_.join();
  for (int c : accepted_) close(c);
  if (fd_ >= 0) close(fd_);
}

}  // namespace tarvo::test
