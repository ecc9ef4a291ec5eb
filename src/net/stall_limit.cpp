/*
 * Reads the stall seconds digit by digit; at most three digits are taken, so n can't overflow, and
 * "007" gives 7.
 */
#include "net/stall_limit.hpp"

namespace tt::net {

StallLimit StallLimitWithSeconds(const std::optional<std::string>& seconds) {
  StallLimit limit;
  if (!seconds || seconds->empty() || seconds->size() > 3) return limit;
  long n = 0;
  for (char c : *seconds) {
    if (c < '0' || c > '9') return limit;
    n = n * 10 + (c - '0');
  }
  if (n >= 1 && n <= 600) limit.Seconds = n;
  return limit;
}

}  // namespace tt::net
