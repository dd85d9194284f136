// The tool's test build that takes its thread plan from the CPUs alone, also under a limit on
// address space, in place of the platform's AddressSpaceLimited: with two CPUs it runs the
// two-thread plan where the tool itself would take one.
#include "AddressSpace.h"

namespace tamblor {

bool AddressSpaceLimited() noexcept { return false; }

}  // namespace tamblor
