#include "game/ObjectSystem/kvGameObjDB.h"

#include <cmath>
#include <ctime>
#include <iterator>
#include <new>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/Utilities/Exception.h"
#include "game/Timer/kvgPause.h"
#include "platform/gameInterface.h"
#include "src/kvg/HookList.h"

namespace KVG {

namespace {

// The walk's budget is processor time of the thread that walks: a machine
// busy with other work does not cut the walk short. The clock is not
// reproducible: a recorded journal keeps every reading, and its playback
// reads them back in the same order.
U64 systemCounter()
{
  const GameInterface::JournalMode mode = Game ? Game->getJournalMode() : GameInterface::JournalOff;
  U32 low = 0, high = 0;
  if (mode == GameInterface::JournalPlay && Game->journalReadU32(&low) && Game->journalReadU32(&high))
    return U64(low) | (U64(high) << 32);
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  const U64 now = U64(cpu.tv_sec) * 1000000000ull + U64(cpu.tv_nsec);
  if (mode == GameInterface::JournalSave) {
    Game->journalWriteU32(U32(now));
    Game->journalWriteU32(U32(now >> 32));
  }
  return now;
}

U64 monotonicNow()
{
  timespec real{};
  clock_gettime(CLOCK_MONOTONIC, &real);
  return U64(real.tv_sec) * 1000000000ull + U64(real.tv_nsec);
}

KVGameObjDB::CounterFunction gCounter = systemCounter;
U64 gFrequency = 1000000000ull;
U64 gGameClock = 0;
constexpr double kGameClockFrequency = 1e9;
void (*gBeforeWalk)() = nullptr;
KV_DECLARE_HOOK(gBeforeWalk);

// Types 1 and 2 (god and portrait camera) are never walked.
bool walked(S32 cid) { return cid != CID_GODCAM && cid != CID_PORTCAM; }

// The walk's deadline on the budget's counter. The thread's processor clock
// is a system call; the monotonic clock is not, and a thread's processor time
// never runs ahead of real time. So the processor clock is read again only
// once real time could have used up what was left of the budget: the walk
// stops after the same component as with a reading after every update. A
// journal keeps a reading after every update; a test's counter is read after
// every update too.
class Deadline {
public:
  explicit Deadline(double budget)
      : mCheap(gCounter == systemCounter && (!Game || Game->getJournalMode() == GameInterface::JournalOff))
  {
    const U64 start = gCounter();
    mDeadline = start + U64(double(gFrequency) * budget);
    if (mCheap)
      mNextRead = monotonicNow() + (mDeadline - start);
  }

  bool Passed()
  {
    if (!mCheap)
      return gCounter() >= mDeadline;
    const U64 real = monotonicNow();
    if (real < mNextRead)
      return false;
    const U64 now = gCounter();
    if (now >= mDeadline)
      return true;
    mNextRead = real + (mDeadline - now);
    return false;
  }

private:
  bool mCheap;
  U64 mDeadline = 0;
  U64 mNextRead = 0;
};

[[noreturn]] void failInit(const char *message)
{
  throw NewException("KVG::KVGameObjDB::Init", "os_database", __LINE__, message, 6);
}

} // namespace

void KVGameObjDB::SetCounter(CounterFunction counter, U64 frequency)
{
  gCounter = counter ? counter : systemCounter;
  gFrequency = counter && frequency ? frequency : 1000000000ull;
}

U64 KVGameObjDB::ReadCounter() { return gCounter(); }
U64 KVGameObjDB::GetCounterFrequency() { return gFrequency; }
U64 KVGameObjDB::ReadGameClock() { return gGameClock; }
void KVGameObjDB::SetBeforeWalkHook(void (*hook)()) { gBeforeWalk = hook; }

KVGameObjDB::KVGameObjDB() = default;

KVGameObjDB::~KVGameObjDB() { Destroy(); }

void KVGameObjDB::Init()
{
  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid) {
    if (!mComponentInfo[cid] && !(mComponentInfo[cid] = new (std::nothrow) ComponentInfo))
      failInit("Failed when trying to create component information");
    if (!mObjectComponentMaps[cid] && !(mObjectComponentMaps[cid] = new (std::nothrow) ComponentMap))
      failInit("Failed when trying to create object-component map");
    if (!mComponentIndex[cid] && !(mComponentIndex[cid] = new (std::nothrow) std::unordered_map<U32, IComponent *>))
      failInit("Failed when trying to create object-component index");
  }
  for (S32 iid = 0; iid < NUM_INTERFACE_IDS; ++iid)
    if (!mInterfaceSets[iid] && !(mInterfaceSets[iid] = new (std::nothrow) std::set<S32>))
      failInit("Failed when trying to create set of component types");
  if (!mMessageComponentMap && !(mMessageComponentMap = new (std::nothrow) std::multimap<S32, S32>))
    failInit("Failed when trying to create message-component map");
  delete mResumePosition;
  mResumePosition = new ComponentMap::iterator(mObjectComponentMaps[mResumeType]->begin());
}

