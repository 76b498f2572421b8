// SimSet: an ordered list of object references that forgets an object by
// itself when it goes (delete notification). SimGroup: a set that owns its
// members, each object being in at most one group, with a dictionary of its
// members' names. Sets are changed on the main thread only, as objects are,
// and take no lock.
#pragma once

#include "console/sim/simDictionary.h"
#include "console/sim/simObject.h"
#include "console/sim/simObjectList.h"
#include "core/tVector.h"

class SimSet : public SimObject {
  typedef SimObject Parent;

public:
  typedef SimObjectList ObjectList;
  typedef ObjectList::iterator iterator;

  SimSet();
  ~SimSet() override;

  DECLARE_CONOBJECT(SimSet);

  // ---- virtual operations added to those of SimObject, in slot order ----
  // Moves object just before target (to the front for a null target).
  virtual bool reorderObject(SimObject *object, SimObject *target);
  virtual void addObject(SimObject *object);
  virtual void removeObject(SimObject *object);
  // Moves a member to the end, or appends a new one.
  virtual void pushObject(SimObject *object);
  virtual void popObject();

  void onRemove() override;
  void onDeleteNotify(SimObject *object) override;
  SimObject *findObject(const char *name) override;
  void write(Stream &stream, U32 tabStop, U32 flags = 0) override;

  // First member whose name equals the text, ignoring letter case.
  SimObject *findObjectByName(const char *name);
  SimObject *findByInternalName(StringTableEntry internalName, bool searchChildren = false);
  void printObjectList();

  U32 size() const { return static_cast<U32>(objectList.size()); }
  bool empty() const { return objectList.empty(); }
  SimObject *at(U32 index) const { return objectList[index]; }
  SimObject *first() const { return objectList.first(); }
  SimObject *last() const { return objectList.last(); }
  iterator begin() { return objectList.begin(); }
  iterator end() { return objectList.end(); }
  bool isMember(SimObject *object);
  // Moves a member to the end of the list; its notifications stay as they are.
  void moveToBack(SimObject *object);

protected:
  ObjectList objectList;

  // Orders the member list by ascending id.
  void sortById();
};

class SimGroup : public SimSet {
  typedef SimSet Parent;
  friend class SimObject;

public:
  SimGroup() = default;
  ~SimGroup() override;

  DECLARE_CONOBJECT(SimGroup);

  bool processArguments(S32 argc, const char **argv) override { return true; }
  void onRemove() override;
  SimObject *findObject(const char *name) override;
  void addObject(SimObject *object) override;
  void removeObject(SimObject *object) override;

  // Adds the object under a new name.
  void addObject(SimObject *object, const char *name);

protected:
  SimNameDictionary nameDictionary;
};

// The class of "DataBlockGroup"; it answers SimGroup's class record.
class SimDataBlockGroup : public SimGroup {
public:
  SimDataBlockGroup() = default;

private:
  [[maybe_unused]] S32 mLastModifiedKey = 0;
};

// Depth-first walk of a set and every set nested in it, a set before its
// members.
class SimSetIterator {
public:
  explicit SimSetIterator(SimSet *set);
  SimObject *operator*() const;
  SimObject *next();
  void push(SimSet *set);

protected:
  struct Entry {
    SimSet *set;
    U32 index;
  };
  Vector<Entry> stack;
  // Moves the top position on, dropping finished sets.
  SimObject *step();
  // Pushes a set with members that is not being walked already.
  bool descend(SimSet *set);
};

// The same walk, descending only into groups.
class SimGroupIterator : public SimSetIterator {
public:
  explicit SimGroupIterator(SimGroup *group) : SimSetIterator(group) {}
  SimObject *next();
};
