// Console types: the conversion between script text and the stored form of
// one kind of member variable. Every type is one static object; constructing
// it assigns its id (in static construction order) and writes the id to the
// type's id variable, which field registration and Con::setData/getData use.
#pragma once

#include "console/core/console.h"
#include "core/tVector.h"

// Enumerated values and their script labels.
struct EnumTable {
  struct Enums {
    S32 index;
    const char *label;
  };
  S32 size;
  const Enums *table;

  EnumTable(S32 sSize, const Enums *sTable) : size(sSize), table(sTable) {}
};

class ConsoleBaseType {
protected:
  ConsoleBaseType *mListNext;
  S32 mTypeID;
  dsize_t mTypeSize;
  const char *mTypeName;
  const char *mInspectorFieldType;

  static ConsoleBaseType *smListHead;
  static S32 smConsoleTypeCount;
  static Vector<ConsoleBaseType *> gConsoleTypeTable;

public:
  ConsoleBaseType(dsize_t size, S32 *idPtr, const char *aTypeName);
  virtual ~ConsoleBaseType() = default;

  // Parses argc texts into the field at dptr.
  virtual void setData(void *dptr, S32 argc, const char **argv, const EnumTable *tbl, U32 flag) = 0;
  // Text of the field at dptr, in a console return buffer unless the type
  // says otherwise.
  virtual const char *getData(void *dptr, const EnumTable *tbl, U32 flag) = 0;
  virtual const char *getTypeClassName() = 0;
  virtual bool isDatablockType() { return false; }
  // Prepares a text before it reaches a field's set hook.
  virtual const char *prepData(const char *data, char *buffer, U32 bufferLen) { return data; }

  S32 getTypeID() const { return mTypeID; }
  dsize_t getTypeSize() const { return mTypeSize; }
  const char *getTypeName() const { return mTypeName; }
  const char *getInspectorFieldType() const { return mInspectorFieldType; }
  void setInspectorFieldType(const char *type) { mInspectorFieldType = type; }
  ConsoleBaseType *getListNext() const { return mListNext; }

  static ConsoleBaseType *getListHead() { return smListHead; }
  static S32 getTypeCount() { return smConsoleTypeCount; }
  // Sizes the table to the type count and stores each type at its id.
  static void buildTypeTable();
  // The type of that id, or null for an id no type was given.
  static ConsoleBaseType *getTypeById(S32 typeID);
  static ConsoleBaseType *getTypeByName(const char *typeName);
};

// DefineConsoleType(TypeName) in a header declares the id variable;
// ConsoleType(name, TypeName, size) in a source file defines the type, whose
// two conversions follow as ConsoleGetType(TypeName) { ... } and
// ConsoleSetType(TypeName) { ... }. The bodies see dptr, argc, argv, tbl and
// flag.
#define DefineConsoleType(type) extern S32 type;

#define ConsoleType(typeName, type, size)                                                     \
  class ConsoleType##type : public ConsoleBaseType {                                         \
  public:                                                                                    \
    ConsoleType##type() : ConsoleBaseType(size, &type, #type) {}                             \
    void setData(void *dptr, S32 argc, const char **argv, const EnumTable *tbl, U32 flag) override; \
    const char *getData(void *dptr, const EnumTable *tbl, U32 flag) override;                 \
    const char *getTypeClassName() override { return #typeName; }                            \
  };                                                                                         \
  S32 type = -1;                                                                             \
  static ConsoleType##type gConsoleType##type##Instance;

#define ConsolePrepType(typeName, type, size)                                                 \
  class ConsoleType##type : public ConsoleBaseType {                                         \
  public:                                                                                    \
    ConsoleType##type() : ConsoleBaseType(size, &type, #type) {}                             \
    void setData(void *dptr, S32 argc, const char **argv, const EnumTable *tbl, U32 flag) override; \
    const char *getData(void *dptr, const EnumTable *tbl, U32 flag) override;                 \
    const char *getTypeClassName() override { return #typeName; }                            \
    const char *prepData(const char *data, char *buffer, U32 bufferLen) override;             \
  };                                                                                         \
  S32 type = -1;                                                                             \
  static ConsoleType##type gConsoleType##type##Instance;

#define ConsoleSetType(type) \
  void ConsoleType##type::setData(void *dptr, S32 argc, const char **argv, const EnumTable *tbl, U32 flag)

#define ConsoleGetType(type) const char *ConsoleType##type::getData(void *dptr, const EnumTable *tbl, U32 flag)

#define ConsoleProcessData(type) \
  const char *ConsoleType##type::prepData(const char *data, char *buffer, U32 bufferSize)
