/*
 * Registers console types and routes typed reads and writes of raw memory to them. Each
 * constructor pushes its type onto a linked list and takes the next number; buildTypeTable later
 * turns that list into an array indexed by number. Con::setData and Con::getData look up the type,
 * find the element's address and hand over to the type's own conversion.
 */
#include "console/core/dynamicTypes.h"

#include "platform/platform.h"

// The head and counter are constant-initialised, so static type objects in other source files can
// register before this file's dynamic initialisation.
ConsoleBaseType *ConsoleBaseType::smListHead = nullptr;
S32 ConsoleBaseType::smConsoleTypeCount = 0;
Vector<ConsoleBaseType *> ConsoleBaseType::gConsoleTypeTable;

ConsoleBaseType::ConsoleBaseType(dsize_t size, S32 *idPtr, const char *aTypeName)
    : mListNext(smListHead), mTypeID(smConsoleTypeCount++), mTypeSize(size), mTypeName(aTypeName),
      mInspectorFieldType(nullptr)
{
  *idPtr = mTypeID;
  smListHead = this;
}

void ConsoleBaseType::buildTypeTable()
{
  // The extra last slot stays null: three types use slots 0 to 2, and id 3 finds null.
  gConsoleTypeTable.setSize(static_cast<U32>(smConsoleTypeCount + 1));
  for (ConsoleBaseType *&slot : gConsoleTypeTable)
    slot = nullptr;
  for (ConsoleBaseType *walk = smListHead; walk; walk = walk->mListNext)
    gConsoleTypeTable[static_cast<U32>(walk->mTypeID)] = walk;
}

ConsoleBaseType *ConsoleBaseType::getTypeById(S32 typeID)
{
  // An id variable holds -1 until its type is constructed.
  if (typeID < 0)
    return nullptr;
  if (typeID < gConsoleTypeTable.size())
    return gConsoleTypeTable[static_cast<U32>(typeID)];
  // Before the table is built (bindings made during static construction).
  for (ConsoleBaseType *walk = smListHead; walk; walk = walk->mListNext)
    if (walk->mTypeID == typeID)
      return walk;
  return nullptr;
}

ConsoleBaseType *ConsoleBaseType::getTypeByName(const char *typeName)
{
  for (ConsoleBaseType *walk = smListHead; walk; walk = walk->mListNext)
    if (!dStricmp(walk->mTypeName, typeName))
      return walk;
  return nullptr;
}

namespace Con {

void setData(S32 typeId, void *address, S32 index, S32 argc, const char **argv, const EnumTable *tbl, U32 flag)
{
  ConsoleBaseType *cbt = ConsoleBaseType::getTypeById(typeId);
  AssertFatal(cbt, "Con::setData - could not resolve type ID");
  if (!cbt || !address)
    return;
  // The index counts elements, not bytes: index 2 of a 12-byte type starts at byte 24.
  cbt->setData(static_cast<U8 *>(address) + static_cast<dsize_t>(index) * cbt->getTypeSize(), argc, argv, tbl, flag);
}

const char *getData(S32 typeId, void *address, S32 index, const EnumTable *tbl, U32 flag)
{
  ConsoleBaseType *cbt = ConsoleBaseType::getTypeById(typeId);
  AssertFatal(cbt, "Con::getData - could not resolve type ID");
  if (!cbt || !address)
    return "";
  return cbt->getData(static_cast<U8 *>(address) + static_cast<dsize_t>(index) * cbt->getTypeSize(), tbl, flag);
}

} // namespace Con
