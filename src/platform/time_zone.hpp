#pragma once
// glibc re-reads /etc/localtime on every local-time conversion under a global
// lock unless TZ is set, and libzip converts the time of every entry of every
// archive it opens: reading hundreds of mods side by side then queues on that
// lock. Pinning TZ to the same default makes each conversion cheap.

namespace tt::platform {

// Sets TZ to ":/etc/localtime" when it is unset, which names the zone glibc
// uses anyway. Call at start-up, before any thread starts (it changes the
// environment). Does nothing on Windows.
void PinTimeZone();

}  // namespace tt::platform
