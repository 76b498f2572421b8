// SimObject: registration, ids and names, delete notification and object
// references.
#include "console/sim/simObject.h"

#include "console/core/consoleInternal.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "console/core/smallBlocks.h"
#include "console/sim/simEvent.h"
#include "console/sim/simFieldDictionary.h"
#include "console/sim/simInternal.h"
#include "core/dataChunker.h"
#include "platform/platform.h"

// Takes a sim object through its life, from registration to deletion, and keeps the links between
// objects honest on the way. Registering enters it in the global id and name dictionaries before
// onAdd; unregistering runs onRemove, drops its own watches, leaves the group, tells its watchers
// and only then leaves the dictionaries. Watches and object references are entries on per-object
// notify lists, which those last steps consume. Deletion runs the same unregistration and frees
// the object, unless a live SimDeletionHold covers it; then a posted sim event finishes the job.
IMPLEMENT_CONOBJECT(SimObject);

namespace {
// Notify entries are shared by all objects and never go back to the heap:
// freed ones wait on this list.
SimObject::Notify *gNotifyFreeList = nullptr;

DataChunker &notifyChunker()
{
  // Made on first use and never destroyed, so entries stay valid for object pointers that are torn
  // down at program exit.
  static DataChunker *chunker = new DataChunker(128000);
  return *chunker;
}
} // namespace

SimObject::SimObject() : nextNameObject(notInChain()), nextManagerNameObject(notInChain()) {}

SimObject::~SimObject() { delete mFieldDictionary; }

void *SimObject::operator new(std::size_t size)
{
  return size <= SmallBlocks::MaxBytes ? SmallBlocks::alloc(size) : ::operator new(size);
}

// The size must pick the same branch as in operator new; the virtual destructor supplies the size
// of the real class even through a base pointer.
void SimObject::operator delete(void *ptr, std::size_t size)
{
  if (size <= SmallBlocks::MaxBytes)
    SmallBlocks::release(ptr, size);
  else
    ::operator delete(ptr);
}

void SimObject::initPersistFields()
{
  addGroup("SimBase");
  addField("canSaveDynamicFields", TypeBool, Offset(mCanSaveFieldDictionary, SimObject));
  addField("internalName", TypeString, Offset(mInternalName, SimObject));
  endGroup("SimBase");
}

// ---- registration ------------------------------------------------------------------

bool SimObject::registerObject()
{
  if (!Sim::gIdDictionary) {
    Con::errorf("SimObject::registerObject - the sim is not running; %s not registered.", getClassName());
    return false;
  }
  // Lets an object that was unregistered before be registered again.
  mFlags &= ~(Deleted | Removed);
  // An id set beforehand is kept, as the root group's is; 0 means none yet and draws from the
  // counter.
  if (!mId)
    mId = Sim::gNextObjectId++;
  Sim::gIdDictionary->insert(this);
  Sim::gNameDictionary->insert(this);

  // Both dictionaries already hold the object, so onAdd can look it up. After a veto it is
  // unregistered, onRemove included, but not freed: it still belongs to the caller.
  bool ret = onAdd();
  if (!ret)
    unregisterObject();
  return ret;
}

bool SimObject::registerObjectWithId(SimObjectId id)
{
  setId(id);
  return registerObject();
}

bool SimObject::registerObjectWithName(const char *name)
{
  assignName(name);
  return registerObject();
}

void SimObject::runUnregistration()
{
  mFlags |= Removed;
  onRemove();
  // Goes before the watchers are told, so that this object hears of no other object's end from
  // here on.
  clearAllNotifications();
  if (mGroup)
    mGroup->removeObject(this);
  processDeleteNotifies();
  // Left after the notifications, so a watcher can still find the object by id or name while it is
  // told.
  if (Sim::gNameDictionary)
    Sim::gNameDictionary->remove(this);
  if (Sim::gIdDictionary)
    Sim::gIdDictionary->remove(this);
  // Most objects never had an event: no call for them.
  if (hadEventsPosted())
    Sim::cancelPendingEvents(this);
}

