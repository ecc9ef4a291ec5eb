/*
 * Hands each libFuzzer input to the manifest body as a view, uncopied.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_bodies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tt::fuzz::Manifest(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