void KVGameObjDB::Destroy()
{
  delete mResumePosition;
  mResumePosition = nullptr;
  delete mMessageComponentMap;
  mMessageComponentMap = nullptr;
  for (auto &set : mInterfaceSets) {
    delete set;
    set = nullptr;
  }
  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid) {
    delete mComponentInfo[cid];
    mComponentInfo[cid] = nullptr;
    delete mObjectComponentMaps[cid];
    mObjectComponentMaps[cid] = nullptr;
    delete mComponentIndex[cid];
    mComponentIndex[cid] = nullptr;
  }
}

void KVGameObjDB::SetComponentInfo(S32 cid, ComponentCreateFunction create, ComponentDestroyFunction destroy,
                                   U32 nameHash)
{
  ComponentInfo *info = GetComponentInfo(cid);
  info->create = create;
  info->destroy = destroy;
  info->nameHash = nameHash;
}

ComponentInfo *KVGameObjDB::GetComponentInfo(S32 cid)
{
  ValidateInt(cid, NUM_COMPONENT_IDS, 0);
  ValidatePointer(mComponentInfo[cid]);
  return mComponentInfo[cid];
}

S32 KVGameObjDB::FindTypeByName(U32 nameHash) const
{
  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid)
    if (mComponentInfo[cid] && mComponentInfo[cid]->nameHash == nameHash)
      return cid;
  return CID_INVALID;
}

ComponentInfo *KVGameObjDB::FindInfoByName(U32 nameHash)
{
  const S32 cid = FindTypeByName(nameHash);
  return cid == CID_INVALID ? nullptr : mComponentInfo[cid];
}

void KVGameObjDB::RegisterInterface(S32 iid, S32 cid)
{
  ValidateInt(iid, NUM_INTERFACE_IDS, 0);
  ValidatePointer(mInterfaceSets[iid]);
  mInterfaceSets[iid]->insert(cid);
}

void KVGameObjDB::RegisterMsg(S32 msgType, S32 cid)
{
  ValidatePointer(mMessageComponentMap);
  mMessageComponentMap->emplace(msgType, cid);
}

bool KVGameObjDB::IsRegisteredForMsg(S32 msgType, S32 cid) const
{
  ValidatePointer(mMessageComponentMap);
  auto range = mMessageComponentMap->equal_range(msgType);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == cid)
      return true;
  return false;
}

bool KVGameObjDB::AddComponent(U32 ownerId, S32 cid, IComponent *component)
{
  ValidatePointer(component);
  if (component->GetOwnerId() != 0)
    return false;
  ValidateInt(cid, NUM_COMPONENT_IDS, 0);
  ComponentMap *map = mObjectComponentMaps[cid];
  ValidatePointer(map);
  const bool resumeAtEnd = cid == mResumeType && mResumePosition && *mResumePosition == map->end();
  const bool inserted = map->emplace(ownerId, component).second;
  if (inserted && mComponentIndex[cid])
    mComponentIndex[cid]->emplace(ownerId, component);
  if (inserted && resumeAtEnd)
    *mResumePosition = map->begin();
  return inserted;
}

S32 KVGameObjDB::RemoveComponent(U32 ownerId, S32 cid)
{
  ValidateInt(cid, NUM_COMPONENT_IDS, 0);
  ComponentMap *map = mObjectComponentMaps[cid];
  ValidatePointer(map);
  if (cid == mResumeType && mResumePosition && *mResumePosition != map->end() &&
      (*mResumePosition)->first == ownerId)
    ++*mResumePosition;
  if (mComponentIndex[cid])
    mComponentIndex[cid]->erase(ownerId);
  return S32(map->erase(ownerId));
}

IComponent *KVGameObjDB::GetComponent(U32 ownerId, S32 cid) const
{
  if (U32(cid) >= U32(NUM_COMPONENT_IDS) || !mComponentIndex[cid])
    return nullptr;
  auto found = mComponentIndex[cid]->find(ownerId);
  return found == mComponentIndex[cid]->end() ? nullptr : found->second;
}

IComponent *KVGameObjDB::QueryInterface(U32 ownerId, S32 iid) const
{
  if (U32(iid) >= U32(NUM_INTERFACE_IDS) || !mInterfaceSets[iid])
    return nullptr;
  for (S32 cid : *mInterfaceSets[iid])
    if (IComponent *component = GetComponent(ownerId, cid))
      return component;
  return nullptr;
}

