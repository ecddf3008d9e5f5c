/*
 * Runs an HTTPS server on its own thread while the test scripts replies and reads the journal from
 * another. Each request goes through Handle, which under mutex_ records it, picks the reply and
 * updates the order book, then lets go of the lock before it waits or answers. Replies are looked
 * up in the queue first, then among the set ones, then in the order book, and last in the built-in
 * defaults. stop_mutex_ and stopping_cv_ serve only to cut short waiting replies when the server
 * is destroyed. Two free helpers work on raw sockets, one to probe TLS 1.1 and one to find an
 * unused port.
 */
#include "tests/bees/support/platform_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "core/strings.h"
#include "tests/bees/support/test_pki.h"

namespace tarvo::test {

namespace {

std::string Key(const std::string& method, const std::string& path) { return method + " " + path; }

// The reply a route gives when nothing is scripted.
PlatformReply DefaultReply(const std::string& method, const std::string& path) {
  if (method == "POST" && path == PlatformServer::kTokenPath)
    return {200, std::string("{\"access_token\":\"") + PlatformServer::kToken +
                     "\",\"token_type\":\"Bearer\",\"expires_in\":3600}"};
  // A GET on the ingestion path does not match here and falls through to the 404.
  if (path == PlatformServer::kIngestionPath && method != "GET") return {200, "{\"status\":\"ACCEPTED\"}"};
  if (method == "GET" && path == PlatformServer::kOrdersPath) return {200, "{\"orders\":[]}"};
  return {404, "{\"error\":\"no such route\"}"};
}

// The caller owns the returned descriptor and must close it. On failure the result is -1 and
// nothing stays open.
int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// The first match wins when a header is repeated. Since an absent header and an empty one both
// give "", HasHeader is the way to tell them apart.
std::string PlatformRequest::Header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (SameText(n, name)) return v;
  return "";
}

bool PlatformRequest::HasHeader(const std::string& name) const {
  for (const auto& h : headers)
    if (SameText(h.first, name)) return true;
  return false;
}

// The last argument turns parse exceptions off, so a bad body gives a discarded value that the
// caller can test for.
nlohmann::ordered_json PlatformRequest::Json() const { return nlohmann::ordered_json::parse(body, nullptr, false); }

nlohmann::ordered_json PlatformRequest::Payload() const {
  // The payload is JSON text held in a JSON string, so it takes two parses: {"payload":"[1]"}
  // gives the array [1]. A missing or non-string payload gives the same discarded value as
  // unreadable text.
  nlohmann::ordered_json envelope = Json();
  if (!envelope.is_object() || !envelope.contains("payload") || !envelope["payload"].is_string())
    return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
  return nlohmann::ordered_json::parse(envelope["payload"].get<std::string>(), nullptr, false);
}

PlatformServer::PlatformServer(PlatformTls tls) {
  const TestPki& pki = TestCertificates();
  bool wrong = tls == PlatformTls::kWrongHost;
  auto server = std::make_unique<httplib::SSLServer>((wrong ? pki.wrong_host_cert : pki.server_cert).c_str(),
                                                     (wrong ? pki.wrong_host_key : pki.server_key).c_str());
  if (!server->is_valid()) throw std::runtime_error("test platform: TLS set-up failed");
  if (tls == PlatformTls::kTls11Only) {
    SSL_CTX* ctx = server->ssl_context();
    // From security level 1 up, OpenSSL 3 refuses TLS 1.0 and 1.1, so limiting the protocol range
    // alone would leave a server that completes no handshake.
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
  }
  server_ = std::move(server);
  // Small replies go out at once instead of waiting for the client's delayed ACK.
  server_->set_tcp_nodelay(true);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  // The catch-all pattern brings unknown paths to Handle too, so they are journalled and can be
  // scripted like the known ones.
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  // Binding before the thread starts fixes port_ while no other thread runs. The wait for
  // is_running() below then lets a test connect as soon as the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test platform: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PlatformServer::~PlatformServer() {
  {
    // The flag changes under the lock so that a handler about to wait cannot miss the
    // notification. Waking the handlers must come before the join, or a reply with a 5000 ms delay
    // would hold up the destructor for that long.
    std::lock_guard<std::mutex> lock(stop_mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string PlatformServer::BaseURL() const { return "https://127.0.0.1:" + std::to_string(port_); }

void PlatformServer::Set(const std::string& method, const std::string& path, PlatformReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replies already queued for the route stay queued and are still given first.
  replies_[Key(method, path)] = std::move(reply);
}

void PlatformServer::Once(const std::string& method, const std::string& path, PlatformReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_[Key(method, path)].push_back(std::move(reply));
}

std::vector<PlatformRequest> PlatformServer::Journal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return journal_;
}

std::vector<PlatformRequest> PlatformServer::Requests(const std::string& method, const std::string& path) const {
  std::vector<PlatformRequest> out;
  // Works on the copy that Journal() returns. Taking mutex_ here as well would deadlock, because
  // it is not recursive.
  for (const PlatformRequest& r : Journal())
    if (r.method == method && r.path == path) out.push_back(r);
  return out;
}

void PlatformServer::ClearJournal() {
  std::lock_guard<std::mutex> lock(mutex_);
  journal_.clear();
}

void PlatformServer::SetPendingOrders(std::vector<nlohmann::ordered_json> orders, size_t page_size) {
  std::lock_guard<std::mutex> lock(mutex_);
  book_ = true;
  pending_ = std::move(orders);
  // An order offered again loses its taken state. If it stayed in taken_, TakeConfirmed would find
  // it there first and never remove it from pending_.
  for (const nlohmann::ordered_json& order : pending_) taken_.erase(order.value("orderNumber", ""));
  // With a page size of 0 each page would be empty and still report hasNext, so a client would
  // page forever.
  page_size_ = page_size == 0 ? 1 : page_size;
}

std::vector<std::string> PlatformServer::PendingOrderNumbers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> numbers;
  for (const nlohmann::ordered_json& order : pending_) numbers.push_back(order.value("orderNumber", ""));
  return numbers;
}

// Called from ReplyFor with mutex_ already held, so it must not lock.
PlatformReply PlatformServer::BookPage(const std::string& page) const {
  // Negative pages are raised to 0 before the cast, which would otherwise turn them into huge
  // indexes.
  const size_t number = static_cast<size_t>(std::max<int64_t>(0, StrToIntDef(page, 0)));
  nlohmann::ordered_json orders = nlohmann::ordered_json::array();
  // With 5 orders and a page size of 2, page 1 holds indexes 2 and 3 and has a next page (4 < 5).
  // Page 2 holds only index 4 and is the last (6 < 5 is false). A page past the end is empty.
  for (size_t i = number * page_size_; i < pending_.size() && i < (number + 1) * page_size_; ++i)
    orders.push_back(pending_[i]);
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["orders"] = orders;
  reply["pagination"] = {
      {"page", number}, {"pageSize", page_size_}, {"hasNext", (number + 1) * page_size_ < pending_.size()}};
  return {200, reply.dump()};
}

// Runs with mutex_ held by Handle. A body of another shape or entity leaves the book as it was,
// and an unusable element is skipped without stopping the rest.
void PlatformServer::TakeConfirmed(const std::string& body) {
  const nlohmann::ordered_json envelope = nlohmann::ordered_json::parse(body, nullptr, false);
  if (!envelope.is_object() || envelope.value("entity", "") != "ORDERS" || !envelope.contains("payload") ||
      !envelope["payload"].is_string())
    return;
  const nlohmann::ordered_json payload =
      nlohmann::ordered_json::parse(envelope["payload"].get<std::string>(), nullptr, false);
  if (!payload.is_array()) return;
  for (const nlohmann::ordered_json& element : payload) {
    if (!element.is_object() || !element.contains("order") || !element["order"].is_object()) continue;
    const nlohmann::ordered_json& order = element["order"];
    const std::string number = order.value("orderNumber", "");
    auto taken = taken_.find(number);
    if (taken != taken_.end()) {
      // An order already off the book takes in each later patch whatever its status. In a merge
      // patch, members not named are kept and a null member is removed.
      taken->second.merge_patch(order);
      continue;
    }
    // A missing status counts as "PENDING", so such a patch does not take the order off the book.
    if (order.value("status", "PENDING") == "PENDING") continue;
    auto pending = std::find_if(pending_.begin(), pending_.end(),
                                [&](const nlohmann::ordered_json& o) { return o.value("orderNumber", "") == number; });
    if (pending == pending_.end()) continue;
    // The copy is made before erase() invalidates the iterator. An order with status "PENDING" and
    // total 5, patched with status "CONFIRMED", is kept as "CONFIRMED" with total 5.
    nlohmann::ordered_json kept = *pending;
    kept.merge_patch(order);
    taken_[number] = kept;
    pending_.erase(pending);
  }
}

nlohmann::ordered_json PlatformServer::PlatformOrder(const std::string& number) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const nlohmann::ordered_json& order : pending_)
    if (order.value("orderNumber", "") == number) return order;
  auto taken = taken_.find(number);
  return taken == taken_.end() ? nlohmann::ordered_json() : taken->second;
}

