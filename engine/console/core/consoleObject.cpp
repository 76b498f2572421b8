/*
 * Keeps the linked list of class records and turns it into what the engine looks up at run time.
 * Records join the list through registerClassRep; initialize() then gives each one a namespace,
 * runs its field registration and numbers the classes per group and type. The add and remove
 * functions of ConsoleObject all work on one shared staging list, which initialize() empties
 * around each class and copies into that class's record. After that, findField answers from a hash
 * index over the copied fields, and createByName and createByClassId make objects from the list
 * and the id tables.
 */
#include "console/core/consoleObject.h"

#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleInternal.h"
#include "console/core/typeValidators.h"
#include "core/stringTable.h"
#include "platform/platform.h"

// Each slot is an allocated array indexed by class id, or null when no class fits the pair. The
// arrays are owned here, the records they point to are not.
AbstractClassRep **AbstractClassRep::classTable[NetClassGroupsCount][NetClassTypesCount];
U32 AbstractClassRep::classCount[NetClassGroupsCount][NetClassTypesCount];
U32 AbstractClassRep::classIdBitSize[NetClassGroupsCount][NetClassTypesCount];

namespace {
AbstractClassRep *gClassList = nullptr;
// The class createByName found last: scripts make many objects of one class.
AbstractClassRep *gLastCreatedClass = nullptr;
bool gInitialized = false;

// Within one id table all types are equal, so the name decides. Ids therefore depend on the set of
// class names and not on the order in which the records were registered.
S32 compareClassReps(const void *a, const void *b)
{
  const AbstractClassRep *ra = *static_cast<AbstractClassRep *const *>(a);
  const AbstractClassRep *rb = *static_cast<AbstractClassRep *const *>(b);
  if (ra->mClassType != rb->mClassType)
    return ra->mClassType - rb->mClassType;
  return dStrcmp(ra->getClassName(), rb->getClassName());
}

// Bits of a class id: log2 of the smallest power of two >= count + 1.
U32 classIdBits(U32 count)
{
  // Three classes need 2 bits, because 1 << 2 reaches 3 + 1; four classes already need 3.
  U32 bits = 0;
  while ((1u << bits) < count + 1)
    bits++;
  return bits;
}

AbstractClassRep::Field makeField(const char *fieldName, S32 type, dsize_t offset, S32 elementCount,
                                  const EnumTable *table, const char *docs)
{
  AbstractClassRep::Field f;
  // Interning makes equal names the same pointer, which fieldSlotOf and findField rely on.
  f.pFieldname = StringTable->insert(fieldName);
  f.pFieldDocs = docs ? StringTable->insert(docs) : nullptr;
  f.type = type;
  f.offset = offset;
  f.elementCount = elementCount;
  f.table = table;
  f.setDataFn = &acceptFieldSet;
  f.getDataFn = &passThroughFieldGet;
  return f;
}

// Group markers are named after the group, spaces turned to "_".
StringTableEntry groupMarkerName(const char *groupName, const char *suffix)
{
  // The copy stops early enough for the suffix and the final zero: with "_begingroup" (11
  // characters) at most 1012 characters of the name are kept, and 1012 + 11 + 1 fills the buffer
  // exactly. A name such as "My Group" becomes "My_Group_begingroup".
  char buffer[1024];
  dsize_t suffixLen = dStrlen(suffix);
  dsize_t i = 0;
  for (; groupName[i] && i + suffixLen + 1 < sizeof(buffer); ++i)
    buffer[i] = groupName[i] == ' ' ? '_' : groupName[i];
  buffer[i] = 0;
  dStrcat(buffer, suffix);
  return StringTable->insert(buffer);
}
} // namespace

bool acceptFieldSet(void *, const char *) { return true; }
const char *passThroughFieldGet(void *, const char *data) { return data; }

// ---- records -------------------------------------------------------------------

AbstractClassRep::AbstractClassRep(const char *name, S32 groupMask, S32 classType, S32 eventDir,
                                   AbstractClassRep *parent)
    : mClassGroupMask(groupMask), mClassType(classType), mNetEventDir(eventDir), mClassName(name),
      parentClass(parent)
{
  // An id stays -1 in every group whose bit is missing from the class's mask.
  for (S32 &id : mClassId)
    id = -1;
}

