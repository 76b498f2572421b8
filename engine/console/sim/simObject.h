// SimObject: the base of every object that scripts can name, find, call
// methods on and delete. An object has an id and optional names, sits in the
// sim's dictionaries while registered, is owned by at most one group, keeps
// member fields (through its class's field list) and dynamic fields, and
// tells watchers and object pointers when it goes.
//
// Objects are made, changed and deleted on the main thread; the id and name
// dictionaries, sets, notify lists and field dictionaries take no lock. Other
// threads reach the sim only by posting events (Sim::postEvent), whose queue
// has its mutex.
#pragma once

#include "console/core/consoleObject.h"
#include "platform/types.h"

#include <atomic>
#include <cstddef>
#include <new>

class Box3F;
class Namespace;
class Point3F;
class RectI;
class SimGroup;
class SimFieldDictionary;
class Stream;

typedef U32 SimObjectId;
typedef U32 SimTime;

class SimObject : public ConsoleObject {
  typedef ConsoleObject Parent;
  friend class SimGroup;
  friend struct SimChainLinks;

public:
  // Bits of the flag word.
  enum {
    Deleted = 1 << 0,          // being deleted
    Removed = 1 << 1,          // unregistered or being unregistered
    Added = 1 << 3,            // registered and added
    Selected = 1 << 4,         // selected in an editor
    ModStaticFields = 1 << 6,  // scripts may read and write member fields
    ModDynamicFields = 1 << 7, // scripts may read and write dynamic fields
    Expanded = 1 << 8,         // shown open in a tree view
    DeletePending = 1 << 9,    // deleted while held; a sim event deletes it
  };

  // Bits of the word passed down a write.
  enum WriteFlags { SelectedOnly = 1 << 0, DatablockForm = 1 << 1, AllClasses = 1 << 2 };

  // One entry of an object's notify list. A DeleteNotify entry on X pointing
  // at W (W wants to hear when X goes) always pairs with a ClearNotify entry
  // on W pointing at X (each is the other's partner); an ObjectRef entry
  // points at a variable holding X. The lists are doubly linked (link is the
  // pointer that points at the entry), so a pair leaves both lists at once.
  struct Notify {
    enum Type { ClearNotify = 0, DeleteNotify = 1, ObjectRef = 2, Invalid = 3 };
    Type type;
    void *ptr;
    Notify *next;
    Notify **link;
    Notify *partner;
  };

