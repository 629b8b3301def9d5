#pragma once

namespace platform {

// Gives the heap's free memory back to the system, as far as the C library allows: after a
// burst of many short-lived blocks, the freed ones would otherwise stay with the process.
void ReleaseFreeMemory();

}  // namespace platform
