/*
 * Starts from 60 s and lets the environment replace it only if each character is a digit and the
 * number lies in range.
 */
#include "platform/stall_limit.hpp"

#include <optional>
#include <string>

#include "platform/native_io.hpp"

namespace tt::platform {

StallLimit TransferStallLimit() {
  StallLimit limit{.bytes_per_second = 100, .seconds = 60};
  // Three characters at most keep n at 999 or below, so it can't overflow; "0060" is refused.
  if (std::optional<std::string> v = GetEnv("TANGLETHORNE_STALL_SECONDS"); v && !v->empty() && v->size() <= 3) {
    long n = 0;
    for (char c : *v) {
      if (c < '0' || c > '9') return limit;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 600) limit.seconds = n;
  }
  return limit;
}

}  // namespace tt::platform
