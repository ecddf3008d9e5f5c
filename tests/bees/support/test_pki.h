// A throw-away certificate authority for the HTTPS tests, made once per test
// program with the openssl command-line tool in a temp folder (removed at
// exit): the CA's certificate (what the client is told to trust through
// TARVO_BEES_CA_BUNDLE), a server certificate for 127.0.0.1 and localhost, and
// one for another host name only.
#pragma once

#include <string>

namespace tarvo::test {

struct TestPki {
  std::string dir;
  std::string ca_cert;
  std::string server_cert, server_key;          // 127.0.0.1, localhost
  std::string wrong_host_cert, wrong_host_key;  // wrong.example only
};

// Raises std::runtime_error with openssl's output when a step fails.
const TestPki& TestCertificates();

}  // namespace tarvo::test
