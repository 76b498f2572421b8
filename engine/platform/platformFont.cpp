// The portable part of the platform font: the UTF-8 entry points and the
// chain of fall-back faces.
#include "platform/platformFont.h"

#include "console/core/console.h"
#include "core/unicode.h"
#include "platform/platform.h"

bool PlatformFont::isValidChar(const UTF8 *text) const
{
  return text && isValidChar(UTF16(decodeUTF8Char(text)));
}

GlyphInfo PlatformFont::getCharInfo(const UTF8 *text) const
{
  return getCharInfo(UTF16(text ? decodeUTF8Char(text) : 0));
}

PlatformFont *PlatformFont::createWithFallbacks(const char *faceName, U32 size, U32 charset)
{
  if (PlatformFont *font = create(faceName, size, charset))
    return font;
  Con::errorf("Loading platform font failed, trying font fallbacks...");

  // The platform's own face ends the chain: "Helvetica" gives way to it.
  const char *const last = platformFallbackFace();
  const char *next = "Helvetica";
  if (!faceName || dStricmp(faceName, last) == 0) {
    Con::errorf("Font fallback utterly failed.");
    return nullptr;
  }
  if (dStricmp(faceName, "helvetica") == 0)
    next = last;
  else if (dStricmp(faceName, "lucida console") == 0)
    next = "Monaco";
  else if (dStricmp(faceName, "monaco") == 0)
    next = "Courier";
  return createWithFallbacks(next, size, charset);
}
