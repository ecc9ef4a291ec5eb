#pragma once
// A test certificate authority and a server certificate it signed, for HTTPS
// servers in tests. The server certificate names DNS "localhost" and IP
// 127.0.0.1, so use https://localhost:<port>/ (some TLS stacks match DNS
// names only). Generated once into the build tree and shared by every test
// process; no system store trusts the CA, so a client trusts it only when
// told to (CURL_CA_BUNDLE=ca_file).

#include <string>

namespace tt::test {

struct TestCerts {
  std::string ca_file;    // PEM certificate of the test CA
  std::string cert_file;  // PEM server certificate
  std::string key_file;   // PEM private key of the server certificate
};

// The paths of the files, made on first use. Safe to call from parallel test
// processes: files are made in a private folder and renamed into place whole.
// Aborts the test program when they can't be made (no test can go on then).
const TestCerts& GetTestCerts();

}  // namespace tt::test
