/*
 * Makes the test certificates by running the openssl tool in a fresh temp folder: first the CA,
 * then two server certificates signed by it. The first call of TestCertificates() does the work,
 * and later calls return the same paths.
 */
#include "tests/bees/support/test_pki.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarvo::test {

namespace {

namespace fs = std::filesystem;

// Removes the folder at exit.
struct Cleanup {
  std::string dir;
  ~Cleanup() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// The temporary stream closes at the end of the statement, so the text is on disk before openssl
// reads it.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Runs one openssl command in dir (paths inside it are plain names).
void OpenSsl(const std::string& dir, const std::string& args) {
  std::string log = dir + "/openssl.log";
  std::string command = "cd '" + dir + "' && openssl " + args + " >'" + log + "' 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    throw std::runtime_error("openssl " + args + " failed: " + text.str());
  }
}

void IssueServerCertificate(const std::string& dir, const std::string& name, const std::string& alt_names) {
  // Clients match the host against subjectAltName, so alt_names decides which addresses the
  // certificate is good for; the CN is just a label.
  Write(dir + "/" + name + ".ext", "subjectAltName=" + alt_names +
                                       "\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                       "extendedKeyUsage=serverAuth\n");
  OpenSsl(dir, "req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name + ".key -out " + name +
                   ".csr -subj /CN=" + name);
  OpenSsl(dir, "x509 -req -in " + name + ".csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 30 -out " + name +
                   ".crt -extfile " + name + ".ext");
}

TestPki Make(const std::string& dir) {
  OpenSsl(dir,
          "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.crt -days 30 "
          "-subj '/CN=Tarvo Test CA' -addext 'basicConstraints=critical,CA:TRUE' "
          "-addext 'keyUsage=critical,keyCertSign,cRLSign'");
  // Both certificates need ca.crt and ca.key from the step before.
  IssueServerCertificate(dir, "server", "DNS:localhost,IP:127.0.0.1");
  IssueServerCertificate(dir, "wronghost", "DNS:wrong.example");
  return {
      dir, dir + "/ca.crt", dir + "/server.crt", dir + "/server.key", dir + "/wronghost.crt", dir + "/wronghost.key"};
}

}  // namespace

const TestPki& TestCertificates() {
  static Cleanup cleanup;
  static const TestPki pki = [] {
    std::string pattern = (fs::temp_directory_path() / ("tarvo-pki-" + std::to_string(getpid()) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
    // mkdtemp has replaced the X's in pattern with the real name. Recording it before Make runs
    // means that the folder is removed at exit even when an openssl step throws.
    cleanup.dir = pattern;
    return Make(pattern);
  }();
  return pki;
}

}  // namespace tarvo::test
