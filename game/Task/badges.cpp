/*
 * Keeps badges in one map keyed by the hash of their name, and in a second map the group hash of
 * each badge that has a group. A group badge is an ordinary badge whose own name hashes to that
 * group value. Awarding or unlocking changes the flag word and then saves the profile. Save and
 * Load carry only ids and flags, so the badges must have been created before a load can restore
 * them.
 */
#include "game/Task/badges.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Task/taskManager.h"
#include "game/Utilities/kvStringTable.h"
#include "platform/platform.h"
#include "src/kvg/FileStream.h"

namespace KVG {

// A badge created locked starts with flags 1 | 4 = 5. The second bit outlives an unlock and tells
// Reset what to restore.
BadgeData::BadgeData(const char *name, S32 first, S32 second, bool locked)
    : mFirst(first), mSecond(second), mFlags(locked ? (Locked | LockedByDefault) : 0)
{
  size_t length = std::strlen(name);
  mName = new char[length + 1];
  std::memcpy(mName, name, length + 1);
}

BadgeData::~BadgeData() { delete[] mName; }

BadgeDB::~BadgeDB() = default;

BadgeData *BadgeDB::CreateBadge(const char *name, S32 first, S32 second, bool locked, const char *group)
{
  if (!name)
    return nullptr;
  U32 id = HashString(name);
  // A repeated name, or another name with the same hash, returns the first badge; the new values
  // and group are ignored.
  if (BadgeData *existing = FindBadge(id))
    return existing;
  BadgeData *badge = new (std::nothrow) BadgeData(name, first, second, locked);
  if (!badge) {
    Con::errorf("Failed to allocate any more memory for the badge database.");
    return nullptr;
  }
  mBadges[id].reset(badge);
  // Only the hash of the group name is kept, so the group badge may be created before or after its
  // members. An empty string means no group.
  if (group && group[0])
    mGroups[id] = HashString(group);
  return badge;
}

BadgeData *BadgeDB::FindBadge(U32 id) const
{
  auto found = mBadges.find(id);
  return found == mBadges.end() ? nullptr : found->second.get();
}

// Unlike FindBadge, a miss is reported on the console, so this serves callers that expect the
// badge to exist.
BadgeData *BadgeDB::FindNamed(const char *name) const
{
  if (!name || !name[0]) {
    Con::errorf("Failed to find badge in database. No badge id given");
    return nullptr;
  }
  BadgeData *badge = FindBadge(HashString(name));
  if (!badge)
    Con::errorf("Failed to find badge in database: %s", name);
  return badge;
}

void BadgeDB::FlagAwarded(const char *name)
{
  BadgeData *badge = FindNamed(name);
  if (!badge)
    return;
  badge->SetFlags(badge->GetFlags() | BadgeData::Awarded);
  auto member = mGroups.find(HashString(name));
  if (member != mGroups.end()) {
    U32 group = member->second;
    bool all = true;
    // The badge flagged above already counts. In a group of three with two awarded earlier, the
    // third award passes the loop and awards the group badge; a member without the bit ends the
    // search.
    for (const auto &entry : mGroups)
      if (entry.second == group) {
        BadgeData *other = FindBadge(entry.first);
        if (!other || !other->IsAwarded()) {
          all = false;
          break;
        }
      }
    // A group whose name names no badge has nothing to award.
    if (all)
      if (BadgeData *groupBadge = FindBadge(group))
        groupBadge->SetFlags(groupBadge->GetFlags() | BadgeData::Awarded);
  }
  // Saved after the group check, so one save covers both the badge and its group badge.
  KVSaveManager::SaveProfileFile();
}

void BadgeDB::FlagUnlocked(const char *name)
{
  BadgeData *badge = FindNamed(name);
  if (!badge)
    return;
  // LockedByDefault stays set: flags 5 become 4 here, and Reset turns them back into 5.
  badge->SetFlags(badge->GetFlags() & ~static_cast<U32>(BadgeData::Locked));
  KVSaveManager::SaveProfileFile();
}

void BadgeDB::Reset()
{
  for (auto &entry : mBadges) {
    // An awarded, unlocked badge that began locked has flags 6; this leaves 4, and the next step
    // makes it 5.
    U32 flags = entry.second->GetFlags() & ~static_cast<U32>(BadgeData::Locked | BadgeData::Awarded);
    if (flags & BadgeData::LockedByDefault)
      flags |= BadgeData::Locked;
    entry.second->SetFlags(flags);
  }
}

void BadgeDB::Render(S32 low, S32 high) const
{
  struct Counter {
    S32 awarded = 0;
    S32 members = 0;
  };
  std::map<U32, Counter> groups;
  for (const auto &entry : mBadges) {
    const BadgeData *badge = entry.second.get();
    // The comparison is unsigned, so a second value of -1 becomes 4294967295 and falls outside a
    // range such as 0 to 10.
    U32 v = static_cast<U32>(badge->GetSecond());
    if (!(static_cast<U32>(low) <= v && v < static_cast<U32>(high)))
      continue;
    auto member = mGroups.find(entry.first);
    if (member != mGroups.end()) {
      // A new map entry starts at zero. Only members inside the range are counted, so the totals
      // describe the rendered badges, not the whole group.
      Counter &counter = groups[member->second];
      counter.members++;
      if (badge->IsAwarded())
        counter.awarded++;
    }
    char first[16], second[16];
    std::snprintf(first, sizeof(first), "%d", static_cast<int>(badge->GetFirst()));
    std::snprintf(second, sizeof(second), "%d", static_cast<int>(badge->GetSecond()));
    // The count of 6 is the function name plus its five arguments.
    Con::executeFunctionV(6, "TSRenderBadge", badge->GetName(), first, second, badge->IsLocked() ? "1" : "0",
                          badge->IsAwarded() ? "1" : "0");
  }
  for (const auto &group : groups) {
    const BadgeData *groupBadge = FindBadge(group.first);
    if (!groupBadge)
      continue;
    char value[16], awarded[16], members[16];
    std::snprintf(value, sizeof(value), "%d", static_cast<int>(groupBadge->GetSecond()));
    std::snprintf(awarded, sizeof(awarded), "%d", static_cast<int>(group.second.awarded));
    std::snprintf(members, sizeof(members), "%d", static_cast<int>(group.second.members));
    Con::executeFunctionV(4, "TSUpdateBadgeCounter", value, awarded, members);
  }
}

bool BadgeDB::Save(FileStream &stream) const
{
  stream.WriteInt(static_cast<S32>(mBadges.size()));
  for (const auto &entry : mBadges) {
    stream.WriteInt(static_cast<S32>(entry.first));
    stream.WriteInt(static_cast<S32>(entry.second->GetFlags()));
  }
  // The marker is the stream position just before the marker itself; Load compares it with its own
  // position at the same point.
  stream.WriteInt(stream.GetPosition());
  return stream.IsGood();
}

bool BadgeDB::Load(FileStream &stream)
{
  // Badges that the record does not mention fall back to their defaults instead of keeping the
  // flags they had.
  Reset();
  S32 count = stream.ReadInt();
  for (S32 i = 0; i < count && stream.IsGood(); i++) {
    U32 id = static_cast<U32>(stream.ReadInt());
    U32 flags = static_cast<U32>(stream.ReadInt());
    if (!stream.IsGood())
      return false;
    // An id that no badge has now is skipped. Its flags were already read, so the next pair still
    // lines up.
    if (BadgeData *badge = FindBadge(id))
      badge->SetFlags(flags);
  }
  // Taken before the marker is read, because reading moves the position.
  S32 expected = stream.GetPosition();
  return stream.ReadInt() == expected && stream.IsGood();
}

} // namespace KVG

