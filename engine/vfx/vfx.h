// The special-effects framework. So far its start, stop and the per-frame
// client step; the zodiac renderer is vfxZodiac.h.
#pragma once

namespace vfx {
void init();
void shutdown();
// Once per client frame, before the client objects advance.
void advanceClient();
} // namespace vfx
