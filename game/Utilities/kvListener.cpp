/*
 * Gives listeners their ownership and equality. A script listener owns a KVConListener, which owns
 * a copy of the function name but only refers to its object. Equality compares content through
 * both levels, so two separately built listeners can match.
 */
#include "game/Utilities/kvListener.h"

#include "console/sim/simObject.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"

namespace KVG {

KVConListener::KVConListener(const char *function, SimObject *object)
    : mObject(object), mFunction(function ? dStrdup(function) : nullptr)
{
  // The object is given the address of this very field, so the entry has to be withdrawn before
  // the listener's memory goes.
  if (mObject)
    mObject->registerReference(&mObject);
}

KVConListener::~KVConListener()
{
  dFree(mFunction);
  if (mObject)
    mObject->unregisterReference(&mObject);
}

bool KVConListener::operator==(const KVConListener &other) const
{
  if (this == &other)
    return true;
  if (mObject != other.mObject)
    return false;
  // A missing name equals only another missing name, and dStrcmp is not reached with null.
  if (!mFunction || !other.mFunction)
    return mFunction == other.mFunction;
  return dStrcmp(mFunction, other.mFunction) == 0;
}

KVListener::KVListener(const char *callback, SimObject *object)
    : mKind(ScriptCallback), mHandler(nullptr), mScript(new KVConListener(callback, object))
{
}

KVListener::~KVListener()
{
  delete mScript;
  mScript = nullptr;
  mKind = Unset;
}

bool KVListener::operator==(const KVListener &other) const
{
  if (mKind != other.mKind)
    return false;
  if (mKind == NativeHandler)
    return mHandler == other.mHandler;
  if (mKind == ScriptCallback)
    return mScript && other.mScript && *mScript == *other.mScript;
  return false;
}

} // namespace KVG
