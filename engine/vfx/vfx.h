// The special-effects framework. So far only its start, stop and the
// per-frame client step.
#pragma once

namespace vfx {
void init();
void shutdown();
// Once per client frame.
void advanceClient();
} // namespace vfx
