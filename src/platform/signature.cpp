/*
 * Checks an Ed25519 signature in stages, each with its own error: the PEM key is parsed, its type
 * and the signature's length are checked, and only then is the message verified. The libcrypto
 * objects are held by smart pointers, so every early return frees them.
 */
#include "platform/signature.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

namespace tt::platform {

namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

Status VerifyEd25519(std::string_view publicKeyPem, std::string_view message, std::string_view signature) {
  if (publicKeyPem.empty()) return Fail("this build has no release key");
  // libcrypto queues its reasons per thread; they are not ours to pass on.
  struct ClearErrors {
    // Declared before the smart pointers, so it runs after them and also clears what their release
    // might queue.
    ~ClearErrors() { ERR_clear_error(); }
  } clear_errors;

  // The BIO reads the caller's bytes in place, without a copy, so the key text must outlive it.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
  if (!bio) return Fail("release key: out of memory");
  std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key) return Fail("release key: not a PEM public key");
  // Any other key type would let a differently-shaped signature through.
  if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return Fail("release key: not an Ed25519 key");

  // Checked apart from the verification so that a truncated or encoded signature is reported by
  // its size, not as a mismatch.
  if (signature.size() != kEd25519SignatureSize) {
    return Fail("signature: expected " + std::to_string(kEd25519SignatureSize) + " bytes, got " +
                std::to_string(signature.size()));
  }

  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx) return Fail("signature: out of memory");
  // Ed25519 hashes internally, so no digest is named.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return Fail("signature: cannot set up verification");
  }
  // Ed25519 takes the message in one call, so it must be in memory whole. The result is 1 for a
  // match, 0 for a mismatch and possibly negative for other failures; anything but 1 is refused.
  int ok = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size());
  if (ok != 1) return Fail("signature does not match the release key");
  return {};
}

}  // namespace tt::platform
