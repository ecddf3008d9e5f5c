// The libcurl transport against the test platform on loopback: TLS checks,
// time-outs, dropped and refused connections, redirects, the settings and the
// fault seam.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

#include "bees/transport.h"
#include "tests/bees/support/bees_fixture.h"
#include "tests/bees/support/platform_server.h"

namespace tarvo::bees {
namespace {

using test::PlatformReply;
using test::PlatformServer;
using test::PlatformTls;

// Reads the settings from the environment on each call, so a test must call env.Set before Post
// for a value to count.
HttpResponse Post(const std::string& url, const std::string& body = "{}") {
  HttpRequest request;
  request.method = "POST";
  request.url = url + PlatformServer::kIngestionPath;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = body;
  TransportSettings s = TransportSettingsFromEnv();
  request.connect_timeout_ms = s.connect_timeout_ms;
  request.timeout_ms = s.timeout_ms;
  return NewTransport(s)->Send(request);
}

// One server set-up, whether the client is told to trust the test CA, and the transport error
// expected from that pair.
struct TlsCase {
  const char* name;
  PlatformTls tls;
  bool trust_test_ca;
  TransportError error;
};

// Makes gtest print the case name in its messages instead of the raw bytes of the struct.
void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

class TransportTlsTest : public ::testing::TestWithParam<TlsCase> {
 protected:
  // Built before the test body and destroyed after it, so each case starts from the same variables
  // and leaves none of its own behind.
  test::PlatformEnv env;
};

TEST_P(TransportTlsTest, ChecksTheServer) {
  const TlsCase& c = GetParam();
  // Without the bundle the client has no reason to trust the throw-away CA, so an otherwise good
  // certificate has to be refused.
  if (!c.trust_test_ca) env.Set("TARVO_BEES_CA_BUNDLE", std::nullopt);
  PlatformServer server(c.tls);
  // Shows first that the server completes a TLS 1.1 handshake. Otherwise a server that cannot
  // speak TLS at all would pass as a refusal by the client. The probe sends no HTTP request, so
  // the journal stays empty for the check below.
  if (c.tls == PlatformTls::kTls11Only) {
    std::string why;
    ASSERT_TRUE(test::HandshakeWithTls11(server.Port(), &why)) << "the server must really speak TLS 1.1: " << why;
  }
  HttpResponse r = Post(server.BaseURL());
  EXPECT_EQ(r.error, c.error) << TransportErrorName(r.error) << ": " << r.error_text;
  if (c.error == TransportError::kNone) {
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(r.body, "{\"status\":\"ACCEPTED\"}");
  } else {
    EXPECT_FALSE(r.error_text.empty());
    // A status of -1 means that no HTTP reply was accepted.
    EXPECT_EQ(r.status, -1);
    // Nothing reached the handler.
    EXPECT_TRUE(server.Journal().empty());
  }
}

// Each failing case differs from the trusted one in a single input, so the error can be put down
// to that input.
const TlsCase kTlsCases[] = {
    {"TrustedServer", PlatformTls::kGood, true, TransportError::kNone},
    {"WrongHostCertificate", PlatformTls::kWrongHost, true, TransportError::kTls},
    {"Tls11OnlyServer", PlatformTls::kTls11Only, true, TransportError::kTls},
    {"CaNotTrusted", PlatformTls::kGood, false, TransportError::kTls},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Tls, TransportTlsTest, ::testing::ValuesIn(kTlsCases),
                         [](const ::testing::TestParamInfo<TlsCase>& i) { return std::string(i.param.name); });

class TransportTest : public ::testing::Test {
 protected:
  test::PlatformEnv env;
};

TEST_F(TransportTest, SendsMethodHeadersAndBodyAsGiven) {
  PlatformServer server;
  for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
    // Leaves the journal with just the current method's request, which the checks then read as
    // entry 0.
    server.ClearJournal();
    HttpRequest request;
    request.method = method;
    request.url = server.BaseURL() + PlatformServer::kIngestionPath + "?a=1";
    request.headers = {{"Country", "ZA"}, {"RequestTraceId", "t-1"}};
    request.body = std::string(method) == "GET" ? "" : "{\"x\":1}";
    HttpResponse r = NewTransport(TransportSettingsFromEnv())->Send(request);
    // The default reply to this GET is a 404, yet Failed() must be false: it reports transport
    // errors, not HTTP statuses.
    ASSERT_FALSE(r.Failed()) << r.error_text;
    auto journal = server.Journal();
    ASSERT_EQ(journal.size(), 1u) << method;
    EXPECT_EQ(journal[0].method, method);
    EXPECT_EQ(journal[0].query, "a=1");
    EXPECT_EQ(journal[0].Header("Country"), "ZA");
    EXPECT_EQ(journal[0].Header("RequestTraceId"), "t-1");
    EXPECT_EQ(journal[0].body, request.body) << method;
    // libcurl can add an Expect header by itself when a request has a body; none may reach the
    // server.
    EXPECT_FALSE(journal[0].HasHeader("Expect"));
  }
}

TEST_F(TransportTest, SlowReplyTimesOut) {
  // Half a second against a reply held back for 5000 ms. The server's destructor cuts that wait
  // short, so the test does not last the full delay.
  env.Set("TARVO_BEES_TIMEOUT", "0.5");
  PlatformServer server;
  server.Set("POST", PlatformServer::kIngestionPath, {200, "{}", "application/json", 5000});
  HttpResponse r = Post(server.BaseURL());
  EXPECT_EQ(r.error, TransportError::kTimeout) << r.error_text;
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(r.body.empty());
}

// A reply over the bound is given up while it arrives; one at the bound is whole.
TEST_F(TransportTest, ReplyOverTheBoundIsAbandoned) {
  PlatformServer server;
  // The body is 52430 bytes, one more than the first bound.
  const std::string body(52429 + 1, 'b');
  server.Set("POST", PlatformServer::kIngestionPath, {200, body, "text/plain"});
  HttpRequest request;
  request.method = "POST";
  request.url = server.BaseURL() + PlatformServer::kIngestionPath;
  request.max_reply_bytes = 52429;  // 0.05 MB
  HttpResponse r = NewTransport(TransportSettingsFromEnv())->Send(request);
  EXPECT_EQ(r.error, TransportError::kTooLarge) << r.error_text;
  EXPECT_EQ(r.error_text, "reply larger than 0.05 MB");
  // The part that had already arrived is not handed to the caller.
  EXPECT_TRUE(r.body.empty());
  // The same reply with the bound raised to exactly 52430 bytes must come through, which shows
  // that the bound is inclusive.
  request.max_reply_bytes = static_cast<int64_t>(body.size());
  r = NewTransport(TransportSettingsFromEnv())->Send(request);
  EXPECT_EQ(r.error, TransportError::kNone) << r.error_text;
  EXPECT_EQ(r.body, body);
}

// The abandon callback is asked while the request waits and ends it at once.
TEST_F(TransportTest, AbandonedRequestEndsAtOnce) {
  PlatformServer server;
  server.Set("POST", PlatformServer::kIngestionPath, {200, "{}", "application/json", 5000});
  HttpRequest request;
  request.method = "POST";
  request.url = server.BaseURL() + PlatformServer::kIngestionPath;
  const auto start = std::chrono::steady_clock::now();
  int asked = 0;
  // Answers false for the first 200 ms and true afterwards, so the request can end early only if
  // the callback is asked repeatedly.
  request.abandon = [&] {
    ++asked;
    return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200);
  };
  HttpResponse r = NewTransport(TransportSettingsFromEnv())->Send(request);
  EXPECT_EQ(r.error, TransportError::kAbandoned) << r.error_text;
  EXPECT_EQ(r.error_text, "request abandoned: the service is stopping");
  // The limit lies below the 5000 ms delay, so a request that waited for the reply would fail
  // here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4000));
  EXPECT_GE(asked, 2);
}

