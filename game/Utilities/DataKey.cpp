/*
 * Picks the data key and applies it to byte runs; both directions share one routine that differs
 * by sign.
 */
#include "game/Utilities/DataKey.h"

#include "console/core/console.h"

namespace KVG {

KVString GetDataKeySetting(const KVString &fallback)
{
  const char *value = Con::getVariable(kDataKeyVariable);
  return value && *value ? KVString(value) : fallback;
}

namespace {

void Apply(U8 *bytes, S32 count, const KVString &key, S64 position, S32 sign)
{
  S32 length = key.Length();
  if (!bytes || count <= 0 || length <= 0 || position < 0)
    return;
  const U8 *k = reinterpret_cast<const U8 *>(key.CStr());
  // The position picks the starting key byte, so data can be handled in pieces: with a 20-byte
  // key, position 45 starts at index 5.
  S32 index = static_cast<S32>(position % length);
  for (S32 i = 0; i < count; i++) {
    // The cast wraps modulo 256, which makes the two directions exact inverses: 200 + 100 is kept
    // as 44, and 44 - 100 gives 200 again.
    bytes[i] = static_cast<U8>(bytes[i] + sign * k[index]);
    if (++index == length)
      index = 0;
  }
}

} // namespace

void ScrambleBytes(U8 *bytes, S32 count, const KVString &key, S64 position) { Apply(bytes, count, key, position, 1); }

void DescrambleBytes(U8 *bytes, S32 count, const KVString &key, S64 position) { Apply(bytes, count, key, position, -1); }

} // namespace KVG
