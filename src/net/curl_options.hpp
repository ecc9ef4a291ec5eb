#pragma once
// The options every request of the program carries, set in one place.

#include <curl/curl.h>

#include "base/error.hpp"

namespace tt::net {

// Sets on `easy` (fresh or curl_easy_reset) the options common to all
// requests: certificate verification on, CA file from $CURL_CA_BUNDLE when
// set and not empty (else the system store), only http and https (also
// after redirects), redirects followed, proxies from
// the environment (libcurl's own handling), connect timeout 30 s and no
// overall time limit, transparent gzip/deflate decoding, HTTP/2 over TLS when
// offered, and no request headers of our own. Fails only when libcurl refuses
// an option.
Status SetCommonOptions(CURL* easy);

// After SetCommonOptions: only https, also after redirects.
Status SetHttpsOnly(CURL* easy);

}  // namespace tt::net
