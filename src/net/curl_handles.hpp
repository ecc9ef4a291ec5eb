#pragma once
// Owning wrappers for libcurl handles, so that no path can leak one, and the
// one-time library set-up every user of libcurl goes through first.

#include <curl/curl.h>

#include <memory>
#include <string>

namespace tt::net {

// Runs curl_global_init exactly once per process, whichever thread comes
// first; later and concurrent calls wait for that one. Call it before any
// other libcurl function. Never cleaned up: the process ends instead.
void EnsureCurlGlobalInit();

struct CurlEasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct CurlMultiDeleter {
  // Handles still added to the multi must be removed (and cleaned up) first.
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct CurlShareDeleter {
  void operator()(CURLSH* h) const { curl_share_cleanup(h); }
};
struct CurlUrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct CurlFreeDeleter {
  void operator()(char* s) const { curl_free(s); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlShare = std::unique_ptr<CURLSH, CurlShareDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
// Text that libcurl allocated (curl_url_get, curl_easy_escape, ...).
using CurlString = std::unique_ptr<char, CurlFreeDeleter>;

// The text of a libcurl result code, with the detail the easy handle kept in
// its error buffer when there is one: "Couldn't connect to server: Failed to
// connect to 127.0.0.1 port 1: Connection refused".
std::string CurlErrorText(CURLcode code, const char* detail);

}  // namespace tt::net
