// The data key of the game's archives. Archived XML documents are stored with
// every byte raised by one key byte: the byte at position k of an entry is
// kept as (plain + key[k mod key length]) mod 256.
//
// NOTE: this is obfuscation, not protection. The key ships inside the
// executable and in the packer, and the scheme is undone by anyone who looks;
// it only keeps casual readers from editing the data in a text editor. Nothing
// may rely on it for secrecy or integrity.
#pragma once

#include "src/kvg/KVString.h"

namespace KVG {

// The product's key: 20 lowercase letters and digits. The archives the build
// ships are packed with it.
inline constexpr const char kDefaultDataKey[] = "kv7q2m9x4t1r8b6w3n5c";

// The script variable that replaces the key (for archives packed with another
// one). It is read whenever the key is needed, so a value the scripts set
// before the settings load takes effect.
inline constexpr const char kDataKeyVariable[] = "$pref::KVG::dataKey";

// The variable's value when set, else `fallback`.
KVString GetDataKeySetting(const KVString &fallback = kDefaultDataKey);

// Adds (scramble) or subtracts (descramble) the key bytes of positions
// position .. position + count - 1. An empty key leaves the bytes alone.
void ScrambleBytes(U8 *bytes, S32 count, const KVString &key, S64 position);
void DescrambleBytes(U8 *bytes, S32 count, const KVString &key, S64 position);

} // namespace KVG
