/*
 * Checks VerifyEd25519 with key pairs made afresh on each run. One message is signed once, and a
 * table then varies the key, the message or the signature one at a time. A row without an error
 * text must be accepted; the others must fail with exactly that text, so the kinds of failure stay
 * distinct.
 */
#include "platform/signature.hpp"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <string>

#include "support/test_signing.hpp"

namespace tt::platform {
namespace {

// Makes a well-formed public key of the wrong algorithm, to get past PEM parsing and reach the
// check of the key's kind.
std::string EcPublicKeyPem() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // BIO_get_mem_data only points into the BIO's own buffer, so the bytes are copied before
  // BIO_free.
  std::string pem(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

TEST(VerifyEd25519, AcceptsOnlyTheExactBytesUnderTheReleaseKey) {
  const test::Ed25519KeyPair release = test::MakeEd25519KeyPair();
  const test::Ed25519KeyPair other = test::MakeEd25519KeyPair();
  // The explicit length keeps the bytes after the embedded NUL, which would otherwise end the
  // string.
  const std::string program = std::string("\x7f" "ELF\0\1\2 program bytes", 20);
  const std::string good = test::SignEd25519(release.private_pem, program);
  ASSERT_EQ(good.size(), kEd25519SignatureSize);

  std::string flipped = program;
  // Byte 5 lies just after the NUL, so a check that stopped there would miss the change from 1 to
  // 0.
  flipped[5] ^= 1;
  std::string bad_sig = good;
  // The length stays at 64, so this signature passes the size check and must fail in the
  // verification itself.
  bad_sig[0] ^= 0x80;

  struct Case {
    const char* name;
    std::string key, message, signature;
    const char* error;  // nullptr: accepted
  };
  const Case cases[] = {
      {"valid", release.public_pem, program, good, nullptr},
      {"no key built in", "", program, good, "this build has no release key"},
      {"signed by another key", other.public_pem, program, good, "signature does not match the release key"},
      {"message changed", release.public_pem, flipped, good, "signature does not match the release key"},
      {"message cut", release.public_pem, program.substr(0, 19), good, "signature does not match the release key"},
      {"signature changed", release.public_pem, program, bad_sig, "signature does not match the release key"},
      {"signature short", release.public_pem, program, good.substr(0, 63), "signature: expected 64 bytes, got 63"},
      {"signature empty", release.public_pem, program, "", "signature: expected 64 bytes, got 0"},
      {"key not PEM", "not a key", program, good, "release key: not a PEM public key"},
      {"private key given", release.private_pem, program, good, "release key: not a PEM public key"},
      {"key of another kind", EcPublicKeyPem(), program, good, "release key: not an Ed25519 key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status st = VerifyEd25519(c.key, c.message, c.signature);
    if (c.error == nullptr) {
      EXPECT_TRUE(st.has_value()) << st.error().Text();
    } else {
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().Text(), c.error);
    }
  }
}

}  // namespace
}  // namespace tt::platform