TEST_F(TransportTest, DroppedReplyIsAReset) {
  PlatformServer server;
  // The last two values are delay_ms 0 and drop true. The client gets a 200 status line and
  // headers, but a body cut short must still count as a reset.
  server.Set("POST", PlatformServer::kIngestionPath, {200, "{\"a\":1}", "application/json", 0, true});
  HttpResponse r = Post(server.BaseURL());
  EXPECT_EQ(r.error, TransportError::kReset) << r.error_text;
  EXPECT_TRUE(r.body.empty());
}

TEST_F(TransportTest, ClosedPortIsRefused) {
  // No server is created; ClosedPort gives a port that nothing listens on.
  HttpResponse r = Post("https://127.0.0.1:" + std::to_string(test::ClosedPort()));
  EXPECT_EQ(r.error, TransportError::kRefused) << r.error_text;
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.status_line, "");
}

TEST_F(TransportTest, PlainHttpIsNeverUsed) {
  PlatformServer server;
  std::string url = server.BaseURL();
  // Replaces the five letters of "https" and keeps host and port, so the URL still points at the
  // running server.
  url.replace(0, 5, "http");
  HttpResponse r = Post(url);
  // Refused before any connection is made (not a failed TLS handshake).
  EXPECT_EQ(r.error, TransportError::kOther) << r.error_text;
  // The prefix checked next is in capitals, so a lower-case "http" has to come from the text after
  // it.
  EXPECT_NE(r.error_text.find("http"), std::string::npos) << r.error_text;
  EXPECT_EQ(r.error_text.substr(0, 12), "HTTPS only: ");
  EXPECT_TRUE(server.Journal().empty());
}

