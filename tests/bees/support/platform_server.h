// A BEES platform for tests: an HTTPS server on 127.0.0.1 (cpp-httplib with
// OpenSSL, certificates from TestCertificates()) that answers the token,
// data-ingestion and order routes, keeps a journal of every request and
// replies as the test scripts it.
//
// Routes and their replies unless scripted:
//   POST kTokenPath     200 {"access_token":kToken,"token_type":"Bearer","expires_in":3600}
//   any  kIngestionPath 200 {"status":"ACCEPTED"}
//   GET  kOrdersPath    200 {"orders":[]}
//   anything else       404
// An order book (SetPendingOrders) makes GET kOrdersPath, when nothing is
// queued or set for it, answer the pending orders page by page: query "page"
// (0 when absent), page_size orders a page, {"orders":[...],"pagination":
// {"page":p,"pageSize":n,"hasNext":b}}. An ingestion PATCH of entity ORDERS
// that the server answers 2xx takes every order it names with a status other
// than "PENDING" out of the book, as the platform does; the platform keeps
// the order, with the members of that PATCH and of every later one merged in
// (PlatformOrder).
// Set(method, path, reply) replaces a route's reply for every later request;
// Once(method, path, reply) queues a reply for the route's next request only
// (queued replies go first, in order). A reply can be slow (delay_ms before
// answering), dropped (status line and headers sent, then the connection
// closed in the middle of the body) or stalled (the first stall_after bytes
// of the body sent, then nothing until the server stops or 30 s passed;
// Stalled() counts the replies that reached that point).
//
// PlatformTls::kWrongHost serves a certificate for another host name;
// kTls11Only speaks TLS 1.0 and 1.1 only (HandshakeWithTls11 proves it
// does).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace tarvo::test {

enum class PlatformTls { kGood, kWrongHost, kTls11Only };

struct PlatformReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  int delay_ms = 0;
  bool drop = false;
  size_t stall_after = 0;  // 0: not stalled
};

// One journal entry: the request as the server received it.
struct PlatformRequest {
  std::string method, path, query, body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Value of the header (name without regard to case); "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  // The body parsed as JSON (discarded when it is not JSON).
  nlohmann::ordered_json Json() const;
  // The "payload" text of an ingestion envelope, parsed.
  nlohmann::ordered_json Payload() const;
};

class PlatformServer {
 public:
  static constexpr const char* kTokenPath = "/api/auth/token";
  static constexpr const char* kIngestionPath = "/api/v1/data-ingestion-relay-service/v1";
  static constexpr const char* kOrdersPath = "/api/v1/order-service/v3/orders";
  static constexpr const char* kToken = "tok-3f9c1e7a5b";

  explicit PlatformServer(PlatformTls tls = PlatformTls::kGood);
  ~PlatformServer();
  PlatformServer(const PlatformServer&) = delete;
  PlatformServer& operator=(const PlatformServer&) = delete;

  int Port() const { return port_; }
  std::string BaseURL() const;  // "https://127.0.0.1:<port>"

  void Set(const std::string& method, const std::string& path, PlatformReply reply);
  void Once(const std::string& method, const std::string& path, PlatformReply reply);

  void SetPendingOrders(std::vector<nlohmann::ordered_json> orders, size_t page_size = 50);
  // The order numbers still pending, in book order.
  std::vector<std::string> PendingOrderNumbers() const;
  // The order of that number as the platform holds it (pending, or taken off
  // the book and updated since); null when it knows none.
  nlohmann::ordered_json PlatformOrder(const std::string& number) const;

  // Replies stalled so far (safe from any thread).
  int Stalled() const { return stalled_.load(); }

  std::vector<PlatformRequest> Journal() const;
  // Journal entries of one route, in arrival order.
  std::vector<PlatformRequest> Requests(const std::string& method, const std::string& path) const;
  void ClearJournal();

 private:
  void Handle(const httplib::Request& req, httplib::Response& res);
  PlatformReply ReplyFor(const std::string& method, const std::string& path, const std::string& page);
  PlatformReply BookPage(const std::string& page) const;
  void TakeConfirmed(const std::string& body);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::mutex stop_mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;  // guarded by stop_mutex_
  std::vector<PlatformRequest> journal_;
  std::map<std::string, PlatformReply> replies_;
  std::map<std::string, std::deque<PlatformReply>> queued_;
  bool book_ = false;
  std::vector<nlohmann::ordered_json> pending_;
  std::map<std::string, nlohmann::ordered_json> taken_;  // by order number
  size_t page_size_ = 50;
  std::atomic<int> stalled_{0};
};

// True when a TLS 1.1 client completes a handshake with 127.0.0.1:port
// (certificate not checked); error says why not.
bool HandshakeWithTls11(int port, std::string* error);

// A loopback port with nothing listening on it.
int ClosedPort();

}  // namespace tarvo::test
