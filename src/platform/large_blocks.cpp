#include "platform/large_blocks.hpp"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tt::platform {

void ReturnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
  // glibc's own starting value; setting it at all keeps it from rising.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void GiveBackFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace tt::platform
