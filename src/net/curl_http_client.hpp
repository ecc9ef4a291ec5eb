#pragma once
// The real HttpClient: every transfer runs on one libcurl multi handle driven
// by one worker thread, so that requests to one host from many threads reuse
// a few connections, and share a single multiplexed one when the server
// speaks HTTP/2.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/client_options.hpp"
#include "net/curl_handles.hpp"
#include "net/http_client.hpp"

namespace tt::net {

class CurlHttpClient final : public HttpClient {
 public:
  // `options` hold for every request: the program reads them once at start-up.
  explicit CurlHttpClient(ClientOptions options = {});
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  // See HttpClient::Get. Safe to call from many threads at once; blocks the
  // caller until the transfer ends. At most kTransfersAtOnce transfers run
  // at once; the others wait their turn in the order they came. The sink runs on the client's worker
  // thread (never on two threads at once, and never after Get returns), so a
  // slow sink holds up the other transfers, and a sink must not call Get on
  // the same client (that Get fails at once rather than deadlock). The head
  // handed to the sink describes the final response. Nothing is decoded: the
  // sink gets the body as sent, and ContentLength is the length the server
  // declared (empty when it declared none, as with a chunked body), which a
  // sink must still check against what arrives. Transport errors read
  // "Get \"<url>\": <libcurl's text>: <detail>"; a sink error is returned as
  // the sink gave it; an interruption as ErrInterrupted.
  Result<HttpHead> Get(const std::string& url, HttpBodySink& sink) override;

 private:
  struct Job;  // one transfer handed to the worker
  void drive();

  const ClientOptions options_;
  CurlShare share_;
  std::mutex locks_[CURL_LOCK_DATA_LAST];

  CurlMulti multi_;
  std::mutex queue_mutex_;
  std::vector<Job*> incoming_;  // guarded by queue_mutex_
  bool stopping_ = false;       // guarded by queue_mutex_
  std::thread driver_;
};

// The standard reason text of an HTTP status code ("Not Found" for 404), or
// "" for a code without one.
std::string StatusText(long code);

}  // namespace tt::net