void AbstractClassRep::init() const
{
  // Both namespaces must be set by now, since classLinkNamespaces refuses a null one. That is why
  // initialize() assigns them all before it calls any init().
  if (parentClass)
    Con::classLinkNamespaces(parentClass->mNamespace, mNamespace);
  initPersistFields();
}

AbstractClassRep *AbstractClassRep::getClassList() { return gClassList; }

bool AbstractClassRep::isInitialized() { return gInitialized; }

AbstractClassRep::FieldList &AbstractClassRep::getStagingFieldList()
{
  // Created at first use and never freed, so it does not depend on the order in which static
  // objects are built or destroyed.
  static FieldList *list = new FieldList;
  return *list;
}

void AbstractClassRep::registerClassRep(AbstractClassRep *rep)
{
  // New records go to the front, so a search by name meets the latest one first. The remembered
  // class is dropped because it could otherwise hide a new record of the same name.
  rep->nextClass = gClassList;
  gClassList = rep;
  gLastCreatedClass = nullptr;
}

// The shift leaves exactly as many bits as the table needs. With 32 slots mFieldIndexShift is 27,
// the product moves down by 59, and the 5 bits left give a slot from 0 to 31.
U32 AbstractClassRep::fieldSlotOf(StringTableEntry fieldName) const
{
  // The multiply spreads the name's address over the top bits.
  return static_cast<U32>((static_cast<U64>(reinterpret_cast<uintptr_t>(fieldName)) * 0x9E3779B97F4A7C15ull) >>
                          (32 + mFieldIndexShift));
}

void AbstractClassRep::indexFields()
{
  // The old index is dropped first, so an empty field list leaves none behind and findField falls
  // back to its walk.
  mFieldIndex.clear();
  mIndexedFields = nullptr;
  mIndexedCount = 0;
  const U32 count = static_cast<U32>(mFieldList.size());
  if (!count)
    return;
  // At most a quarter full, so a probe mostly ends at its first slot.
  U32 bits = 1;
  // Five fields ask for 20 slots and get 32. The slots left empty also guarantee that every probe
  // ends.
  while ((1u << bits) < count * 4)
    bits++;
  mFieldIndex.setSize(1u << bits);
  for (U32 &slot : mFieldIndex)
    slot = 0;
  mFieldIndexShift = 32 - bits;
  const U32 mask = (1u << bits) - 1;
  for (U32 i = 0; i < count; ++i) {
    StringTableEntry name = mFieldList[i].pFieldname;
    if (!name)
      continue;
    U32 at = fieldSlotOf(name);
    // A name listed twice keeps its first field, as the walk from the front.
    while (mFieldIndex[at] && mFieldList[mFieldIndex[at] - 1].pFieldname != name)
      at = (at + 1) & mask;
    // Slots hold the field's position plus one, because 0 marks an empty slot.
    if (!mFieldIndex[at])
      mFieldIndex[at] = i + 1;
  }
  // The address and the count record which state of the list was indexed; findField compares both
  // before it trusts the index.
  mIndexedFields = mFieldList.address();
  mIndexedCount = count;
}

const AbstractClassRep::Field *AbstractClassRep::findField(StringTableEntry fieldName) const
{
  // A list that has moved or changed size since indexFields ran is searched by the plain walk
  // below. A change that keeps both address and size is not noticed here, so indexFields must run
  // again after one.
  if (mIndexedFields && mIndexedFields == mFieldList.address() && mIndexedCount == static_cast<U32>(mFieldList.size())) {
    if (!fieldName)
      return nullptr;
    // The table size is a power of two, so the mask wraps a probe from the last slot to the first.
    const U32 mask = static_cast<U32>(mFieldIndex.size()) - 1;
    for (U32 at = fieldSlotOf(fieldName);; at = (at + 1) & mask) {
      const U32 slot = mFieldIndex[at];
      if (!slot)
        return nullptr;
      if (mIndexedFields[slot - 1].pFieldname == fieldName)
        return &mIndexedFields[slot - 1];
    }
  }
  // Names are compared as pointers here too, so the caller must pass an interned name.
  for (const Field &f : mFieldList)
    if (f.pFieldname == fieldName)
      return &f;
  return nullptr;
}

