#pragma once
// Constants fixed when the program is built (CMake cache variables).

#include <string>

namespace tt::config {

extern const char* const kVersionStamp;         // TANGLETHORNE_VERSION, may be empty
extern const char* const kModDBBase;            // TANGLETHORNE_MODDB_BASE
extern const char* const kSelfModID;            // TANGLETHORNE_SELF_MODID
extern const char* const kReleasePublicKeyPem;  // contents of TANGLETHORNE_RELEASE_PUBKEY, may be empty

inline constexpr const char* FallbackVersion = "v2.1.0";

// The stamped version, unless it is empty or "(devel)"; then FallbackVersion.
std::string BuildVersion();

}  // namespace tt::config
