/*
 * Guards the record's arrays by index: writes outside the range are dropped, so callers can pass
 * script numbers unchecked.
 */
#include "game/Profiles/playerProfile.h"

namespace KVG {

PlayerProfile::PlayerProfile(const KVWString &name) : mName(name), mLastSlot(kNoSlot), mSandbox{}, mUnlock{} {}

const KVString &PlayerProfile::GetSlotName(S32 slot) const
{
  // Static because the function returns a reference, which must outlive the call.
  static const KVString none;
  return IsSlot(slot) ? mSlotNames[slot] : none;
}

void PlayerProfile::SetSlotName(S32 slot, const KVString &name)
{
  if (IsSlot(slot))
    mSlotNames[slot] = name;
}

void PlayerProfile::SetSandboxFlag(S32 slot, U8 value)
{
  if (IsSlot(slot))
    mSandbox[slot] = value;
}

void PlayerProfile::SetUnlockFlag(S32 flag, U8 value)
{
  if (flag >= 0 && flag < kUnlockCount)
    mUnlock[flag] = value;
}

} // namespace KVG
