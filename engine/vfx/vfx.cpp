/*
 * Holds the effect framework's shared settings and its start-up, shutdown and per-frame entry
 * points, and gives script a byte-range field type. init publishes the preferences and constants
 * to the console, and the three entry points call whichever hooks are set in the table that
 * hooks() returns. advanceClient empties the zodiac renderer's list, so effects have to add their
 * zodiacs again after it in each frame.
 */
#include "vfx/vfx.h"

#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "vfx/vfxZodiac.h"
#include "platform/hookList.h"

namespace vfx {

StringTableEntry emptyName = nullptr;
S32 targetSelectionMask = 0;
S32 missileCollisionMask = 0;
bool clickToTargetSelf = false;

Hooks &hooks()
{
  // Built on the first call, so static initialisers in other sources can use the table whatever
  // their order.
  static Hooks h;
  return h;
}

void init()
{
  emptyName = StringTable->insert("", false);
  Con::addVariable("pref::VFX::targetSelectionMask", TypeS32, &targetSelectionMask);
  Con::addVariable("pref::VFX::missileCollisionMask", TypeS32, &missileCollisionMask);
  Con::addVariable("pref::VFX::clickToTargetSelf", TypeBool, &clickToTargetSelf);

  Con::setIntVariable("$VFX::IMPACTED_SOMETHING", S32(0x80000000u));
  Con::setIntVariable("$VFX::IMPACTED_TARGET", 0x40000000);
  Con::setIntVariable("$VFX::IMPACTED_PRIMARY", 0x20000000);
  Con::setIntVariable("$VFX::IMPACT_IN_WATER", 0x10000000);
  Con::setIntVariable("$VFX::CASTER_IN_WATER", 0x08000000);
  Con::setIntVariable("$VFX::SERVER_ONLY", 1);
  Con::setIntVariable("$VFX::SCOPE_ALWAYS", 2);
  Con::setIntVariable("$VFX::GHOSTABLE", 4);
  Con::setIntVariable("$VFX::CLIENT_ONLY", 8);
  Con::setIntVariable("$VFX::SERVER_AND_CLIENT", 16);
  Con::setFloatVariable("$VFX::INFINITE_TIME", -1.0f);
  Con::setIntVariable("$VFX::INFINITE_REPEATS", -1);

  // Comes last so that the hook finds the preferences and constants in place.
  if (hooks().init)
    hooks().init();
}

void shutdown()
{
  if (hooks().shutdown)
    hooks().shutdown();
  vfxZodiacRenderer::clearZodiacs();
}

void advanceClient()
{
  if (hooks().advanceClient)
    hooks().advanceClient();
  // The zodiacs of the last frame go before the effects add this frame's.
  vfxZodiacRenderer::clearZodiacs();
}

void parseByteRange(const char *text, U8 &low, U8 &high)
{
  // One number sets the low end alone: "10" gives 10 to 255, while null, empty or non-numeric text
  // gives the full 0 to 255.
  unsigned a = 0, b = 255;
  const int read = std::sscanf(text ? text : "", "%u %u", &a, &b);
  if (read < 1)
    a = 0;
  if (read < 2)
    b = 255;
  low = U8(a);
  high = U8(b);
}

} // namespace vfx

ConsoleType(ByteRange, TypeByteRange, sizeof(ByteRange))

ConsoleGetType(TypeByteRange)
{
  const ByteRange *range = static_cast<const ByteRange *>(dptr);
  char *ret = Con::getReturnBuffer(256);
  dSprintf(ret, 256, "%u %u", unsigned(range->low), unsigned(range->high));
  return ret;
}

ConsoleSetType(TypeByteRange)
{
  // Both numbers come in one string; given separate arguments, the field keeps its value.
  if (argc != 1) {
    Con::printf("ByteRange must be set as \"low\" or \"low high\"");
    return;
  }
  ByteRange *range = static_cast<ByteRange *>(dptr);
  vfx::parseByteRange(argv[0], range->low, range->high);
}

KV_DECLARE_HOOK_TABLE(vfx::hooks(), init, shutdown, advanceClient);