void SimObject::unregisterObject() { runUnregistration(); }

namespace {
// Head of the chain of live holds, innermost first, linked through mOuter.
SimDeletionHold *gInnermostHold = nullptr;

// Deletes an object whose deletion waited for its holds.
class SimDeleteEvent : public SimEvent {
public:
  void process(SimObject *object) override
  {
    // Still held (the sim advanced inside the callback): try again a
    // moment later, not in this same advance.
    if (SimDeletionHold::holds(object)) {
      // Posted for the current time, the new event would be taken at once by the same advance
      // loop, again and again while the hold lives.
      Sim::postEvent(object, new SimDeleteEvent, Sim::getCurrentTime() + 1);
      return;
    }
    object->deleteObject();
  }
};
} // namespace

SimDeletionHold::SimDeletionHold(SimObject *object) : mObject(object), mOuter(gInnermostHold)
{
  gInnermostHold = this;
  if (mObject)
    mObject->registerReference(&mObject);
}

SimDeletionHold::~SimDeletionHold()
{
  if (mObject)
    mObject->unregisterReference(&mObject);
  // Just steps back to the outer hold, so holds must end in the reverse order of their making.
  gInnermostHold = mOuter;
}

// Climbs from each held object through its groups: with object X held in group A inside group B,
// the answer is true for X, A and B. A hold whose object is gone adds nothing.
bool SimDeletionHold::holds(const SimObject *object)
{
  for (const SimDeletionHold *hold = gInnermostHold; hold; hold = hold->mOuter) {
    for (const SimObject *o = hold->mObject; o; o = o->getGroup())
      if (o == object)
        return true;
  }
  return false;
}

// A repeated call does nothing while the hold lasts; once it is gone the call deletes at once, and
// unregistration cancels a delete event still queued.
void SimObject::deleteObject()
{
  if (mFlags & DeletePending) {
    // Already waiting: only its own event deletes it.
    if (SimDeletionHold::holds(this))
      return;
  } else if ((mFlags & Added) && SimDeletionHold::holds(this)) {
    // A result of 0 means the post was refused and no event will come, so the deletion goes ahead
    // now.
    if (Sim::postEvent(this, new SimDeleteEvent, Sim::getCurrentTime())) {
      mFlags |= DeletePending;
      // Its name is free at once, for an object made in its place.
      assignName(nullptr);
      return;
    }
  }
  // Set before unregistration so that onRemove and the watchers already see the object as deleted.
  mFlags |= Deleted | Removed;
  runUnregistration();
  delete this;
}

// Added is set here and not in registerObject, so an override must call this one; without it setId
// and assignName treat the object as unregistered and its deletion is never deferred.
bool SimObject::onAdd()
{
  mFlags |= Added;
  if (AbstractClassRep *rep = getClassRep())
    mNameSpace = rep->getNameSpace();
  return true;
}

void SimObject::onRemove() { mFlags &= ~Added; }

bool SimObject::processArguments(S32 argc, const char **) { return argc == 0; }

// ---- ids and names ---------------------------------------------------------------------

void SimObject::setId(SimObjectId newId)
{
  if (!(mFlags & Added) || !Sim::gIdDictionary) {
    mId = newId;
    return;
  }
  // Taken out under the old id and put back under the new one; changing mId in between keeps the
  // dictionary's key true. An id of 0 asks for a fresh one.
  Sim::gIdDictionary->remove(this);
  mId = newId ? newId : Sim::gNextObjectId++;
  Sim::gIdDictionary->insert(this);
}

const char *SimObject::getIdText() const
{
  // The largest id, 4294967295, takes 10 digits and a terminator, 11 bytes of the 12.
  static char idText[12];
  dSprintf(idText, sizeof(idText), "%u", mId);
  return idText;
}

const char *SimObject::getIdString() const { return Con::getIntArg(static_cast<S32>(mId)); }

