// AddressSpaceLimit-win32.cpp: Windows limits a process's memory through its job, as memory
// committed, not as address space.
#include "AddressSpace.h"

namespace tamblor {

bool AddressSpaceLimited() noexcept { return false; }

}  // namespace tamblor
