// The console type of a data block pointer field of one class: a name or id
// of a block of that class, or "" for none.
#pragma once

#include "console/core/console.h"
#include "console/core/dynamicTypes.h"
#include "console/sim/simBase.h"

// The field is a raw pointer that this type sets and reads but never owns. What getData returns, a
// name or an id, is text that setData can look up again.
template <class T> class DataBlockPtrType : public ConsoleBaseType {
public:
  DataBlockPtrType(S32 *id, const char *typeName, const char *className)
      : ConsoleBaseType(sizeof(T *), id, typeName), mClassName(className)
  {
  }
  void setData(void *dptr, S32 argc, const char **argv, const EnumTable *, U32) override
  {
    // This exit leaves the old pointer in place, while every later failure leaves the field null.
    if (argc != 1) {
      Con::printf("Cannot set multiple args to a single pointer.");
      return;
    }
    T **slot = static_cast<T **>(dptr);
    *slot = nullptr;
    if (!argv[0] || !argv[0][0])
      return;
    *slot = dynamic_cast<T *>(Sim::findObject(argv[0]));
    // An unknown object and one of another class both end here, since the cast gives null for
    // either.
    if (!*slot)
      Con::printf("Object '%s' is not a member of the '%s' data block class", argv[0], mClassName);
  }
  const char *getData(void *dptr, const EnumTable *, U32) override
  {
    T *block = *static_cast<T **>(dptr);
    if (!block)
      return "";
    if (block->getName() && block->getName()[0])
      return block->getName();
    char *buffer = Con::getReturnBuffer(16);
    // Sixteen bytes are enough for a 32-bit id: ten digits and the terminator.
    dSprintf(buffer, 16, "%u", block->getId());
    return buffer;
  }
  const char *getTypeClassName() override { return mClassName; }
  bool isDatablockType() override { return true; }

private:
  const char *mClassName;
};
