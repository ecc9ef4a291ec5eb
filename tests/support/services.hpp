#pragma once
// update::Services for in-process tests, built the way main builds them: the
// given settings, an HTTP client (the real one unless the test hands in its
// own) and the cached page source over it. Converts to the record itself:
//
//   test::TestServices services(settings, &fake);
//   update::Download(services, u);

#include <memory>

#include "config/settings.hpp"
#include "moddb/page_source.hpp"
#include "net/curl_http_client.hpp"
#include "update/services.hpp"

namespace tt::test {

class TestServices {
 public:
  explicit TestServices(config::Settings settings = config::Defaults(), net::HttpClient* http = nullptr);
  // Its page source's end waits for the cache writes, so none outlives the
  // test's folders.
  ~TestServices() = default;
  TestServices(const TestServices&) = delete;
  TestServices& operator=(const TestServices&) = delete;

  operator const update::Services&() const { return services_; }
  const config::Settings& settings() const { return settings_; }
  // Blocks until the page-cache writes started so far have finished.
  void WaitForCacheWrites() { pages_.WaitForCacheWrites(); }

 private:
  config::Settings settings_;
  std::unique_ptr<net::CurlHttpClient> own_;
  net::HttpClient& http_;
  moddb::CachedPageSource pages_;
  update::Services services_;
};

}  // namespace tt::test