S32 KVGameObjDB::GetComponentsOfType(S32 cid, KVGObjDBCmps &list) const
{
  if (U32(cid) >= U32(NUM_COMPONENT_IDS))
    return 0;
  list.Clear();
  if (mObjectComponentMaps[cid])
    for (const auto &entry : *mObjectComponentMaps[cid])
      list.Append(entry.second);
  list.Rewind();
  return S32(list.GetCount());
}

size_t KVGameObjDB::GetComponentCount(S32 cid) const
{
  if (U32(cid) >= U32(NUM_COMPONENT_IDS) || !mObjectComponentMaps[cid])
    return 0;
  return mObjectComponentMaps[cid]->size();
}

bool KVGameObjDB::GetResumeOwner(U32 *ownerId) const
{
  if (!mResumePosition || AtEnd())
    return false;
  *ownerId = (*mResumePosition)->first;
  return true;
}

bool KVGameObjDB::AtEnd() const { return *mResumePosition == mObjectComponentMaps[mResumeType]->end(); }

void KVGameObjDB::NextType()
{
  do
    mResumeType = (mResumeType + 1) % NUM_COMPONENT_IDS;
  while (!walked(mResumeType));
  *mResumePosition = mObjectComponentMaps[mResumeType]->begin();
}

namespace {
U64 gWalks = 0;
U64 gWalkLeftOver = 0;
} // namespace

U64 KVGameObjDB::GetWalkCount() { return gWalks; }
U64 KVGameObjDB::GetWalkLeftOverTotal() { return gWalkLeftOver; }

void KVGameObjDB::CountLeftOver(U64 visited) const
{
  U64 total = 0;
  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid)
    if (walked(cid))
      total += mObjectComponentMaps[cid]->size();
  if (total > visited)
    gWalkLeftOver += total - visited;
}

// "<walks> <components left over>" since start-up.
ConsoleFunction(getComponentWalkLeftOver, const char *, 1, 1, "")
{
  char *text = Con::getReturnBuffer(48);
  dSprintf(text, 48, "%llu %llu", (unsigned long long)gWalks, (unsigned long long)gWalkLeftOver);
  return text;
}

void KVGameObjDB::Update(F32 dt)
{
  double budget = 0.03 - double(dt);
  if (budget < 0.005)
    budget = 0.005;
  Deadline deadline(budget);
  // The components' time is game time: what a walk cut short by the budget
  // leaves, its components catch up on with a longer elapsed time.
  if (dt > 0.0f && std::isfinite(dt))
    gGameClock += U64(std::llround(double(dt) * kGameClockFrequency));
  const U64 now = gGameClock;

  if (gBeforeWalk)
    gBeforeWalk();
  if (!mResumePosition)
    return;
  for (ComponentMap *map : mObjectComponentMaps)
    if (!map)
      return;

  // The game waits: every component is stamped, nothing is charged for the wait.
  if (dt == 0.0f)
    for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid)
      if (walked(cid))
        for (auto &entry : *mObjectComponentMaps[cid])
          entry.second->SetLastUpdateStamp(now);

  ++gWalks;
  U64 visited = 0;
  // The start position, by type and owner key: the entry itself may go.
  const S32 startType = mResumeType;
  const bool startAtEnd = AtEnd();
  const U32 startKey = startAtEnd ? 0 : (*mResumePosition)->first;
  bool wrapped = false;
  const bool waiting = KVGIsWaiting();

  auto backAtStart = [&]() {
    if (!wrapped || mResumeType != startType)
      return false;
    return AtEnd() || (!startAtEnd && (*mResumePosition)->first >= startKey);
  };

  for (;;) {
    // A finished type: the walk goes on with the next walked type.
    while (AtEnd()) {
      NextType();
      if (mResumeType == startType)
        wrapped = true;
      if (backAtStart())
        return;
    }
    IComponent *component = (*mResumePosition)->second;
    const U32 key = (*mResumePosition)->first;
    // The next component is asked into the cache while this one updates.
    ComponentMap::iterator ahead = std::next(*mResumePosition);
    if (ahead != mObjectComponentMaps[mResumeType]->end())
      __builtin_prefetch(ahead->second);
    const U64 last = component->GetLastUpdateStamp();
    const double elapsed = now > last ? double(now - last) / kGameClockFrequency : 0.0;
    component->SetLastUpdateStamp(now);
    component->Update(waiting ? 0.0f : F32(elapsed), 0);
    ++visited;
    // Unless the component left during its own update (the remove rule
    // already moved the position), move on.
    if (!AtEnd() && (*mResumePosition)->first == key && (*mResumePosition)->second == component)
      ++*mResumePosition;
    if (deadline.Passed()) {
      if (!backAtStart())
        CountLeftOver(visited);
      return;
    }
    if (backAtStart())
      return;
  }
}

} // namespace KVG