using namespace KVG;

ConsoleFunction(KVGCreateBadge, bool, 5, 6, "")
{
  BadgeDB *db = TaskManager::GetSingleton()->GetBadgeDB();
  return db && db->CreateBadge(argv[1], dAtoi(argv[2]), dAtoi(argv[3]), dAtob(argv[4]), argc > 5 ? argv[5] : "");
}
ConsoleFunction(KVGIsBadgeAwarded, bool, 2, 2, "")
{
  BadgeDB *db = TaskManager::GetSingleton()->GetBadgeDB();
  BadgeData *badge = db ? db->FindBadge(HashString(argv[1])) : nullptr;
  return badge && badge->IsAwarded();
}
ConsoleFunction(KVGIsBadgeUnlocked, bool, 2, 2, "")
{
  BadgeDB *db = TaskManager::GetSingleton()->GetBadgeDB();
  BadgeData *badge = db ? db->FindBadge(HashString(argv[1])) : nullptr;
  // An unknown badge gives false here and in KVGIsBadgeAwarded, so false alone does not prove that
  // the badge is locked.
  return badge && !badge->IsLocked();
}
ConsoleFunction(KVGFlagBadgeAwarded, void, 2, 2, "")
{
  if (BadgeDB *db = TaskManager::GetSingleton()->GetBadgeDB())
    db->FlagAwarded(argv[1]);
}
ConsoleFunction(KVGFlagBadgeUnlocked, void, 2, 2, "")
{
  if (BadgeDB *db = TaskManager::GetSingleton()->GetBadgeDB())
    db->FlagUnlocked(argv[1]);
}
ConsoleFunction(KVGResetBadges, void, 1, 1, "")
{
  if (BadgeDB *db = TaskManager::GetSingleton()->GetBadgeDB())
    db->Reset();
}
ConsoleFunction(KVGRenderBadges, void, 3, 3, "")
{
  if (BadgeDB *db = TaskManager::GetSingleton()->GetBadgeDB())
    db->Render(dAtoi(argv[1]), dAtoi(argv[2]));
}