void SimObject::assignName(const char *name)
{
  // Null and empty text both mean no name.
  StringTableEntry newName = name && *name ? StringTable->insert(name) : nullptr;
  bool inGlobal = (mFlags & Added) && Sim::gNameDictionary;
  // Both dictionaries must drop the object while objectName still holds the old name they filed it
  // under.
  if (mGroup)
    mGroup->nameDictionary.remove(this);
  if (inGlobal)
    Sim::gNameDictionary->remove(this);
  objectName = newName;
  if (mGroup)
    mGroup->nameDictionary.insert(this);
  if (inGlobal)
    Sim::gNameDictionary->insert(this);
}

void SimObject::assignInternalName(const char *name)
{
  // Null leaves the present internal name as it is.
  if (name)
    mInternalName = StringTable->insert(name);
}

// ---- notify entries ----------------------------------------------------------------

SimObject::Notify *SimObject::allocNotify()
{
  // A recycled entry keeps old contents, partner included, so callers fill in each field that
  // pushNotify does not.
  if (gNotifyFreeList) {
    Notify *note = gNotifyFreeList;
    gNotifyFreeList = note->next;
    return note;
  }
  return static_cast<Notify *>(notifyChunker().alloc(sizeof(Notify)));
}

// The entry must be unlinked first, as next is reused for the free list.
void SimObject::freeNotify(Notify *note)
{
  note->type = Notify::Invalid;
  note->next = gNotifyFreeList;
  gNotifyFreeList = note;
}

// The entry comes back unlinked but not freed; the caller frees it.
SimObject::Notify *SimObject::removeNotify(void *ptr, Notify::Type type)
{
  for (Notify *note = mNotifyList; note; note = note->next) {
    if (note->ptr == ptr && note->type == type) {
      unlinkNotify(note);
      return note;
    }
    // A damaged list must not hang the search.
    if (note->next == note)
      break;
  }
  return nullptr;
}

void SimObject::pushNotify(Notify *note)
{
  note->next = mNotifyList;
  note->link = &mNotifyList;
  if (mNotifyList)
    mNotifyList->link = &note->next;
  mNotifyList = note;
}

// Writing through link fixes either the list head or the previous entry's next, so the owner need
// not be known. Link is null afterwards, so an entry may be unlinked only once.
void SimObject::unlinkNotify(Notify *note)
{
  *note->link = note->next;
  if (note->next)
    note->next->link = note->link;
  note->next = nullptr;
  note->link = nullptr;
}

// Each call adds a new pair, so watching twice brings two callbacks, and one clearNotify undoes
// just one of them.
void SimObject::deleteNotify(SimObject *object)
{
  Notify *watch = allocNotify();
  watch->ptr = this;
  watch->type = Notify::DeleteNotify;
  object->pushNotify(watch);

  Notify *clear = allocNotify();
  clear->ptr = object;
  clear->type = Notify::ClearNotify;
  pushNotify(clear);

  watch->partner = clear;
  clear->partner = watch;
}

void SimObject::clearNotify(SimObject *object)
{
  // The newest pair: the first match in either list, as both lists take a
  // pair's entries in the same order. A pair is in both lists, so walking the
  // two together stops at the shorter one's end.
  Notify *theirs = object->mNotifyList, *mine = mNotifyList, *found = nullptr;
  // With 500 entries on their side and 2 on this one, the search ends after two steps at most.
  while (!found && theirs && mine) {
    if (theirs->type == Notify::DeleteNotify && theirs->ptr == this)
      found = theirs;
    else if (mine->type == Notify::ClearNotify && mine->ptr == object)
      found = mine;
    theirs = theirs->next != theirs ? theirs->next : nullptr;
    mine = mine->next != mine ? mine->next : nullptr;
  }
  if (!found)
    return;
  Notify *partner = found->partner;
  unlinkNotify(found);
  freeNotify(found);
  if (partner) {
    unlinkNotify(partner);
    freeNotify(partner);
  }
}

