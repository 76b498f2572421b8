#include "vfx/vfx.h"

#include "vfx/vfxZodiac.h"

namespace vfx {
void init() {}
void shutdown() { vfxZodiacRenderer::clearZodiacs(); }
// The zodiacs of the last frame go before the effects add this frame's.
void advanceClient() { vfxZodiacRenderer::clearZodiacs(); }
} // namespace vfx
