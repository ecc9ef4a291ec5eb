/*
 * Makes a throwaway certificate authority and a localhost server certificate signed by it, stored
 * as PEM files for TLS tests. Later runs and parallel test processes share one set under
 * TT_TEST_TMP_ROOT. A process that finds none builds it in a temporary folder and renames that
 * into place, so the final name appears with its files already inside. GetTestCerts does this once
 * per process.
 */
#include "support/test_certs.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace tt::test {

namespace {

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "test certificates: %s\n", what);
  std::abort();
}

EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) Die("key generation failed");
  return key;
}

// The context hands OpenSSL both certificates, because some values are computed: "hash" from the
// subject's public key, "keyid:always" from the issuer's key identifier. The key must therefore be
// set on `cert` before this is called.
void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr || X509_add_ext(cert, ext, -1) != 1) Die("extension failed");
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// Without an issuer the result is a CA that signs itself with `key`; with one it is a server
// certificate signed by issuer_key. The caller frees it.
X509* NewCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from a day ago, so a clock that is somewhat behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  if (issuer == nullptr) {
    AddExt(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server certificate's authority key identifier is taken from this one, so the CA must
    // carry it.
    AddExt(cert, signer, NID_subject_key_identifier, "hash");
  } else {
    AddExt(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExt(cert, signer, NID_ext_key_usage, "serverAuth");
    // Clients match the host they connect to against these names, so tests may use either
    // localhost or 127.0.0.1.
    AddExt(cert, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    AddExt(cert, signer, NID_authority_key_identifier, "keyid:always");
  }
  // Comes last because the signature covers every field and extension set above.
  if (X509_sign(cert, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) Die("signing failed");
  return cert;
}

FILE* OpenForWriting(const fs::path& path) {
#ifdef _WIN32
  return ::_wfopen(path.c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

void WriteCert(const fs::path& path, X509* cert) {
  FILE* f = OpenForWriting(path);
  if (f == nullptr || PEM_write_X509(f, cert) != 1) Die("writing a certificate failed");
  std::fclose(f);
}

void WriteKey(const fs::path& path, EVP_PKEY* key) {
  FILE* f = OpenForWriting(path);
  // No cipher or password is given, so the key is stored unencrypted and a server can load it
  // without a prompt.
  if (f == nullptr || PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) != 1) Die("writing a key failed");
  std::fclose(f);
}

TestCerts Make() {
  const fs::path dir = fs::path(TT_TEST_TMP_ROOT) / "test-certs";
  TestCerts certs{(dir / "ca.pem").string(), (dir / "server.pem").string(), (dir / "server-key.pem").string()};
  std::error_code ec;
  if (fs::exists(certs.key_file, ec)) return certs;

  std::random_device rd;
  // Placed beside the final folder so the rename stays within one file system; the process id and
  // random number keep parallel makers apart.
  const fs::path tmp = fs::path(TT_TEST_TMP_ROOT) / ("test-certs.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  fs::create_directories(tmp, ec);
  if (ec) Die("can't make the folder");

  EVP_PKEY* ca_key = NewKey();
  X509* ca = NewCert(ca_key, "Tanglethorne test CA", nullptr, nullptr, 1);
  EVP_PKEY* key = NewKey();
  X509* cert = NewCert(key, "localhost", ca, ca_key, 2);
  WriteCert(tmp / "ca.pem", ca);
  WriteCert(tmp / "server.pem", cert);
  // Written last: its presence marks a complete set.
  WriteKey(tmp / "server-key.pem", key);
  X509_free(cert);
  EVP_PKEY_free(key);
  X509_free(ca);
  EVP_PKEY_free(ca_key);

  // Another process may have won the race; then its set is used and ours goes.
  fs::rename(tmp, dir, ec);
  if (ec) fs::remove_all(tmp, ec);
  // Covers both outcomes of the rename: our set or another process's must be in place by now,
  // whatever made the rename fail.
  if (!fs::exists(certs.key_file, ec)) Die("the certificate folder is incomplete");
  return certs;
}

}  // namespace

const TestCerts& GetTestCerts() {
  // A local static is initialised once even when several threads call this together.
  static const TestCerts certs = Make();
  return certs;
}

}  // namespace tt::test
