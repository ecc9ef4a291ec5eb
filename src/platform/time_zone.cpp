/*
 * Passes 0 as setenv's overwrite flag, so a TZ already set stays.
 */
#include "platform/time_zone.hpp"

#include <cstdlib>

namespace tt::platform {

void PinTimeZone() {
#ifndef _WIN32
  ::setenv("TZ", ":/etc/localtime", 0);
#endif
}

}  // namespace tt::platform
