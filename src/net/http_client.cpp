#include "net/http_client.hpp"

#include <algorithm>
#include <atomic>

#include "net/curl_http_client.hpp"

namespace tt::net {

namespace {

std::atomic<HttpClient*> g_override{nullptr};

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

HttpClient& DefaultHttpClient() {
  if (HttpClient* c = g_override.load(std::memory_order_acquire)) return *c;
  // Never destroyed: threads still fetching while the process exits must not
  // find the client gone.
  static CurlHttpClient* const real = new CurlHttpClient();
  return *real;
}

ScopedHttpClient::ScopedHttpClient(HttpClient& client) : previous_(g_override.exchange(&client)) {}

ScopedHttpClient::~ScopedHttpClient() { g_override.store(previous_); }

Result<HttpResponse> GetWhole(HttpClient& client, const std::string& url) {
  HttpResponse response;
  WholeBody sink(response.body);
  response.head = TT_TRY(client.Get(url, sink));
  return response;
}

}  // namespace tt::net