  SimObject();
  ~SimObject() override;
  // Small objects come from console/core/smallBlocks.h.
  static void *operator new(std::size_t size);
  // As above (a small block is never refused); a constructor that throws
  // leaves its block unused.
  static void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return operator new(size); }
  static void operator delete(void *ptr, std::size_t size);

  DECLARE_CONOBJECT(SimObject);
  static void initPersistFields();

  // ---- virtual operations, in slot order ----
  virtual bool saveObjectToFile(const char *fileName, bool datablockForm, bool allClasses, bool selectedOnly);
  virtual void printClassHierarchy();
  // Accepts the extra arguments of a script "new": none.
  virtual bool processArguments(S32 argc, const char **argv);
  // False vetoes the registration.
  virtual bool onAdd();
  virtual void onRemove();
  virtual void onGroupAdd() {}
  virtual void onGroupRemove() {}
  virtual void onNameChange(const char *name) {}
  // After every member-field write by name.
  virtual void onStaticModified(const char *slotName) {}
  virtual void inspectPreApply() {}
  virtual void inspectPostApply() {}
  // An object this one watches is going.
  virtual void onDeleteNotify(SimObject *object) {}
  virtual void onEditorEnable() {}
  virtual void onEditorDisable() {}
  virtual SimObject *findObject(const char *name) { return nullptr; }
  virtual void setLocked(bool locked);
  // Asked before each field line of a write: by default a non-empty value.
  virtual bool writeField(StringTableEntry fieldName, const char *value);
  virtual void write(Stream &stream, U32 tabStop, U32 flags = 0);
  virtual void writeFields(Stream &stream, U32 tabStop);
  virtual void registerLights(void *lightManager, void *sceneLighting) {}

  // ---- registration and lifetime ----
  bool registerObject();
  bool registerObjectWithId(SimObjectId id);
  bool registerObjectWithName(const char *name);
  void unregisterObject();
  // Unregisters and destroys; while the object (or one inside it) is held
  // by a SimDeletionHold, marks it delete-pending and leaves the deletion to
  // a sim event instead.
  void deleteObject();
  bool isDeletePending() const { return (mFlags & DeletePending) != 0; }

  SimObjectId getId() const { return mId; }
  void setId(SimObjectId id);
  // The id as text in one shared buffer that the next call overwrites.
  const char *getIdText() const;
  // The id as text on the script string stack.
  const char *getIdString() const;

  StringTableEntry getName() const { return objectName; }
  void assignName(const char *name);
  void assignInternalName(const char *name);
  StringTableEntry getInternalNameValue() const { return mInternalName; }

  SimGroup *getGroup() const { return mGroup; }
  Namespace *getNamespace() const { return mNameSpace; }
  U32 getType() const { return mTypeMask; }

  U32 getFlags() const { return mFlags; }
  // Asks the id and flags into the cache (a walk a few objects ahead).
  void prefetchId() const { __builtin_prefetch(&mId); }
  bool isProperlyAdded() const { return (mFlags & Added) != 0; }
  bool isDeleted() const { return (mFlags & Deleted) != 0; }
  bool isRemoved() const { return (mFlags & (Deleted | Removed)) != 0; }
  bool isSelected() const { return (mFlags & Selected) != 0; }
  void setSelected(bool selected) { mFlags = selected ? (mFlags | Selected) : (mFlags & ~Selected); }
  bool isExpanded() const { return (mFlags & Expanded) != 0; }
  void setExpanded(bool expanded) { mFlags = expanded ? (mFlags | Expanded) : (mFlags & ~Expanded); }
  void setModStaticFields(bool on) { mFlags = on ? (mFlags | ModStaticFields) : (mFlags & ~ModStaticFields); }
  void setModDynamicFields(bool on) { mFlags = on ? (mFlags | ModDynamicFields) : (mFlags & ~ModDynamicFields); }

  // ---- notifications and references ----
  // This object wants to hear (onDeleteNotify) when the object goes.
  void deleteNotify(SimObject *object);
  void clearNotify(SimObject *object);
  // The variable at ref is set to null when this object goes.
  void registerReference(SimObject **ref);
  void unregisterReference(SimObject **ref);

  // ---- fields ----
  // The text of a member field (through its get hook) or dynamic field;
  // array is the element index text, or null.
  const char *getDataField(StringTableEntry slotName, const char *array);
  void setDataField(StringTableEntry slotName, const char *array, const char *value);
  // Writes element 0 of a member field without hooks or validators.
  bool setStaticField(const char *slotName, const char *value);
  void assignFieldsFrom(SimObject *other);
  SimFieldDictionary *getFieldDictionary() const { return mFieldDictionary; }
  U32 countDynamicFields() const;
  // "name\tvalue" of the dynamic field at that index, or null.
  const char *getDynamicFieldText(const char *indexText);
  bool getCanSaveDynamicFields() const { return mCanSaveFieldDictionary; }
  void setCanSaveDynamicFields(bool can) { mCanSaveFieldDictionary = can; }

  // Sim events were posted to the object (set by Sim::postEvent, from any
  // thread); one never posted to has none to cancel when it goes.
  void noteEventPosted() { mEventsPosted.store(true, std::memory_order_relaxed); }
  bool hadEventsPosted() const { return mEventsPosted.load(std::memory_order_relaxed); }

  bool isLocked();
  bool isHidden();
  void setHidden(bool hidden);

  // ---- queries ----
  bool isInGroup(SimGroup *group) const;
  bool hasMethod(const char *methodName);
  const char *tabComplete(const char *prevText, S32 baseLen, bool forward);

  // ---- the script method schedule: (object, time, method, arguments...) ----
  U32 scheduleCall(S32 argc, const char **argv);

  // ---- writing and dumps ----
  // Whether the object's box, placed and scaled (rotation ignored), lies in
  // the area of the object named "MissionArea". The scene layer answers
  // through the hooks below; without them, or for an object that has no
  // placement, the object is outside.
  bool isInMissionArea();
  typedef bool (*MissionAreaRectHook)(SimObject *missionArea, RectI *area);
  typedef bool (*PlacementHook)(SimObject *object, Point3F *position, Point3F *scale, Box3F *objectBox);
  static void setMissionAreaHooks(MissionAreaRectHook areaHook, PlacementHook placementHook);
  void dumpFields();
  void dumpDynamicFields();
  // One tab stop is three spaces.
  static void writeTabs(Stream &stream, U32 count);

