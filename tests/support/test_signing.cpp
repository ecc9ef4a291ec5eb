/*
 * Makes Ed25519 key pairs as PEM text and signs messages with them through libcrypto. The private
 * PEM from MakeEd25519KeyPair can go straight into SignEd25519, and no state is kept between
 * calls. unique_ptr frees the libcrypto objects, and a failed step ends the process through Die
 * instead of returning an error.
 */
#include "support/test_signing.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tt::test {

namespace {

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "test_signing: %s failed\n", what);
  std::abort();
}

// Copies the text out, because BIO_get_mem_data only lends a pointer into the BIO's memory, which
// goes when the BIO is freed.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

}  // namespace

Ed25519KeyPair MakeEd25519KeyPair() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                          &EVP_PKEY_free);
  if (!key) Die("keygen");
  std::unique_ptr<BIO, decltype(&BIO_free)> priv(BIO_new(BIO_s_mem()), &BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> pub(BIO_new(BIO_s_mem()), &BIO_free);
  if (!priv || !pub) Die("BIO_new");
  if (PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) Die("write key");
  if (PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1) Die("write public key");
  return {BioText(priv.get()), BioText(pub.get())};
}

std::string SignEd25519(std::string_view private_pem, std::string_view message) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(private_pem.data(), static_cast<int>(private_pem.size())), &BIO_free);
  if (!bio) Die("BIO_new_mem_buf");
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  if (!key) Die("read private key");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The digest stays null because Ed25519 does its own hashing; naming one makes the init fail.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) Die("sign init");
  std::string sig(64, '\0');
  // len goes in as the room available and comes back as the number of bytes written.
  std::size_t len = sig.size();
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    Die("sign");
  }
  sig.resize(len);
  return sig;
}

}  // namespace tt::test
