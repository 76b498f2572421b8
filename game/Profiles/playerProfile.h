// KVG::PlayerProfile: one player's profile record: the name, the slot most
// recently saved to or loaded from, and per save slot a sandbox flag and the
// slot's display label; four unlock flags.
#pragma once

#include "src/kvg/KVString.h"
#include "src/kvg/KVWString.h"

namespace KVG {

class PlayerProfile {
public:
  static constexpr S32 kSlotCount = 10;
  static constexpr S32 kUnlockCount = 4;
  static constexpr S32 kNoSlot = -1;

  explicit PlayerProfile(const KVWString &name);

  // A slot outside 0 to 9 stands for no slot.
  static bool IsSlot(S32 slot) { return slot >= 0 && slot < kSlotCount; }

  const KVWString &GetName() const { return mName; }
  void SetName(const KVWString &name) { mName = name; }

  S32 GetLastSlot() const { return mLastSlot; }
  // Any value that is no slot is stored as -1.
  void SetLastSlot(S32 slot) { mLastSlot = IsSlot(slot) ? slot : kNoSlot; }

  // "" for no slot.
  const KVString &GetSlotName(S32 slot) const;
  void SetSlotName(S32 slot, const KVString &name);
  U8 GetSandboxFlag(S32 slot) const { return IsSlot(slot) ? mSandbox[slot] : 0; }
  // Nothing for no slot.
  void SetSandboxFlag(S32 slot, U8 value);

  // Flags 0 to 3; other numbers read 0 and change nothing.
  U8 GetUnlockFlag(S32 flag) const { return flag >= 0 && flag < kUnlockCount ? mUnlock[flag] : 0; }
  void SetUnlockFlag(S32 flag, U8 value);

private:
  KVWString mName;
  S32 mLastSlot;
  U8 mSandbox[kSlotCount];
  U8 mUnlock[kUnlockCount];
  KVString mSlotNames[kSlotCount];
};

} // namespace KVG
