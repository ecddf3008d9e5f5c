// tarvo-demo-platform INFO_FILE JOURNAL_FILE [ORDERS_FILE...]
//
// A loopback BEES platform for the demo: the HTTPS test platform on
// 127.0.0.1 with a certificate authority of its own. Each ORDERS_FILE holds
// a JSON array of order objects, which the platform serves as its pending
// orders (in file order; a file that cannot be read as such an array ends
// the program with exit code 2). Once it listens it
// writes "url=<root address>" and "ca=<CA certificate file>" lines to
// INFO_FILE; on SIGTERM or SIGINT it writes one line per data-ingestion
// request received (verb, entity, version, trace id, payload) to
// JOURNAL_FILE and ends. Tokens and credentials are not written.
#include <signal.h>

#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/bees/support/platform_server.h"
#include "tests/bees/support/test_pki.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: tarvo-demo-platform INFO_FILE JOURNAL_FILE [ORDERS_FILE...]\n";
    return 2;
  }
  std::vector<nlohmann::ordered_json> pending;
  for (int i = 3; i < argc; ++i) {
    std::ifstream file(argv[i]);
    const nlohmann::ordered_json orders = nlohmann::ordered_json::parse(file, nullptr, false);
    if (!file || !orders.is_array()) {
      std::cerr << "tarvo-demo-platform: " << argv[i] << " holds no JSON array of orders\n";
      return 2;
    }
    for (const nlohmann::ordered_json& order : orders) pending.push_back(order);
  }
  // The server's threads inherit the mask: only sigwait sees the signals.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  tarvo::test::PlatformServer server;
  if (!pending.empty()) server.SetPendingOrders(std::move(pending));
  {
    std::ofstream info(argv[1]);
    info << "url=" << server.BaseURL() << "\n"
         << "ca=" << tarvo::test::TestCertificates().ca_cert << "\n";
  }
  int signal_number = 0;
  sigwait(&stop, &signal_number);

  std::ofstream journal(argv[2]);
  for (const tarvo::test::PlatformRequest& r : server.Journal()) {
    if (r.path != tarvo::test::PlatformServer::kIngestionPath) continue;
    const nlohmann::ordered_json envelope = r.Json();
    journal << r.method << " " << envelope.value("entity", "?") << " " << envelope.value("version", "?") << " "
            << r.Header("RequestTraceId") << " " << envelope.value("payload", "") << "\n";
  }
  return 0;
}
