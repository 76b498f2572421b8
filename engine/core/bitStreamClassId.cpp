// Class ids of the class registry in bit streams.
#include "console/core/consoleObject.h"
#include "core/bitStream.h"
#include "platform/platformAssert.h"

// The width comes from the class registry and is not stored in the stream, so both ends need the
// same registered classes for the group and type.
void BitStream::writeClassId(U32 classId, U32 classType, U32 classGroup)
{
  AssertFatal(classType < NetClassTypesCount && classGroup < NetClassGroupsCount, "BitStream::writeClassId: bad class");
  AssertFatal(classId < AbstractClassRep::getNetClassCount(classGroup, classType),
              "BitStream::writeClassId: class not in its group");
  writeInt(S32(classId), S32(AbstractClassRep::getNetClassBitSize(classGroup, classType)));
}

S32 BitStream::readClassId(U32 classType, U32 classGroup)
{
  // A bad group or type gives -1 before anything is read, so the position does not move.
  if (classType >= NetClassTypesCount || classGroup >= NetClassGroupsCount)
    return -1;
  S32 classId = readInt(S32(AbstractClassRep::getNetClassBitSize(classGroup, classType)));
  // The field can hold more values than there are classes: with 5 classes in 3 bits, a received 6
  // gives -1. A read past the limit yields 0, which can pass as an id, so callers still test
  // getErrorFlag.
  if (U32(classId) >= AbstractClassRep::getNetClassCount(classGroup, classType))
    return -1;
  return classId;
}
