// AddressSpaceLimit-posix.cpp: the limit on address space, from getrlimit.
#include <sys/resource.h>

#include "AddressSpace.h"

namespace tamblor {

bool AddressSpaceLimited() noexcept {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace tamblor
