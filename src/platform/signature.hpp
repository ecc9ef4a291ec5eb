#pragma once
// Checking that a downloaded release was signed by whoever holds the release
// key: an Ed25519 signature over the exact bytes, checked with libcrypto.

#include <string_view>

#include "base/error.hpp"

namespace tt::platform {

// Raw Ed25519 signatures are always this long.
inline constexpr std::size_t kEd25519SignatureSize = 64;

// Succeeds only when `signature` (raw, 64 bytes) is a valid Ed25519 signature
// of `message` under the PEM public key `publicKeyPem`.
// Errors: an empty key gives "this build has no release key"; a key that is
// not a PEM Ed25519 public key, a signature of the wrong length, and a
// signature that does not match each give an error saying which.
Status VerifyEd25519(std::string_view publicKeyPem, std::string_view message, std::string_view signature);

}  // namespace tt::platform
