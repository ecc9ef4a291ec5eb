#include "net/curl_options.hpp"

#include <string>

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

Status SetCommonOptions(CURL* easy, const ClientOptions& options) {
  TT_TRY(Set(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  TT_TRY(Set(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  if (!options.CaFile.empty()) TT_TRY(Set(easy, CURLOPT_CAINFO, options.CaFile.c_str()));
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
  TT_TRY(Set(easy, CURLOPT_LOW_SPEED_LIMIT, options.Stall.BytesPerSecond));
  TT_TRY(Set(easy, CURLOPT_LOW_SPEED_TIME, options.Stall.Seconds));
  // A libcurl without HTTP/2 (the Windows build's) refuses the option.
  static const bool has_http2 = (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP2) != 0;
  if (has_http2) TT_TRY(Set(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS)));
  // A proxy's CONNECT answer is not the response the caller asked for.
  TT_TRY(Set(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  TT_TRY(Set(easy, CURLOPT_NOSIGNAL, 1L));
  // Larger pieces mean fewer writes for big release files.
  TT_TRY(Set(easy, CURLOPT_BUFFERSIZE, 128L * 1024L));
  return {};
}

Status SetHttpsOnly(CURL* easy) {
  TT_TRY(Set(easy, CURLOPT_PROTOCOLS_STR, "https"));
  return Set(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
}

}  // namespace tt::net
