#include "net/curl_options.hpp"

#include <optional>
#include <string>

#include "platform/native_io.hpp"
#include "net/stall_limit.hpp"

namespace tt::net {

namespace {

template <class T>
Status Set(CURL* easy, CURLoption option, T value) {
  if (CURLcode rc = curl_easy_setopt(easy, option, value); rc != CURLE_OK) {
    return Fail(std::string("setting up a request: ") + curl_easy_strerror(rc));
  }
  return {};
}

}  // namespace

Status SetCommonOptions(CURL* easy) {
  TT_TRY(Set(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  TT_TRY(Set(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  // The curl tool's convention, read on every request. Tests point it at
  // their own test CA; users can use it for a private proxy's CA.
  if (std::optional<std::string> ca = platform::GetEnv("CURL_CA_BUNDLE"); ca && !ca->empty()) {
    TT_TRY(Set(easy, CURLOPT_CAINFO, ca->c_str()));
  }
  // Addresses come from the mod database; only web addresses may be fetched,
  // also after a redirect (no file://, no ftp://).
  TT_TRY(Set(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  TT_TRY(Set(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  TT_TRY(Set(easy, CURLOPT_FOLLOWLOCATION, 1L));
  TT_TRY(Set(easy, CURLOPT_MAXREDIRS, 10L));
  TT_TRY(Set(easy, CURLOPT_CONNECTTIMEOUT, 30L));
  TT_TRY(Set(easy, CURLOPT_TIMEOUT, 0L));
  // No Accept-Encoding, and nothing decoded that was not asked for: a small
  // compressed answer could inflate to gigabytes in memory or on disk.
  TT_TRY(Set(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L));
  const StallLimit stall = TransferStallLimit();
  TT_TRY(Set(easy, CURLOPT_LOW_SPEED_LIMIT, stall.bytes_per_second));
  TT_TRY(Set(easy, CURLOPT_LOW_SPEED_TIME, stall.seconds));
  // A libcurl without HTTP/2 (the Windows build's) refuses the option.
  static const bool has_http2 = (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP2) != 0;
  if (has_http2) TT_TRY(Set(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS)));
  // A proxy's CONNECT answer is not the response the caller asked for.
  TT_TRY(Set(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  TT_TRY(Set(easy, CURLOPT_NOSIGNAL, 1L));
  // Larger pieces mean fewer writes for big release files.
  TT_TRY(Set(easy, CURLOPT_BUFFERSIZE, 128L * 1024L));
  // Page fetches run 10 at a time against one host; a cache smaller than that
  // would close connections that are about to be reused.
  TT_TRY(Set(easy, CURLOPT_MAXCONNECTS, 32L));
  return {};
}

Status SetHttpsOnly(CURL* easy) {
  TT_TRY(Set(easy, CURLOPT_PROTOCOLS_STR, "https"));
  return Set(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
}

}  // namespace tt::net
