#include "net/curl_handles.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tt::net {

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      // Nothing network-related can work after this; say so rather than fail
      // every request with an obscure error.
      std::fputs("libcurl could not be initialised\n", stderr);
      std::abort();
    }
  });
}

std::string CurlErrorText(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && *detail != '\0') {
    std::string d(detail);
    while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.pop_back();
    text += ": " + d;
  }
  return text;
}

}  // namespace tt::net
