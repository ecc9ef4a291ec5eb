/*
 * Collects a response body in memory through a sink that refuses an oversized one early, from its
 * declared length, and otherwise at the first piece that would pass the limit.
 */
#include "net/http_client.hpp"

#include <algorithm>
#include <string>

namespace tt::net {

namespace {

class WholeBody final : public HttpBodySink {
 public:
  WholeBody(std::string& body, std::size_t limit, std::size_t spare) : body_(body), limit_(limit), spare_(spare) {}
  Status OnHead(const HttpHead& head) override {
    if (head.ContentLength && *head.ContentLength > limit_) return TooLarge();
    // A declared length is a hint from outside; never trust it with memory.
    constexpr uint64_t kMaxReserve = 16u << 20;
    if (head.ContentLength) {
      body_.reserve(static_cast<std::size_t>(std::min(*head.ContentLength, kMaxReserve)) + spare_);
    }
    return {};
  }
  Status OnData(std::string_view chunk) override {
    // body_ starts empty and never grows past limit_, so the subtraction can't wrap: with a limit
    // of 10 and 8 bytes held, a piece of 3 is refused and one of 2 fits.
    if (chunk.size() > limit_ - body_.size()) return TooLarge();
    body_.append(chunk);
    return {};
  }

 private:
  Status TooLarge() const { return Fail("body larger than " + std::to_string(limit_) + " bytes"); }

  std::string& body_;
  std::size_t limit_;
  std::size_t spare_;
};

}  // namespace

Result<HttpResponse> GetWhole(HttpClient& client, const std::string& url, std::size_t limit, std::size_t spare) {
  HttpResponse response;
  WholeBody sink(response.Body, limit, spare);
  response.Head = TT_TRY(client.Get(url, sink));
  return response;
}

}  // namespace tt::net
