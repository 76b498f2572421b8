#include "vfx/vfx.h"

// The framework has no state and no running effect yet.
namespace vfx {
void init() {}
void shutdown() {}
void advanceClient() {}
} // namespace vfx
