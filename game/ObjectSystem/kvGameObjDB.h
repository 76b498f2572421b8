// KVG::KVGameObjDB: the store behind the object manager. Per component type
// its factory and the components filed by owner id (ascending), per
// interface the component types that implement it (ascending), which types
// want which message types, and the resume point of the time-sliced
// component update.
//
// Update stamps are readings of the game clock: nanoseconds of game time,
// advanced by each update's step (so the time scale and a pause count, the
// machine's speed does not); elapsed times are differences of 64-bit stamps,
// so a long game costs no precision. The counter (the walking thread's
// processor time) only bounds the time a walk may take; tests replace it.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "game/ObjectSystem/iComponent.h"

namespace KVG {

class IDataComponentData;

typedef IComponent *(*ComponentCreateFunction)(IDataComponentData *dataBlock);
typedef void (*ComponentDestroyFunction)(IComponent *component);

struct ComponentInfo {
  ComponentCreateFunction create = nullptr;
  ComponentDestroyFunction destroy = nullptr;
  U32 nameHash = 0;
};

// A snapshot of components with a read cursor.
class KVGObjDBCmps {
public:
  void Clear()
  {
    mItems.clear();
    mCursor = 0;
  }
  void Append(IComponent *component) { mItems.push_back(component); }
  void Rewind() { mCursor = 0; }
  bool GetNext(IComponent *&out)
  {
    if (mCursor >= mItems.size())
      return false;
    out = mItems[mCursor++];
    return true;
  }
  size_t GetCount() const { return mItems.size(); }

private:
  std::vector<IComponent *> mItems;
  size_t mCursor = 0;
};

// Single nodes from blocks of their own, handed out in order and reused
// from a free list: a walk of a tree in key order reads nearby memory. The
// blocks stay for the life of the process.
template <class T> class NodeAllocator {
public:
  typedef T value_type;
  NodeAllocator() = default;
  template <class U> NodeAllocator(const NodeAllocator<U> &) {}
  T *allocate(std::size_t n) { return n == 1 ? static_cast<T *>(take()) : std::allocator<T>().allocate(n); }
  void deallocate(T *p, std::size_t n)
  {
    if (n == 1)
      give(p);
    else
      std::allocator<T>().deallocate(p, n);
  }
  template <class U> bool operator==(const NodeAllocator<U> &) const { return true; }
  template <class U> bool operator!=(const NodeAllocator<U> &) const { return false; }

private:
  union Slot {
    Slot *next;
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  enum { BlockSlots = 1024 };
  struct Pool {
    std::mutex lock;
    Slot *free = nullptr;
    Slot *block = nullptr;
    std::size_t used = BlockSlots;
  };
  static Pool &pool()
  {
    static Pool *shared = new Pool;
    return *shared;
  }
  static void *take()
  {
    Pool &p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    if (Slot *slot = p.free) {
      p.free = slot->next;
      return slot;
    }
    if (p.used == BlockSlots) {
      p.block = new Slot[BlockSlots];
      p.used = 0;
    }
    return &p.block[p.used++];
  }
  static void give(void *pointer)
  {
    Pool &p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    Slot *slot = static_cast<Slot *>(pointer);
    slot->next = p.free;
    p.free = slot;
  }
};

class KVGameObjDB {
public:
  typedef std::map<U32, IComponent *, std::less<U32>, NodeAllocator<std::pair<const U32, IComponent *>>> ComponentMap;
  typedef U64 (*CounterFunction)();

  KVGameObjDB();
  ~KVGameObjDB();
  KVGameObjDB(const KVGameObjDB &) = delete;
  KVGameObjDB &operator=(const KVGameObjDB &) = delete;

  // Builds what is missing; throws code 6 naming what failed.
  void Init();
  void Destroy();

  void SetComponentInfo(S32 cid, ComponentCreateFunction create, ComponentDestroyFunction destroy, U32 nameHash);
  ComponentInfo *GetComponentInfo(S32 cid);
  // 12 when no type registered the hash.
  S32 FindTypeByName(U32 nameHash) const;
  ComponentInfo *FindInfoByName(U32 nameHash);
  void RegisterInterface(S32 iid, S32 cid);
  void RegisterMsg(S32 msgType, S32 cid);
  bool IsRegisteredForMsg(S32 msgType, S32 cid) const;

  // False for a component that has an owner or an owner that already has
  // one of the type.
  bool AddComponent(U32 ownerId, S32 cid, IComponent *component);
  S32 RemoveComponent(U32 ownerId, S32 cid);
  IComponent *GetComponent(U32 ownerId, S32 cid) const;
  IComponent *QueryInterface(U32 ownerId, S32 iid) const;
  // 0 for a bad id; else fills the list in ascending owner id.
  S32 GetComponentsOfType(S32 cid, KVGObjDBCmps &list) const;
  // Components of a type (0 for a bad id).
  size_t GetComponentCount(S32 cid) const;

  // The time-sliced component update; dt is the frame's game time in
  // seconds, which the game clock advances by.
  void Update(F32 dt);

  // Where the next update begins: the type and the owner id of the
  // component (false at the end of the type's map).
  S32 GetResumeType() const { return mResumeType; }
  bool GetResumeOwner(U32 *ownerId) const;

  // The budget's counter and its frequency (ticks per second). Tests
  // install their own; null restores the system's.
  static void SetCounter(CounterFunction counter, U64 frequency);
  static U64 ReadCounter();
  static U64 GetCounterFrequency();
  // The game clock (nanoseconds of game time since start-up).
  static U64 ReadGameClock();
  // Run before each walk (the AI's pathing grid drains its region queue).
  static void SetBeforeWalkHook(void (*hook)());
  // Walks since start-up and the components they left for a later walk
  // when the budget cut them short (summed over the walks).
  static U64 GetWalkCount();
  static U64 GetWalkLeftOverTotal();

private:
  bool AtEnd() const;
  // The budget cut the walk after visited components.
  void CountLeftOver(U64 visited) const;
  // Moves the resume point to the next walked type's first component.
  void NextType();

  ComponentInfo *mComponentInfo[NUM_COMPONENT_IDS] = {};
  std::set<S32> *mInterfaceSets[NUM_INTERFACE_IDS] = {};
  ComponentMap *mObjectComponentMaps[NUM_COMPONENT_IDS] = {};
  // The same components by owner id, for lookups.
  std::unordered_map<U32, IComponent *> *mComponentIndex[NUM_COMPONENT_IDS] = {};
  std::multimap<S32, S32> *mMessageComponentMap = nullptr;
  ComponentMap::iterator *mResumePosition = nullptr;
  S32 mResumeType = 0;
};

} // namespace KVG
