#include "support/services.hpp"

#include "support/test_certs.hpp"

namespace tt::test {

namespace {
std::unique_ptr<net::CurlHttpClient> RealUnless(net::HttpClient* given) {
  // Trusts the test CA, as the binary does when a test sets CURL_CA_BUNDLE.
  return given != nullptr ? nullptr
                          : std::make_unique<net::CurlHttpClient>(net::ClientOptions{.CaFile = GetTestCerts().ca_file});
}
}  // namespace

TestServices::TestServices(config::Settings settings, net::HttpClient* http)
    : settings_(std::move(settings)),
      own_(RealUnless(http)),
      http_(http != nullptr ? *http : *own_),
      pages_(http_, settings_.ModDBBase, settings_.CacheDir, settings_.ForceRefresh),
      services_{.Settings = settings_, .Http = http_, .Pages = pages_} {}

}  // namespace tt::test
