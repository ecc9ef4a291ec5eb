/*
 * Answers Get from a map of canned responses and logs each URL before looking it up, so failed
 * requests are logged too. The mutex covers the map and the log, but not the calls into the sink.
 */
#include "support/fake_http_client.hpp"

namespace tt::test {

void FakeHttpClient::Serve(const std::string& url, Response response) {
  std::lock_guard lock(mu_);
  responses_[url] = std::move(response);
}

Result<net::HttpHead> FakeHttpClient::Get(const std::string& url, net::HttpBodySink& sink) {
  Response response;
  {
    std::lock_guard lock(mu_);
    requests_.push_back(url);
    auto it = responses_.find(url);
    if (it == responses_.end()) return Fail("fake: no response for " + url);
    // Copied so that the lock can be dropped before the sink runs; a sink may then call back into
    // this client.
    response = it->second;
  }
  if (response.error) return Fail(*response.error);
  net::HttpHead head;
  head.Status = response.status;
  head.StatusLine = std::to_string(response.status);
  head.ContentLength = response.body.size();
  TT_TRY(sink.OnHead(head));
  // Two pieces, so a sink that keeps only the last one shows.
  std::string_view body = response.body;
  // A body of 3 bytes goes out as 1 and 2; one of a single byte starts with an empty piece.
  std::size_t half = body.size() / 2;
  TT_TRY(sink.OnData(body.substr(0, half)));
  TT_TRY(sink.OnData(body.substr(half)));
  return head;
}

std::vector<std::string> FakeHttpClient::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void FakeHttpClient::ClearRequests() {
  std::lock_guard lock(mu_);
  requests_.clear();
}

}  // namespace tt::test
