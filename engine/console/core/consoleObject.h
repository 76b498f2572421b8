// The class registry: one AbstractClassRep per class that scripts can create
// by name or that travels over the network by class id, and the field
// registration through which scripts read and write member variables.
//
// Records link themselves into one list during static construction;
// Con::init completes them (AbstractClassRep::initialize): namespaces, field
// lists and class ids per class group and class type.
#pragma once

#include <cstddef>

#include "console/core/dynamicTypes.h"
#include "core/tVector.h"
#include "platform/types.h"

class Namespace;
class ConsoleObject;
class TypeValidator;

enum NetClassGroup {
  NetClassGroupGame = 0,
  NetClassGroupCommunity,
  NetClassGroup3,
  NetClassGroup4,
  NetClassGroupsCount
};

enum NetClassMask {
  NetClassGroupGameMask = 1 << NetClassGroupGame,
  NetClassGroupCommunityMask = 1 << NetClassGroupCommunity,
  NetClassGroup3Mask = 1 << NetClassGroup3,
  NetClassGroup4Mask = 1 << NetClassGroup4,
  NetClassGroupsAllMask = (1 << NetClassGroupsCount) - 1
};

enum NetClassType {
  NetClassTypeNone = -1,
  NetClassTypeObject = 0,
  NetClassTypeDataBlock,
  NetClassTypeEvent,
  NetClassTypesCount
};

enum NetDirection { NetEventDirAny = 0, NetEventDirServerToClient, NetEventDirClientToServer };

class AbstractClassRep {
public:
  // Before a write: false suppresses it. After a read: the text returned.
  typedef bool (*SetDataNotify)(void *obj, const char *data);
  typedef const char *(*GetDataNotify)(void *obj, const char *data);

  enum ACRFieldTypes {
    DeprecatedFieldType = -1,
    EndGroupFieldType = -2,
    StartGroupFieldType = -3,
  };

  struct Field {
    StringTableEntry pFieldname = nullptr;
    // Set on group markers only.
    StringTableEntry pGroupname = nullptr;
    StringTableEntry pFieldDocs = nullptr;
    bool groupExpand = false;
    S32 type = DeprecatedFieldType;
    dsize_t offset = 0;
    S32 elementCount = 0;
    const EnumTable *table = nullptr;
    U32 flag = 0;
    TypeValidator *validator = nullptr;
    SetDataNotify setDataFn = nullptr;
    GetDataNotify getDataFn = nullptr;
  };
  typedef Vector<Field> FieldList;

  S32 mClassGroupMask;
  S32 mClassType;
  S32 mNetEventDir;
  S32 mClassId[NetClassGroupsCount];
  const char *mClassName;
  AbstractClassRep *nextClass = nullptr;
  AbstractClassRep *parentClass;
  Namespace *mNamespace = nullptr;
  FieldList mFieldList;

  static AbstractClassRep **classTable[NetClassGroupsCount][NetClassTypesCount];
  static U32 classCount[NetClassGroupsCount][NetClassTypesCount];
  static U32 classIdBitSize[NetClassGroupsCount][NetClassTypesCount];

  AbstractClassRep(const char *name, S32 groupMask, S32 classType, S32 eventDir, AbstractClassRep *parent);
  virtual ~AbstractClassRep() = default;
  AbstractClassRep(const AbstractClassRep &) = delete;
  AbstractClassRep &operator=(const AbstractClassRep &) = delete;

  // A new default-constructed instance, or null.
  virtual ConsoleObject *create() const = 0;
  // Links the class namespace under the parent's and registers the fields.
  virtual void init() const;

  const char *getClassName() const { return mClassName; }
  S32 getClassId(U32 netClassGroup) const { return mClassId[netClassGroup]; }
  AbstractClassRep *getParentClass() const { return parentClass; }
  Namespace *getNameSpace() const { return mNamespace; }
  AbstractClassRep *getNextClass() const { return nextClass; }
  const Field *findField(StringTableEntry fieldName) const;

  static AbstractClassRep *getClassList();
  static U32 getNetClassCount(U32 netClassGroup, U32 netClassType) { return classCount[netClassGroup][netClassType]; }
  static U32 getNetClassBitSize(U32 netClassGroup, U32 netClassType)
  {
    return classIdBitSize[netClassGroup][netClassType];
  }

  static void registerClassRep(AbstractClassRep *rep);
  static ConsoleObject *createByName(const char *className);
  static ConsoleObject *createByClassId(U32 groupId, U32 typeId, U32 classId);
  static void initialize();
  static void freeClassTables();
  static bool isInitialized();

