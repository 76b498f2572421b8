/*
 * Corrects numeric fields in place just after they were written. Each validateType gets a pointer
 * to the stored value, changes it directly and, when it was out of range, calls consoleError,
 * which builds one warning from the object's class, name, id and field.
 */
#include "console/core/typeValidators.h"

#include <cstdarg>

#include "console/core/console.h"
#include "console/core/consoleObject.h"
#include "console/core/simHooks.h"
#include "platform/platform.h"

void TypeValidator::consoleError(SimObject *object, const char *format, ...)
{
  char buffer[1024];
  va_list args;
  va_start(args, format);
  dVsprintf(buffer, sizeof(buffer), format, args);
  va_end(args);

  AbstractClassRep *rep = Con::getObjectClassRep(object);
  const char *className = rep ? rep->getClassName() : "";
  const char *fieldName = "";
  // A validator whose fieldIndex is still -1, or lies past the list, leaves the field name empty
  // instead of indexing out of bounds.
  if (rep && fieldIndex >= 0 && fieldIndex < rep->mFieldList.size())
    fieldName = rep->mFieldList[static_cast<U32>(fieldIndex)].pFieldname;
  StringTableEntry objectName = Con::getObjectName(object);
  Con::warnf("%s - %s(%d) - invalid value for %s: %s", className, objectName ? objectName : "unnamed",
             static_cast<S32>(Con::getObjectId(object)), fieldName, buffer);
}

void FRangeValidator::validateType(SimObject *object, void *typePtr)
{
  F32 *v = static_cast<F32 *>(typePtr);
  // Not a number takes the minimum.
  if (!(*v >= minV && *v <= maxV)) {
    consoleError(object, "Must be between %g and %g", static_cast<F64>(minV), static_cast<F64>(maxV));
    *v = *v > maxV ? maxV : minV;
  }
}

void IRangeValidatorScaled::validateType(SimObject *object, void *typePtr)
{
  // A factor of 0 means no scaling. With factor 10 and range 0 to 5, a stored 73 becomes 7, is
  // reported and ends as 5.
  S32 *v = static_cast<S32 *>(typePtr);
  *v = factor ? *v / factor : *v;
  if (*v < minV || *v > maxV) {
    consoleError(object, "Scaled value must be between %d and %d", minV, maxV);
    *v = *v < minV ? minV : maxV;
  }
}
