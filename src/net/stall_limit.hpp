#pragma once
// When a transfer counts as stalled: a server that accepts and never
// answers, a download that stops half-way or a body dripping a byte a second
// would otherwise hold the run (and a mod in the backup folder) for ever.
// There is no overall limit: a slow but moving download is never cut.

#include <optional>
#include <string>

namespace tt::net {

struct StallLimit {
  long BytesPerSecond = 100;  // a transfer slower than this ...
  long Seconds = 60;            // ... for this long fails
};

// The default limit with its seconds replaced by `seconds` (the value of
// TANGLETHORNE_STALL_SECONDS) when that is a whole number from 1 to 600;
// anything else leaves the default.
StallLimit StallLimitWithSeconds(const std::optional<std::string>& seconds);

}  // namespace tt::net
