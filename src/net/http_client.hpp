#pragma once
// The HTTP(S) client seam. The program makes one client over libcurl
// (CurlHttpClient) and hands it on; tests hand on a fake or point the real
// one at a local server.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tt::net {

// At most this many transfers at once in each fan-out (page fetches, lookups,
// downloads), and at most this many connections to one host.
inline constexpr std::size_t kTransfersAtOnce = 10;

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
  // Asked now and then while the transfer runs, also while nothing arrives:
  // true gives it up, as an interruption does.
  virtual bool Abandoned() const { return false; }
  // True when this response may only come over HTTPS, redirects included
  // (a signed program fetched in the clear could be swapped for an older
  // signed one). Asked once, before the request goes out.
  virtual bool HttpsOnly() const { return false; }
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // GET `url` (absolute, already escaped), following redirects. Transport
  // errors and sink errors are returned; the status is not judged here.
  virtual Result<HttpHead> Get(const std::string& url, HttpBodySink& sink) = 0;
};

// GET with the whole body in memory. A body of more than `limit` bytes fails
// with "body larger than <limit> bytes". A declared length is reserved at
// once, with `spare` bytes more for what the caller appends (a decoder's
// padding), so a large body is not copied as it grows.
struct HttpResponse {
  HttpHead head;
  std::string body;
};
Result<HttpResponse> GetWhole(HttpClient& client, const std::string& url, std::size_t limit = SIZE_MAX,
                              std::size_t spare = 0);

}  // namespace tt::net
