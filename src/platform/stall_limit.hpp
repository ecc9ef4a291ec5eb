#pragma once
// When a transfer counts as stalled: a server that accepts and never
// answers, a download that stops half-way or a body dripping a byte a second
// would otherwise hold the run (and a mod in the backup folder) for ever.
// There is no overall limit: a slow but moving download is never cut.

namespace tt::platform {

struct StallLimit {
  long bytes_per_second;  // a transfer slower than this ...
  long seconds;           // ... for this long fails
};

// 100 bytes/s over 60 s. The environment variable TANGLETHORNE_STALL_SECONDS
// (a whole number from 1 to 600) replaces the 60 s, so that tests of a
// stalling server don't take minutes.
StallLimit TransferStallLimit();

}  // namespace tt::platform
