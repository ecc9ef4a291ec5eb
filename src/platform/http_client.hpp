#pragma once
// The HTTP(S) client seam. The program uses one process-wide client over
// libcurl (DefaultHttpClient); tests swap in a fake or point at a local server.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tt::platform {

struct HttpHead {
  long status = 0;                       // final status after redirects
  std::string status_line;               // "404 Not Found" (code and reason)
  std::optional<uint64_t> content_length;  // declared length, if any
};

// Receives one response as it arrives.
class HttpBodySink {
 public:
  virtual ~HttpBodySink() = default;
  // Called once, for the final response (after redirects), before any data.
  // An error aborts the transfer and is what Get returns.
  virtual Status OnHead(const HttpHead& head) = 0;
  // Called for each piece of the (decompressed) body. An error aborts.
  virtual Status OnData(std::string_view chunk) = 0;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GET `url` (absolute, already escaped), following redirects. Transport
  // errors and sink errors are returned; the status is not judged here.
  virtual Result<HttpHead> Get(const std::string& url, HttpBodySink& sink) = 0;
};

// The process-wide client (real unless a test swapped it).
HttpClient& DefaultHttpClient();

// Replaces the process-wide client for the lifetime of this object.
class ScopedHttpClient {
 public:
  explicit ScopedHttpClient(HttpClient& client);
  ~ScopedHttpClient();
  ScopedHttpClient(const ScopedHttpClient&) = delete;
  ScopedHttpClient& operator=(const ScopedHttpClient&) = delete;

 private:
  HttpClient* previous_;
};

// GET with the whole body in memory. A body of more than `limit` bytes fails
// with "body larger than <limit> bytes".
struct HttpResponse {
  HttpHead head;
  std::string body;
};
Result<HttpResponse> GetWhole(HttpClient& client, const std::string& url, std::size_t limit = SIZE_MAX);

}  // namespace tt::platform