void SimObject::registerReference(SimObject **ref)
{
  Notify *note = allocNotify();
  note->ptr = ref;
  note->type = Notify::ObjectRef;
  // Must be cleared, or a recycled entry's old partner would be unlinked when this object goes.
  note->partner = nullptr;
  pushNotify(note);
}

void SimObject::unregisterReference(SimObject **ref)
{
  if (Notify *note = removeNotify(ref, Notify::ObjectRef))
    freeNotify(note);
}

// Removes only the watches this object holds on others; entries of its own watchers and references
// stay for processDeleteNotifies.
void SimObject::clearAllNotifications()
{
  for (Notify *note = mNotifyList; note;) {
    Notify *next = note->next != note ? note->next : nullptr;
    if (note->type == Notify::ClearNotify) {
      // A watch on itself has its partner in this same list.
      Notify *partner = note->partner;
      // The partner is about to be freed, so the walk must step over it.
      if (partner && partner == next)
        next = next->next;
      unlinkNotify(note);
      freeNotify(note);
      if (partner) {
        unlinkNotify(partner);
        freeNotify(partner);
      }
    }
    note = next;
  }
}

void SimObject::processDeleteNotifies()
{
  // Reads the head afresh each time because a callback may add or remove entries.
  while (Notify *note = mNotifyList) {
    // Both halves leave their lists before the callback, so a watcher that calls clearNotify or is
    // deleted there cannot reach them; they are freed only afterwards, so the callback cannot be
    // handed them as new entries.
    unlinkNotify(note);
    Notify *partner = note->partner;
    if (partner)
      unlinkNotify(partner);
    if (note->type == Notify::DeleteNotify) {
      // A watcher that throws must not stop the unregistration.
      try {
        static_cast<SimObject *>(note->ptr)->onDeleteNotify(this);
      } catch (...) {
      }
    } else if (note->type == Notify::ObjectRef) {
      *static_cast<SimObject **>(note->ptr) = nullptr;
    }
    // A ClearNotify entry: watched during the notifications themselves,
    // undone like the rest.
    if (partner)
      freeNotify(partner);
    freeNotify(note);
  }
}

// ---- queries --------------------------------------------------------------------------

bool SimObject::isInGroup(SimGroup *group) const
{
  if (!group)
    return false;
  // A group counts as being in itself.
  if (static_cast<const SimObject *>(group) == this)
    return true;
  for (SimGroup *walk = mGroup; walk; walk = walk->getGroup())
    if (walk == group)
      return true;
  return false;
}

bool SimObject::hasMethod(const char *methodName)
{
  // The namespace is set by onAdd, so before that the answer is false.
  if (!methodName || !*methodName || !mNameSpace)
    return false;
  return mNameSpace->lookup(StringTable->insert(methodName)) != nullptr;
}

const char *SimObject::tabComplete(const char *prevText, S32 baseLen, bool forward)
{
  return mNameSpace ? mNameSpace->tabComplete(prevText, baseLen, forward) : nullptr;
}

void SimObject::printClassHierarchy()
{
  for (AbstractClassRep *rep = getClassRep(); rep; rep = rep->getParentClass())
    Con::warnf("%s ->", rep->getClassName());
}

// ---- locked and hidden ------------------------------------------------------------------

namespace {
// Reads the dynamic field alone; with no dictionary or no such field the flag is false.
bool readFlagField(SimFieldDictionary *dictionary, const char *name)
{
  if (!dictionary)
    return false;
  const char *value = dictionary->getFieldValue(StringTable->insert(name));
  return value && dAtob(value);
}
} // namespace

void SimObject::setLocked(bool locked) { setDataField(StringTable->insert("locked"), nullptr, locked ? "true" : "false"); }
void SimObject::setHidden(bool hidden) { setDataField(StringTable->insert("hidden"), nullptr, hidden ? "true" : "false"); }
bool SimObject::isLocked() { return readFlagField(mFieldDictionary, "locked"); }
bool SimObject::isHidden() { return readFlagField(mFieldDictionary, "hidden"); }