  // The list that field registration appends to while a class's init runs.
  static FieldList &getStagingFieldList();

protected:
  // Runs the class's field registration routine.
  virtual void initPersistFields() const = 0;

private:
  // findField's table over mFieldList by name: open-addressed slots, each a
  // field's index + 1 (0 empty). Made by initialize(); a list that has since
  // changed size or storage is searched from the front instead.
  Vector<U32> mFieldIndex;
  U32 mFieldIndexShift = 0;
  const Field *mIndexedFields = nullptr;
  U32 mIndexedCount = 0;

  void indexFields();
  U32 fieldSlotOf(StringTableEntry fieldName) const;
};

template <class T> class ConcreteClassRep : public AbstractClassRep {
public:
  ConcreteClassRep(const char *name, S32 groupMask, S32 classType, S32 eventDir, AbstractClassRep *parent)
      : AbstractClassRep(name, groupMask, classType, eventDir, parent)
  {
    registerClassRep(this);
  }
  ConsoleObject *create() const override { return new T; }

protected:
  void initPersistFields() const override { T::initPersistFields(); }
};

// Default field hooks: accept every write, return the read text.
bool acceptFieldSet(void *obj, const char *data);
const char *passThroughFieldGet(void *obj, const char *data);

// The root of every registered class.
class ConsoleObject {
public:
  ConsoleObject() = default;
  virtual ~ConsoleObject() = default;
  ConsoleObject(const ConsoleObject &) = delete;
  ConsoleObject &operator=(const ConsoleObject &) = delete;

  // The record of the object's class; null for ConsoleObject itself.
  virtual AbstractClassRep *getClassRep() const { return nullptr; }
  static AbstractClassRep *getStaticClassRep() { return nullptr; }
  const char *getClassName() const;

  // Field registration: valid only while AbstractClassRep::init runs.
  static void initPersistFields() {}
  static void addField(const char *fieldName, S32 type, dsize_t fieldOffset, S32 elementCount = 1,
                       const EnumTable *table = nullptr, const char *docs = nullptr);
  static void addScalarField(const char *fieldName, S32 type, dsize_t fieldOffset, const char *docs = nullptr);
  static void addProtectedField(const char *fieldName, S32 type, dsize_t fieldOffset,
                                AbstractClassRep::SetDataNotify setDataFn, AbstractClassRep::GetDataNotify getDataFn,
                                S32 elementCount = 1, const EnumTable *table = nullptr, const char *docs = nullptr);
  static void addScalarProtectedField(const char *fieldName, S32 type, dsize_t fieldOffset,
                                      AbstractClassRep::SetDataNotify setDataFn,
                                      AbstractClassRep::GetDataNotify getDataFn, const char *docs = nullptr);
  static void addFieldWithValidator(const char *fieldName, S32 type, dsize_t fieldOffset, TypeValidator *validator,
                                    const char *docs = nullptr);
  static void addDeprecatedField(const char *fieldName);
  static void addGroup(const char *groupName, const char *docs = nullptr);
  static void endGroup(const char *groupName);
  static bool removeField(const char *fieldName);
};

// Byte offset of a member inside an instance of a registered class.
#define Offset(field, className)                                                   \
  ([]() constexpr -> dsize_t {                                                     \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
    return offsetof(className, field);                                             \
    _Pragma("GCC diagnostic pop")                                                  \
  }())

// In the class body: the static record and its accessors. The class declares
// `typedef <parent class> Parent;` beside it.
#define DECLARE_CONOBJECT(className)                                         \
  static ConcreteClassRep<className> dynClassRep;                            \
  static AbstractClassRep *getParentStaticClassRep();                        \
  static AbstractClassRep *getStaticClassRep();                              \
  AbstractClassRep *getClassRep() const override

#define IMPLEMENT_CLASSREP(className, groupMask, classType, eventDir)                                            \
  AbstractClassRep *className::getClassRep() const { return &className::dynClassRep; }                          \
  AbstractClassRep *className::getStaticClassRep() { return &dynClassRep; }                                     \
  AbstractClassRep *className::getParentStaticClassRep() { return Parent::getStaticClassRep(); }                \
  ConcreteClassRep<className> className::dynClassRep(#className, groupMask, classType, eventDir,                \
                                                     className::getParentStaticClassRep())

// A class in no network class group.
#define IMPLEMENT_CONOBJECT(className) IMPLEMENT_CLASSREP(className, 0, NetClassTypeNone, 0)
// A data block class of the game class group.
#define IMPLEMENT_CO_DATABLOCK_V1(className) \
  IMPLEMENT_CLASSREP(className, NetClassGroupGameMask, NetClassTypeDataBlock, 0)
// A ghostable object class of the game class group.
#define IMPLEMENT_CO_NETOBJECT_V1(className) IMPLEMENT_CLASSREP(className, NetClassGroupGameMask, NetClassTypeObject, 0)