TEST_F(TransportTest, RedirectIsNotFollowed) {
  PlatformServer server;
  server.Set("POST", PlatformServer::kIngestionPath, {302, "", "text/plain"});
  HttpResponse r = Post(server.BaseURL());
  // A 302 is a complete reply, so it is no transport error and its status goes to the caller as it
  // is.
  EXPECT_FALSE(r.Failed()) << r.error_text;
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.status_line, "HTTP/1.1 302 Found");
  EXPECT_EQ(server.Journal().size(), 1u);
}

// value goes into both time-out variables, and timeout_ms is the total time-out expected from it.
struct SettingCase {
  const char* name;
  const char* value;  // nullptr: unset
  int64_t timeout_ms;
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class TransportSettingsTest : public ::testing::TestWithParam<SettingCase> {
 protected:
  test::PlatformEnv env;
};

TEST_P(TransportSettingsTest, TimeOutsAreAlwaysFinite) {
  const SettingCase& c = GetParam();
  env.Set("TARVO_BEES_TIMEOUT", c.value ? std::optional<std::string>(c.value) : std::nullopt);
  env.Set("TARVO_BEES_CONNECT_TIMEOUT", c.value ? std::optional<std::string>(c.value) : std::nullopt);
  TransportSettings s = TransportSettingsFromEnv();
  EXPECT_EQ(s.timeout_ms, c.timeout_ms);
  // An expected 60000 marks the cases that fall back to the defaults, where the connect time-out
  // is 15000. A usable value applies to both: "0.25" gives 250 and 250, while "-3" gives 60000 and
  // 15000.
  EXPECT_EQ(s.connect_timeout_ms, c.timeout_ms == 60000 ? 15000 : c.timeout_ms);
}

const SettingCase kSettingCases[] = {
    {"Unset", nullptr, 60000}, {"WholeSeconds", "2", 2000},   {"Fraction", "0.25", 250}, {"Zero", "0", 60000},
    {"Negative", "-3", 60000}, {"NotANumber", "soon", 60000}, {"Blank", "", 60000},
};

INSTANTIATE_TEST_SUITE_P(Settings, TransportSettingsTest, ::testing::ValuesIn(kSettingCases),
                         [](const ::testing::TestParamInfo<SettingCase>& i) { return std::string(i.param.name); });

// kind is the error that the armed request must report.
struct FaultCase {
  const char* name;
  TransportError kind;
  bool request_sent;  // the server saw the failing request
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class TransportFaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  test::PlatformEnv env;
};

TEST_P(TransportFaultTest, FailsTheNthRequestOnly) {
  const FaultCase& c = GetParam();
  PlatformServer server;
  // Requests are counted from 1 after arming, so the second Post fails and the third must work
  // again without a Disarm.
  TransportFaults::Arm(2, c.kind);
  HttpResponse first = Post(server.BaseURL(), "1");
  HttpResponse second = Post(server.BaseURL(), "2");
  HttpResponse third = Post(server.BaseURL(), "3");
  // The failed request counts as a call as well.
  EXPECT_EQ(TransportFaults::Calls(), 3);
  EXPECT_FALSE(first.Failed());
  EXPECT_FALSE(third.Failed());
  EXPECT_EQ(second.error, c.kind);
  EXPECT_EQ(second.status, -1);
  EXPECT_TRUE(second.body.empty());
  std::string bodies;
  for (const auto& r : server.Journal()) bodies += r.body;
  // Each request has its own digit as body, so the joined journal shows which ones arrived: "13"
  // means that the second never left the client.
  EXPECT_EQ(bodies, c.request_sent ? "123" : "13");
}

// A time-out or a reset can strike after the server has handled the request, so a caller cannot
// take either as proof that nothing happened. A refused connection or a failed handshake comes
// before anything is sent.
const FaultCase kFaultCases[] = {
    {"TimeOut", TransportError::kTimeout, true},
    {"Refused", TransportError::kRefused, false},
    {"Reset", TransportError::kReset, true},
    {"Tls", TransportError::kTls, false},
};

INSTANTIATE_TEST_SUITE_P(Faults, TransportFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarvo::bees
