#pragma once
// The real HttpClient: libcurl easy handles drawn from a pool, all sharing one
// connection cache, DNS cache and TLS session cache, so that many requests to
// one host (from one thread or many) reuse a few connections.

#include <mutex>
#include <string>
#include <vector>

#include "platform/curl_handles.hpp"
#include "platform/http_client.hpp"

namespace tt::platform {

class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient();
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  // See HttpClient::Get. Safe to call from many threads at once. The head
  // handed to the sink describes the final response; its content_length is
  // empty when the body was content-encoded (the declared length is then not
  // the length of the decoded body the sink receives). Transport errors read
  // "<libcurl's text>: <detail>"; a sink error is returned as the sink gave it.
  Result<HttpHead> Get(const std::string& url, HttpBodySink& sink) override;

 private:
  CurlEasy Acquire();
  void Release(CurlEasy easy);

  CurlShare share_;
  std::mutex locks_[CURL_LOCK_DATA_LAST];
  std::mutex pool_mutex_;
  std::vector<CurlEasy> pool_;
};

// The standard reason text of an HTTP status code ("Not Found" for 404), or
// "" for a code without one.
std::string StatusText(long code);

}  // namespace tt::platform
