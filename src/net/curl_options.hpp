#pragma once
// The options every request of the program carries, set in one place.

#include <curl/curl.h>

#include "base/error.hpp"
#include "net/client_options.hpp"

namespace tt::net {

// Sets on `easy` (fresh or curl_easy_reset) the options common to all
// requests: certificate verification on, the CA file of `options` when it
// has one (else the system store), only http and https (also after
// redirects), redirects followed, proxies from the environment (libcurl's
// own handling), connect timeout 30 s and no overall time limit but the
// stall limit of `options`, no content decoding (bodies arrive as sent),
// HTTP/2 over TLS when offered, and no request headers of our own. The
// connection cache is the multi handle's (CurlHttpClient). Fails only when
// libcurl refuses an option.
Status SetCommonOptions(CURL* easy, const ClientOptions& options);

// After SetCommonOptions: only https, also after redirects.
Status SetHttpsOnly(CURL* easy);

}  // namespace tt::net
