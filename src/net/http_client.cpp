#include "net/http_client.hpp"

#include <algorithm>

namespace tt::net {

namespace {

class WholeBody final : public HttpBodySink {
 public:
  explicit WholeBody(std::string& body) : body_(body) {}
  Status OnHead(const HttpHead& head) override {
    // A declared length is a hint from outside; never trust it with memory.
    constexpr uint64_t kMaxReserve = 16u << 20;
    if (head.content_length) body_.reserve(static_cast<std::size_t>(std::min(*head.content_length, kMaxReserve)));
    return {};
  }
  Status OnData(std::string_view chunk) override {
    body_.append(chunk);
    return {};
  }

 private:
  std::string& body_;
};

}  // namespace

Result<HttpResponse> GetWhole(HttpClient& client, const std::string& url) {
  HttpResponse response;
  WholeBody sink(response.body);
  response.head = TT_TRY(client.Get(url, sink));
  return response;
}

}  // namespace tt::net
