/*
 * Ties settings, an HTTP client and a cached page source into one services record, making a curl
 * client of its own only when the test passes none.
 */
#include "support/services.hpp"

namespace tt::test {

namespace {
std::unique_ptr<net::CurlHttpClient> RealUnless(net::HttpClient* given) {
  return given != nullptr ? nullptr : std::make_unique<net::CurlHttpClient>();
}
}  // namespace

// http_ refers to own_ or the test's client, and pages_ uses http_ and settings_, so the members
// must stay declared in this order.
TestServices::TestServices(config::Settings settings, net::HttpClient* http)
    : settings_(std::move(settings)),
      own_(RealUnless(http)),
      http_(http != nullptr ? *http : *own_),
      pages_(http_, settings_.ModDBBase, settings_.CacheDir, settings_.ForceRefresh),
      services_{.settings = settings_, .http = http_, .pages = pages_} {}

}  // namespace tt::test