ConsoleObject *AbstractClassRep::createByName(const char *className)
{
  // Only equality matters: the library's compare, with no sign made.
  if (gLastCreatedClass && !std::strcmp(gLastCreatedClass->getClassName(), className))
    return gLastCreatedClass->create();
  for (AbstractClassRep *walk = gClassList; walk; walk = walk->nextClass)
    if (!dStrcmp(walk->getClassName(), className)) {
      // Remembered so that the next request for the same name skips the list. An unknown name
      // leaves the remembered class as it was.
      gLastCreatedClass = walk;
      return walk->create();
    }
  return nullptr;
}

ConsoleObject *AbstractClassRep::createByClassId(U32 groupId, U32 typeId, U32 classId)
{
  // Ids come from the network: out of range gives null.
  if (groupId >= NetClassGroupsCount || typeId >= NetClassTypesCount)
    return nullptr;
  AbstractClassRep **table = classTable[groupId][typeId];
  // The null test also covers the time after freeClassTables, which clears the tables but leaves
  // the counts.
  if (!table || classId >= classCount[groupId][typeId])
    return nullptr;
  return table[classId]->create();
}

void AbstractClassRep::initialize()
{
  // A separate pass, because init() links a class to its parent's namespace and the parent may
  // come later in the list.
  for (AbstractClassRep *walk = gClassList; walk; walk = walk->nextClass) {
    walk->mNamespace = Con::lookupNamespace(StringTable->insert(walk->getClassName()));
    walk->mNamespace->mClassRep = walk;
  }

  FieldList &staging = getStagingFieldList();
  for (AbstractClassRep *walk = gClassList; walk; walk = walk->nextClass) {
    // Whatever was staged outside a class's own init() is discarded here, so fields cannot leak
    // from one class into another.
    staging.clear();
    walk->init();
    // A class that stages nothing keeps the field list it already had.
    if (!staging.empty())
      walk->mFieldList = staging;
    staging.clear();
    // Must follow the assignment, since the index remembers the address and size of the final
    // list.
    walk->indexFields();
  }

  Vector<AbstractClassRep *> dynamicTable;
  for (U32 group = 0; group < NetClassGroupsCount; ++group) {
    S32 groupMask = 1 << group;
    for (U32 type = 0; type < NetClassTypesCount; ++type) {
      dynamicTable.clear();
      // A class with several mask bits set enters one table per group, and its id may differ
      // between them.
      for (AbstractClassRep *walk = gClassList; walk; walk = walk->nextClass)
        if (walk->mClassType == static_cast<S32>(type) && (walk->mClassGroupMask & groupMask))
          dynamicTable.push_back(walk);
      classCount[group][type] = static_cast<U32>(dynamicTable.size());
      if (dynamicTable.empty())
        continue;
      dQsort(dynamicTable.address(), static_cast<U32>(dynamicTable.size()), sizeof(AbstractClassRep *),
             compareClassReps);
      // Running initialize() again replaces the table from the earlier run.
      dFree(classTable[group][type]);
      classTable[group][type] =
          static_cast<AbstractClassRep **>(dMalloc(sizeof(AbstractClassRep *) * dynamicTable.size()));
      for (U32 i = 0; i < static_cast<U32>(dynamicTable.size()); ++i) {
        classTable[group][type][i] = dynamicTable[i];
        // The id is the position in the sorted table, which is how createByClassId finds the class
        // again.
        dynamicTable[i]->mClassId[group] = static_cast<S32>(i);
      }
      classIdBitSize[group][type] = classIdBits(classCount[group][type]);
    }
  }
  gInitialized = true;
}

void AbstractClassRep::freeClassTables()
{
  for (U32 group = 0; group < NetClassGroupsCount; ++group) {
    for (U32 type = 0; type < NetClassTypesCount; ++type) {
      dFree(classTable[group][type]);
      // Nulling the pointer makes createByClassId return null and lets initialize() build the
      // table anew. The records and their fields stay.
      classTable[group][type] = nullptr;
    }
  }
}

// ---- field registration -----------------------------------------------------------

const char *ConsoleObject::getClassName() const
{
  AbstractClassRep *rep = getClassRep();
  return rep ? rep->getClassName() : "";
}

void ConsoleObject::addField(const char *fieldName, S32 type, dsize_t fieldOffset, S32 elementCount,
                             const EnumTable *table, const char *docs)
{
  // The field reaches a class only when this runs inside that class's init(), which initialize()
  // calls between clearing and copying the staging list.
  AbstractClassRep::getStagingFieldList().push_back(makeField(fieldName, type, fieldOffset, elementCount, table, docs));
}

