// Profile names: the check that keeps every name a single file name inside
// the profile folder, and the menus' validation codes.
#include "game/Profiles/profileMan.h"
#include "game/Profiles/profileText.h"
#include "game/Utilities/kvStringTable.h"
#include "platform/platform.h"

namespace KVG {

namespace {

// The longest file name the file system takes.
constexpr S32 kMaxFileNameBytes = 255;

} // namespace

bool ProfileMan::IsUsableName(const KVWString &name) const
{
  if (!name.Length() || name == ".")
    return false;
  const char16_t *units = name.CStr();
  for (S32 i = 0; i < name.Length(); i++) {
    char16_t c = units[i];
    if (c < 32 || c == 127 || c == '/' || c == '\\')
      return false;
    if (c == '.' && i + 1 < name.Length() && units[i + 1] == '.')
      return false;
  }
  // The profile file "<name>.<extension>" must still be one file name.
  S32 bytes = UTF8FromWide(name).Length() + 1 + UTF8FromWide(GetProfileExtension()).Length();
  return bytes <= kMaxFileNameBytes;
}

S32 ProfileMan::ValidateProfileName(const char *name, const char *listName)
{
  // Bytes of 32 and below go from both ends.
  const U8 *start = reinterpret_cast<const U8 *>(name ? name : "");
  const U8 *end = start + dStrlen(reinterpret_cast<const char *>(start));
  while (start < end && *start <= 32)
    start++;
  while (end > start && end[-1] <= 32)
    end--;
  if (start == end)
    return 1;
  KVString trimmed(reinterpret_cast<const char *>(start), static_cast<S32>(end - start));

  const char *listText = nullptr;
  if (!GetUIStringTable().GetTextByName(listName, listText))
    listText = listName ? listName : "";
  KVString forbidden = KVString(listText) + "<";

  mInvalidChars.Clear();
  KVString seen;
  for (S32 i = 0; i < trimmed.Length(); i++) {
    char c = trimmed.CStr()[i];
    if (forbidden.Find(c) >= 0 && seen.Find(c) < 0) {
      seen += c;
      mInvalidChars += c;
      mInvalidChars += ' ';
    }
  }
  if (seen.Length())
    return 2;

  if (FindProfile(WideFromUTF8(trimmed.CStr())))
    return 3;
  for (S32 i = 0; i < trimmed.Length(); i++)
    if (static_cast<U8>(trimmed.CStr()[i]) >= 128)
      return 4;
  return 0;
}

} // namespace KVG
