#pragma once
// Ed25519 keys and signatures made by the tests, as a release would be signed.

#include <string>
#include <string_view>

namespace tt::test {

struct Ed25519KeyPair {
  std::string private_pem;  // PKCS#8
  std::string public_pem;   // SubjectPublicKeyInfo
};

// A fresh key pair; aborts the test binary if libcrypto fails.
Ed25519KeyPair MakeEd25519KeyPair();

// The raw 64-byte signature of `message`; aborts on a bad key.
std::string SignEd25519(std::string_view private_pem, std::string_view message);

}  // namespace tt::test