void ConsoleObject::addScalarField(const char *fieldName, S32 type, dsize_t fieldOffset, const char *docs)
{
  addField(fieldName, type, fieldOffset, 1, nullptr, docs);
}

void ConsoleObject::addProtectedField(const char *fieldName, S32 type, dsize_t fieldOffset,
                                      AbstractClassRep::SetDataNotify setDataFn,
                                      AbstractClassRep::GetDataNotify getDataFn, S32 elementCount,
                                      const EnumTable *table, const char *docs)
{
  AbstractClassRep::Field f = makeField(fieldName, type, fieldOffset, elementCount, table, docs);
  // Both callbacks replace the defaults from makeField as given, even when null.
  f.setDataFn = setDataFn;
  f.getDataFn = getDataFn;
  AbstractClassRep::getStagingFieldList().push_back(f);
}

void ConsoleObject::addScalarProtectedField(const char *fieldName, S32 type, dsize_t fieldOffset,
                                            AbstractClassRep::SetDataNotify setDataFn,
                                            AbstractClassRep::GetDataNotify getDataFn, const char *docs)
{
  addProtectedField(fieldName, type, fieldOffset, setDataFn, getDataFn, 1, nullptr, docs);
}

void ConsoleObject::addFieldWithValidator(const char *fieldName, S32 type, dsize_t fieldOffset,
                                          TypeValidator *validator, const char *docs)
{
  AbstractClassRep::FieldList &staging = AbstractClassRep::getStagingFieldList();
  AbstractClassRep::Field f = makeField(fieldName, type, fieldOffset, 1, nullptr, docs);
  f.validator = validator;
  // The validator names its field through the index it will have.
  if (validator)
    validator->fieldIndex = staging.size();
  // Pushed after the size was read: with four fields staged the validator gets index 4, the
  // position this push fills. A validator holds a single index, so each field needs its own.
  staging.push_back(f);
}

void ConsoleObject::addDeprecatedField(const char *fieldName)
{
  // The name stays findable through findField, but with offset 0 and no elements it stands for no
  // storage.
  AbstractClassRep::getStagingFieldList().push_back(
      makeField(fieldName, AbstractClassRep::DeprecatedFieldType, 0, 0, nullptr, nullptr));
}

void ConsoleObject::addGroup(const char *groupName, const char *docs)
{
  if (!groupName)
    groupName = "";
  // Markers sit in the same list as the fields, so a group consists of what is staged between
  // addGroup and endGroup, and the order of calls matters. The marker name has its spaces
  // replaced, while pGroupname keeps the text as given.
  AbstractClassRep::Field f;
  f.pFieldname = groupMarkerName(groupName, "_begingroup");
  f.pGroupname = StringTable->insert(groupName);
  f.pFieldDocs = docs ? StringTable->insert(docs) : nullptr;
  f.type = AbstractClassRep::StartGroupFieldType;
  f.elementCount = 0;
  f.setDataFn = &acceptFieldSet;
  f.getDataFn = &passThroughFieldGet;
  AbstractClassRep::getStagingFieldList().push_back(f);
}

void ConsoleObject::endGroup(const char *groupName)
{
  if (!groupName)
    groupName = "";
  AbstractClassRep::Field f;
  f.pFieldname = groupMarkerName(groupName, "_endgroup");
  f.pGroupname = StringTable->insert(groupName);
  f.type = AbstractClassRep::EndGroupFieldType;
  f.elementCount = 0;
  f.setDataFn = &acceptFieldSet;
  f.getDataFn = &passThroughFieldGet;
  AbstractClassRep::getStagingFieldList().push_back(f);
}

bool ConsoleObject::removeField(const char *fieldName)
{
  AbstractClassRep::FieldList &staging = AbstractClassRep::getStagingFieldList();
  for (U32 i = 0; i < static_cast<U32>(staging.size()); ++i) {
    // The match ignores case, and only the first field of that name goes. Lists already copied
    // into a class record are not touched.
    if (!dStricmp(fieldName, staging[i].pFieldname)) {
      staging.erase(i);
      return true;
    }
  }
  return false;
}