PlatformReply PlatformServer::ReplyFor(const std::string& method, const std::string& path, const std::string& page) {
  std::string key = Key(method, path);
  auto queued = queued_.find(key);
  // A used-up queue stays in the map, so it has to be tested for being empty as well. Two queued
  // 500s and a set 200 give 500, 500, then 200 from there on.
  if (queued != queued_.end() && !queued->second.empty()) {
    PlatformReply reply = std::move(queued->second.front());
    queued->second.pop_front();
    return reply;
  }
  auto set = replies_.find(key);
  if (set != replies_.end()) return set->second;
  if (book_ && method == "GET" && path == kOrdersPath) return BookPage(page);
  return DefaultReply(method, path);
}

void PlatformServer::Handle(const httplib::Request& req, httplib::Response& res) {
  PlatformReply reply;
  {
    // One lock covers the journal entry, the choice of reply and the book, so concurrent requests
    // cannot share a queued reply. It ends before any delay, so Journal() stays usable while a
    // slow reply waits.
    std::lock_guard<std::mutex> lock(mutex_);
    PlatformRequest entry{req.method, req.path, "", req.body, {}};
    // The query is cut from the raw target and so stays undecoded: "/x?a=1" gives "a=1".
    size_t q = req.target.find('?');
    if (q != std::string::npos) entry.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) entry.headers.emplace_back(name, value);
    journal_.push_back(std::move(entry));
    reply = ReplyFor(req.method, req.path, req.get_param_value("page"));
    // The book follows what the client is told: after a scripted 500 or a dropped reply the orders
    // are still pending.
    if (book_ && req.method == "PATCH" && req.path == kIngestionPath && reply.status >= 200 && reply.status < 300 &&
        !reply.drop)
      TakeConfirmed(req.body);
  }
  // A slow platform; the wait ends early when the server stops.
  if (reply.delay_ms > 0) {
    std::unique_lock<std::mutex> lock(stop_mutex_);
    stopping_cv_.wait_for(lock, std::chrono::milliseconds(reply.delay_ms), [this] { return stopping_; });
  }
  res.status = reply.status;
  // The 64 extra bytes keep the promised length above zero even for an empty body.
  if (reply.drop) {
    // Promise a body, then give up: the connection closes mid-reply.
    res.set_content_provider(reply.body.size() + 64, reply.content_type,
                             [](size_t, size_t, httplib::DataSink&) { return false; });
    return;
  }
  // The provider runs after Handle has returned, so it owns the body by move. With stall_after 10
  // and a 30-byte body, calls below offset 10 write up to that point; the call at offset 10 waits,
  // then returns false to end the connection.
  if (reply.stall_after > 0) {
    const size_t size = reply.body.size();
    res.set_content_provider(size, reply.content_type,
                             [this, body = std::move(reply.body), stall = reply.stall_after](
                                 size_t offset, size_t length, httplib::DataSink& sink) {
                               if (offset < stall)
                                 return sink.write(body.data() + offset, std::min(length, stall - offset));
                               // Counted before the wait, so a test can watch Stalled() to learn
                               // that the client is now stuck in mid-body.
                               ++stalled_;
                               std::unique_lock<std::mutex> lock(stop_mutex_);
                               stopping_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return stopping_; });
                               return false;
                             });
    return;
  }
  res.set_content(reply.body, reply.content_type.c_str());
}

bool HandshakeWithTls11(int port, std::string* error) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_security_level(ctx, 0);
  SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
  SSL_CTX_set_min_proto_version(ctx, TLS1_1_VERSION);
  SSL_CTX_set_max_proto_version(ctx, TLS1_1_VERSION);
  // Only the protocol version is in question here, so the certificate is left unchecked.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  bool ok = false;
  int fd = ConnectLoopback(port);
  if (fd < 0) {
    *error = "cannot connect";
  } else {
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    ok = SSL_connect(ssl) == 1;
    if (!ok) {
      char text[256];
      ERR_error_string_n(ERR_get_error(), text, sizeof text);
      *error = text;
    } else {
      SSL_shutdown(ssl);
    }
    // SSL_set_fd does not hand over ownership of the socket, so it is closed separately.
    SSL_free(ssl);
    close(fd);
  }
  SSL_CTX_free(ctx);
  return ok;
}

int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the kernel pick a free port, and getsockname reads back which one. listen() is
  // never called on it.
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace tarvo::test
