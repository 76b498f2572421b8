// KVG::BadgeDB: the player's badges, kept per profile in the progress file.
// A group badge is awarded when every badge of its group is. Flags: bit 0
// locked, bit 1 awarded, bit 2 locked by default.
//
// Record (little-endian): badge count; per badge in ascending id the id
// (KVG::HashString of the name) and the flag word; a position marker.
#pragma once

#include <map>
#include <memory>

#include "sim/netObject.h"

namespace KVG {

class FileStream;

class BadgeData {
public:
  enum { Locked = 1, Awarded = 2, LockedByDefault = 4 };
  BadgeData(const char *name, S32 first, S32 second, bool locked);
  virtual ~BadgeData();
  BadgeData(const BadgeData &) = delete;
  BadgeData &operator=(const BadgeData &) = delete;

  const char *GetName() const { return mName; }
  S32 GetFirst() const { return mFirst; }
  S32 GetSecond() const { return mSecond; }
  U32 GetFlags() const { return mFlags; }
  void SetFlags(U32 flags) { mFlags = flags; }
  bool IsLocked() const { return (mFlags & Locked) != 0; }
  bool IsAwarded() const { return (mFlags & Awarded) != 0; }

private:
  char *mName;
  S32 mFirst;
  S32 mSecond;
  U32 mFlags;
};

class BadgeDB : public NetObject {
public:
  BadgeDB() = default;
  ~BadgeDB() override;

  // The badge of that name (an existing one unchanged), or null.
  BadgeData *CreateBadge(const char *name, S32 first, S32 second, bool locked, const char *group);
  BadgeData *FindBadge(U32 id) const;
  void FlagAwarded(const char *name);
  void FlagUnlocked(const char *name);
  void Reset();
  // Renders the badges whose second value lies in [low, high), then the
  // counters of their groups; a group without a badge of its own reports
  // no counter.
  void Render(S32 low, S32 high) const;
  bool Save(FileStream &stream) const;
  bool Load(FileStream &stream);

private:
  BadgeData *FindNamed(const char *name) const;

  std::map<U32, std::unique_ptr<BadgeData>> mBadges;
  std::map<U32, U32> mGroups;
};

} // namespace KVG
