#pragma once
// An in-memory HttpClient: serves canned responses by exact URL and records
// every request. Safe to call from several threads.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "net/http_client.hpp"

namespace tt::test {

class FakeHttpClient : public net::HttpClient {
 public:
  struct Response {
    long status = 200;
    std::string body;
    std::optional<Error> error;  // a transport error instead of a response
  };

  // Serves `response` for `url` from now on (replacing an earlier one).
  void Serve(const std::string& url, Response response);

  // An unknown URL fails with the transport error "fake: no response for <url>".
  Result<net::HttpHead> Get(const std::string& url, net::HttpBodySink& sink) override;

  // Every URL asked for so far, in order.
  std::vector<std::string> Requests() const;
  void ClearRequests();

 private:
  mutable std::mutex mu_;
  std::map<std::string, Response> responses_;
  std::vector<std::string> requests_;
};

}  // namespace tt::test
