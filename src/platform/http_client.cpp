/*
 * Supplies the process-wide HTTP client and a size-capped download into memory. GetWhole gives the
 * client a sink that appends to the response's own body, while the head comes from what Get
 * returns. DefaultHttpClient prefers the override set by a ScopedHttpClient, else a curl client
 * built on first use.
 */
#include "platform/http_client.hpp"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/curl_http_client.hpp"

namespace tt::platform {

namespace {

std::atomic<HttpClient*> g_override{nullptr};

class WholeBody final : public HttpBodySink {
 public:
  WholeBody(std::string& body, std::size_t limit) : body_(body), limit_(limit) {}
  Status OnHead(const HttpHead& head) override {
    if (head.content_length && *head.content_length > limit_) return TooLarge();
    // A declared length is a hint from outside; never trust it with memory.
    constexpr uint64_t kMaxReserve = 16u << 20;
    if (head.content_length) body_.reserve(static_cast<std::size_t>(std::min(*head.content_length, kMaxReserve)));
    return {};
  }
  Status OnData(std::string_view chunk) override {
    // body_ never outgrows limit_, so the subtraction can't wrap, while a sum of sizes could near
    // SIZE_MAX. OnHead's check isn't enough, as a response may declare no length.
    if (chunk.size() > limit_ - body_.size()) return TooLarge();
    body_.append(chunk);
    return {};
  }

 private:
  Status TooLarge() const { return Fail("body larger than " + std::to_string(limit_) + " bytes"); }

  std::string& body_;
  std::size_t limit_;
};

}  // namespace

HttpClient& DefaultHttpClient() {
  if (HttpClient* c = g_override.load(std::memory_order_acquire)) return *c;
  // Never destroyed: threads still fetching while the process exits must not
  // find the client gone.
  static CurlHttpClient* const real = new CurlHttpClient();
  return *real;
}

// Keeping the earlier override lets scopes nest. They must end in reverse order, or a client whose
// scope is over gets put back.
ScopedHttpClient::ScopedHttpClient(HttpClient& client) : previous_(g_override.exchange(&client)) {}

ScopedHttpClient::~ScopedHttpClient() { g_override.store(previous_); }

Result<HttpResponse> GetWhole(HttpClient& client, const std::string& url, std::size_t limit) {
  HttpResponse response;
  WholeBody sink(response.body, limit);
  response.head = TT_TRY(client.Get(url, sink));
  return response;
}

}  // namespace tt::platform
