/*
 * Checks how client options are derived from environment variables. The lookup is backed by a map
 * built for each case, so the process environment is neither read nor changed, and an unset
 * variable stays distinct from an empty one.
 */
#include "net/client_options.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace tt::net {
namespace {

platform::EnvLookup envOf(std::map<std::string, std::string> vars) {
  // The lambda owns the moved map, so the lookup outlives the call that made it.
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ClientOptions, StallSecondsAreAWholeNumberFromOneTo600) {
  struct Case {
    std::optional<std::string> value;
    long seconds;
  };
  // A value outside 1 to 600, or with a sign, blank or suffix, falls back to 60; leading zeros are
  // accepted.
  for (const Case& c : {Case{std::nullopt, 60}, Case{"", 60}, Case{"1", 1}, Case{"600", 600}, Case{"007", 7},
                        Case{"0", 60}, Case{"601", 60}, Case{"1000", 60}, Case{"-5", 60}, Case{" 5", 60},
                        Case{"5s", 60}}) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    std::map<std::string, std::string> vars;
    if (c.value) vars["TANGLETHORNE_STALL_SECONDS"] = *c.value;
    const ClientOptions options = ClientOptionsFromEnv(envOf(vars));
    EXPECT_EQ(options.Stall.Seconds, c.seconds);
    EXPECT_EQ(options.Stall.BytesPerSecond, 100);
  }
}

TEST(ClientOptions, CaFileComesFromCurlCaBundle) {
  EXPECT_EQ(ClientOptionsFromEnv(envOf({})).CaFile, "");
  EXPECT_EQ(ClientOptionsFromEnv(envOf({{"CURL_CA_BUNDLE", ""}})).CaFile, "");
  EXPECT_EQ(ClientOptionsFromEnv(envOf({{"CURL_CA_BUNDLE", "/etc/proxy-ca.pem"}})).CaFile, "/etc/proxy-ca.pem");
}

}  // namespace
}  // namespace tt::net