protected:
  SimGroup *mGroup = nullptr;
  StringTableEntry objectName = nullptr;
  SimObject *nextNameObject;
  SimObject *nextManagerNameObject;
  SimObject *nextIdObject = nullptr;
  Notify *mNotifyList = nullptr;
  Namespace *mNameSpace = nullptr;
  SimFieldDictionary *mFieldDictionary = nullptr;
  StringTableEntry mInternalName = nullptr;
  U32 mFlags = ModStaticFields | ModDynamicFields;
  SimObjectId mId = 0;
  U32 mTypeMask = 0;
  bool mCanSaveFieldDictionary = true;
  std::atomic<bool> mEventsPosted{false};

  // The chain link of an object that is in no name dictionary.
  static SimObject *notInChain() { return reinterpret_cast<SimObject *>(~uintptr_t(0)); }

  // Unlinks the first entry of that pointer and type; null when none.
  Notify *removeNotify(void *ptr, Notify::Type type);
  // Puts an entry at the head of this object's list.
  void pushNotify(Notify *note);
  static void unlinkNotify(Notify *note);
  static void freeNotify(Notify *note);
  void clearAllNotifications();
  void processDeleteNotifies();

private:
  static Notify *allocNotify();
  // Unregistration steps shared by unregisterObject and deleteObject.
  void runUnregistration();
};

// A pointer to a sim object that turns null by itself when the object is
// unregistered.
template <class T> class SimObjectPtr {
public:
  SimObjectPtr() = default;
  SimObjectPtr(T *object) { set(object); }
  SimObjectPtr(const SimObjectPtr &other) { set(other.mObject); }
  ~SimObjectPtr() { set(nullptr); }

  SimObjectPtr &operator=(const SimObjectPtr &other)
  {
    set(other.mObject);
    return *this;
  }
  SimObjectPtr &operator=(T *object)
  {
    set(object);
    return *this;
  }

  bool isNull() const { return mObject == nullptr; }
  T *getObject() const { return static_cast<T *>(mObject); }
  operator T *() const { return getObject(); }
  T *operator->() const { return getObject(); }
  T &operator*() const { return *getObject(); }

private:
  void set(SimObject *object)
  {
    if (mObject == object)
      return;
    if (mObject)
      mObject->unregisterReference(&mObject);
    mObject = object;
    if (mObject)
      mObject->registerReference(&mObject);
  }

  SimObject *mObject = nullptr;
};

// While it lives, the object is held: deleting it, or a group that holds it,
// waits until the holds are gone (an object deleted inside its own callback
// goes after the callback returns). Holds nest, on the main thread only.
class SimDeletionHold {
public:
  explicit SimDeletionHold(SimObject *object);
  ~SimDeletionHold();
  SimDeletionHold(const SimDeletionHold &) = delete;
  SimDeletionHold &operator=(const SimDeletionHold &) = delete;

  // Whether the object or one of its members is held.
  static bool holds(const SimObject *object);

private:
  SimObject *mObject; // nulled when the object goes some other way
  SimDeletionHold *mOuter;
};

// The rule of every script callback native code makes on or about an
// object: watch each object the code goes on using after the call (the
// object, its owner, the others the callback may reach), and ask gone()
// before touching any of them again. An object deleted by the callback is
// gone at once, or, while a SimDeletionHold defers its deletion, waiting.
class SimCallbackWatch {
public:
  explicit SimCallbackWatch(SimObject *object) : mWatched(object != nullptr), mPtr(object) {}
  // The object given is deleted or waiting to be (never for none given).
  bool gone() const { return mWatched && (mPtr.isNull() || mPtr->isDeletePending() || mPtr->isRemoved()); }

private:
  bool mWatched;
  SimObjectPtr<SimObject> mPtr;
};
