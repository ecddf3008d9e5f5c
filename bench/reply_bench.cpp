// Platform reply benchmark: order downloads (BEEODG rows through the store
// pass) against the HTTPS test platform, run in a child process so that its
// memory is not the program's.
//
// Memory: replies just under the default bound (TARVO_BEES_MAX_REPLY_MB, 32):
// one of tiny elements beside an empty order list, one long text, and one
// order made of tiny elements; each prints the program's peak resident memory
// while it handles the reply:
//   reply: <shape>, N MiB, peak P MB
// Time: replies padded with "x", with the bearer token (which is scrubbed
// from what is kept) and with control bytes (written out as \xNN), at 2 and
// 6 MiB; the median of runs, as ratios to the x-padded reply of the same size:
//   reply at N MiB: x-padded T s, token-padded X.XXx, control bytes X.XXx
//
// Usage: reply_bench [runs=3]
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bees/register.h"
#include "bench/bench_support.h"
#include "core/data_modules.h"
#include "core/globals.h"
#include "core/schema.h"
#include "core/strings.h"
#include "core/triggers/passes.h"
#include "tests/bees/support/platform_server.h"
#include "tests/bees/support/test_pki.h"

namespace {

using namespace tarvo;
using namespace tarvo::bench;
namespace fs = std::filesystem;

constexpr size_t kMiB = size_t{1} << 20;
// Just under the default bound of 32 MB.
constexpr size_t kNearBound = 31 * kMiB + kMiB / 2;

struct Shape {
  const char* name;
  size_t bytes;
};
const Shape kMemoryShapes[] = {
    {"tiny elements", kNearBound}, {"one long text", kNearBound}, {"one order of tiny elements", kNearBound}};
const char* const kPads[] = {"x-padded", "token-padded", "control bytes"};
const size_t kTimedSizes[] = {2 * kMiB, 6 * kMiB};

// A reply of about bytes bytes.
std::string MemoryReply(size_t shape, size_t bytes) {
  std::string body;
  body.reserve(bytes + 64);
  if (shape == 0) {
    body = "{\"orders\":[],\"padding\":[0";
    while (body.size() + 4 < bytes) body += ",0";
    return body + "]}";
  }
  if (shape == 1) return "{\"orders\":[],\"note\":\"" + std::string(bytes - 24, 'x') + "\"}";
  body = "{\"orders\":[{\"orderNumber\":\"B-1\",\"vendor\":{\"accountId\":\"AC1\"},\"junk\":[0";
  while (body.size() + 6 < bytes) body += ",0";
  return body + "]}]}";
}

std::string PaddedReply(size_t pad, size_t bytes) {
  const std::string unit = pad == 0 ? "x" : pad == 1 ? test::PlatformServer::kToken : "\x01";
  std::string body = "{\"orders\":[],\"padding\":\"";
  body.reserve(bytes + 64);
  while (body.size() + unit.size() + 2 <= bytes) body += unit;
  return body + "\"}";
}

// The platform's GET replies, in the order the downloads ask for them.
std::vector<std::string> Replies(int runs) {
  std::vector<std::string> replies;
  for (size_t shape = 0; shape < std::size(kMemoryShapes); ++shape)
    replies.push_back(MemoryReply(shape, kMemoryShapes[shape].bytes));
  for (size_t bytes : kTimedSizes)
    for (int r = 0; r < runs; ++r)
      for (size_t pad = 0; pad < std::size(kPads); ++pad) replies.push_back(PaddedReply(pad, bytes));
  return replies;
}

// The child: serves the replies, tells the parent where, ends when the parent
// closes its pipe.
[[noreturn]] void ServePlatform(int to_parent, int from_parent, int runs) {
  try {
    test::PlatformServer server;
    for (std::string& reply : Replies(runs))
      server.Once("GET", test::PlatformServer::kOrdersPath, {200, std::move(reply)});
    const std::string info = server.BaseURL() + "\n" + test::TestCertificates().ca_cert + "\n";
    if (write(to_parent, info.data(), info.size()) != static_cast<ssize_t>(info.size())) std::_Exit(2);
    char c;
    while (read(from_parent, &c, 1) > 0) {
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "platform failed: %s\n", e.what());
    std::_Exit(2);
  }
  std::_Exit(0);
}

std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

struct Download {
  double seconds;
  long peak_kb;
  std::string status;
};

Download RunDownload() {
  StoreDB().ExecuteBatch("INSERT INTO SvrTrig (Status, CO, Branch, TxTp) VALUES ('0','A','01','BEEODG')");
  ResetPeakRss();
  const auto start = SteadyClock::now();
  ProcessLocalTriggers();
  Download d{Seconds(start), PeakSinceResetKb(), ""};
  d.status = StoreDB().Query("SELECT Status FROM SvrTrig ORDER BY RecID DESC").Get(0, "Status").AsString();
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  int up[2], down[2];
  if (pipe(up) != 0 || pipe(down) != 0) return 1;
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    close(up[0]);
    close(down[1]);
    ServePlatform(up[1], down[0], runs);
  }
  close(up[1]);
  close(down[0]);
  int result = 0;
  try {
    const std::string base = ReadLine(up[0]), ca = ReadLine(up[0]);
    if (base.empty()) throw std::runtime_error("the platform did not start");
    setenv("TARVO_BEES_CA_BUNDLE", ca.c_str(), 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    const std::string folder = StartBench("tarvo-reply-bench");
    QuietFrontEnd fe;
    SetFrontEnd(&fe);
    bees::RegisterBeesPublishers();
    Connect(CreateDatabases(folder, "replies"));
    SessionContext.SHDEB = SessionContext.SHCRD = "01";
    ModuleParams.Set("SYS", 199, base);
    ModuleParams.Set("SYS", 200, "client");
    ModuleParams.Set("SYS", 201, "secret");
    ModuleParams.Set("SYS", 202, "ZA");

    std::printf("program before the replies: %.0f MB resident\n", Mb(CurrentRssKb()));
    for (const Shape& shape : kMemoryShapes) {
      const Download d = RunDownload();
      std::printf("reply: %s, %.1f MiB, peak %.0f MB (row %s, %.2f s)\n", shape.name,
                  static_cast<double>(shape.bytes) / kMiB, Mb(d.peak_kb), d.status.c_str(), d.seconds);
    }
    for (size_t bytes : kTimedSizes) {
      std::vector<std::vector<double>> times(std::size(kPads));
      for (int r = 0; r < runs; ++r)
        for (size_t pad = 0; pad < std::size(kPads); ++pad) times[pad].push_back(RunDownload().seconds);
      const double x = Median(times[0]);
      std::printf("reply at %zu MiB: x-padded %.3f s, token-padded %.2fx, control bytes %.2fx\n", bytes / kMiB, x,
                  Median(times[1]) / x, Median(times[2]) / x);
    }
    CloseDB_ZEL();
    CloseDB_Remote();
    SetFrontEnd(nullptr);
    fs::remove_all(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    result = 1;
  }
  close(down[1]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}
