#include "game/Profiles/profileText.h"

#include "core/unicode.h"
#include "platform/platform.h"

namespace KVG {

KVWString WideFromUTF8(const char *text)
{
  if (!text)
    return KVWString();
  U32 length = dStrlen(text);
  // Never more units than bytes.
  UTF16 *units = static_cast<UTF16 *>(dMalloc((length + 1) * sizeof(UTF16)));
  U32 count = convertUTF8toUTF16(reinterpret_cast<const UTF8 *>(text), units, length);
  KVWString wide(reinterpret_cast<const char16_t *>(units), static_cast<S32>(count));
  dFree(units);
  return wide;
}

KVString UTF8FromWide(const KVWString &text)
{
  // Three bytes per unit at most (the conversion keeps the BMP only), and
  // room for its stop margin and the terminator.
  U32 size = static_cast<U32>(text.Length()) * 3 + 4;
  UTF8 *bytes = static_cast<UTF8 *>(dMalloc(size));
  U32 count = convertUTF16toUTF8(reinterpret_cast<const UTF16 *>(text.CStr()), bytes, size);
  KVString narrow(reinterpret_cast<const char *>(bytes), static_cast<S32>(count));
  dFree(bytes);
  return narrow;
}

S32 CompareWide(const KVWString &a, const KVWString &b)
{
  S32 n = a.Length() < b.Length() ? a.Length() : b.Length();
  for (S32 i = 0; i < n; i++) {
    if (a.CStr()[i] != b.CStr()[i])
      return a.CStr()[i] < b.CStr()[i] ? -1 : 1;
  }
  if (a.Length() == b.Length())
    return 0;
  return a.Length() < b.Length() ? -1 : 1;
}

} // namespace KVG
