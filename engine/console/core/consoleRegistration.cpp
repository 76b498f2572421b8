// Static registration records of native functions, run-time registration,
// and the call of a namespace entry with its argument check.
#include "console/core/consoleRegistration.h"

#include "console/interpreter/codeBlock.h"
#include "console/core/consoleInternal.h"
#include "platform/platform.h"

// Collects native callbacks on a linked list while static constructors run, then binds them into
// namespaces as commands that scripts can call. A record stores one callback, and setupAll walks
// the list from this head and hands each record to its namespace. Con::addCommand reaches the same
// namespaces directly, without a record. A call later arrives at NamespaceEntry::execute, which
// runs a script body or a native callback and gives the result back as text. The head is
// constant-initialized, so it is already null when the first record of whichever source file
// pushes itself.
ConsoleRegistration *ConsoleRegistration::first = nullptr;

// Pushes at the head without allocating, so a record must stay alive and in place for as long as
// the list is walked. The texts are kept as pointers, not copied.
void ConsoleRegistration::fill(const char *cls, const char *name, const char *use, S32 minArgs, S32 maxArgs)
{
  className = cls;
  funcName = name;
  usage = use ? use : "";
  mina = minArgs;
  maxa = maxArgs;
  next = first;
  first = this;
}

// Sets just the pointer that matches the callback's type. The others stay null from their member
// initializers, which is how setupAll later tells the kinds apart.
ConsoleRegistration::ConsoleRegistration(const char *cls, const char *name, StringCallback cb, const char *use, S32 mn, S32 mx)
{
  sc = cb;
  fill(cls, name, use, mn, mx);
}
ConsoleRegistration::ConsoleRegistration(const char *cls, const char *name, IntCallback cb, const char *use, S32 mn, S32 mx)
{
  ic = cb;
  fill(cls, name, use, mn, mx);
}
ConsoleRegistration::ConsoleRegistration(const char *cls, const char *name, FloatCallback cb, const char *use, S32 mn, S32 mx)
{
  fc = cb;
  fill(cls, name, use, mn, mx);
}
ConsoleRegistration::ConsoleRegistration(const char *cls, const char *name, VoidCallback cb, const char *use, S32 mn, S32 mx)
{
  vc = cb;
  fill(cls, name, use, mn, mx);
}
ConsoleRegistration::ConsoleRegistration(const char *cls, const char *name, BoolCallback cb, const char *use, S32 mn, S32 mx)
{
  bc = cb;
  fill(cls, name, use, mn, mx);
}

// Needs the string table and the namespaces to be usable, which is why binding waits for this call
// instead of happening in the constructors.
void ConsoleRegistration::setupAll()
{
  // The list runs from the last constructed record to the first, and a later
  // binding replaces an earlier one in place: the first constructed wins.
  for (ConsoleRegistration *walk = first; walk; walk = walk->next) {
    Namespace *ns = walk->className ? Namespace::find(StringTable->insert(walk->className)) : Namespace::global();
    StringTableEntry name = StringTable->insert(walk->funcName);
    if (walk->sc)
      ns->addCommand(name, walk->sc, walk->usage, walk->mina, walk->maxa);
    else if (walk->ic)
      ns->addCommand(name, walk->ic, walk->usage, walk->mina, walk->maxa);
    else if (walk->fc)
      ns->addCommand(name, walk->fc, walk->usage, walk->mina, walk->maxa);
    else if (walk->vc)
      ns->addCommand(name, walk->vc, walk->usage, walk->mina, walk->maxa);
    else if (walk->bc)
      ns->addCommand(name, walk->bc, walk->usage, walk->mina, walk->maxa);
    // addCommand is not told about the method flag, so the new entry is looked up again to mark
    // it. Comparing pointers is enough because name is the same interned pointer that was just
    // passed to addCommand.
    if (walk->method)
      for (NamespaceEntry *entry = ns->mEntryList; entry; entry = entry->mNext)
        if (entry->mFunctionName == name) {
          entry->mNeedsObject = true;
          break;
        }
  }
}

// ---- run-time registration -------------------------------------------------------

namespace {
// Applies the rule setupAll uses: a null class name means the global namespace.
Namespace *commandNamespace(const char *className)
{
  return className ? Namespace::find(StringTable->insert(className)) : Namespace::global();
}
} // namespace

namespace Con {
// A null usage is passed on as it is, whereas fill turns it into an empty text; execute copes with
// an entry that has none.
void addCommand(const char *className, const char *name, IntCallback cb, const char *usage, S32 minArgs, S32 maxArgs)
{
  commandNamespace(className)->addCommand(StringTable->insert(name), cb, usage, minArgs, maxArgs);
}
void addCommand(const char *className, const char *name, FloatCallback cb, const char *usage, S32 minArgs, S32 maxArgs)
{
  commandNamespace(className)->addCommand(StringTable->insert(name), cb, usage, minArgs, maxArgs);
}
void addCommand(const char *className, const char *name, VoidCallback cb, const char *usage, S32 minArgs, S32 maxArgs)
{
  commandNamespace(className)->addCommand(StringTable->insert(name), cb, usage, minArgs, maxArgs);
}
void addCommand(const char *className, const char *name, BoolCallback cb, const char *usage, S32 minArgs, S32 maxArgs)
{
  commandNamespace(className)->addCommand(StringTable->insert(name), cb, usage, minArgs, maxArgs);
}
} // namespace Con

// ---- calling an entry -------------------------------------------------------------

const char *NamespaceEntry::execute(S32 argc, const char **argv, ScriptEvalState *state)
{
  // An entry with a zero offset or no code block has no body to run and yields an empty text. The
  // argument limits below are not applied to script functions.
  if (mType == ScriptFunctionType) {
    if (mFunctionOffset && mCode)
      return mCode->exec(mFunctionOffset, mFunctionName, mNamespace, static_cast<U32>(argc), argv, false, mPackage, -1);
    return "";
  }
  // Relies on the five native callback types being consecutive in the enum; a new native type must
  // fall inside this range and get a case in the switch.
  if (mType < StringCallbackType || mType > BoolCallbackType)
    return "";
  // argc includes the function name in argv[0], so limits of 2 and 3 admit one or two real
  // arguments. With limits 2 and 0, an argc of 2 or more passes.
  if ((mMinArgs && argc < mMinArgs) || (mMaxArgs && argc > mMaxArgs)) {
    // The global namespace has no name.
    Con::warnfWithType(ConsoleLogEntry::Script, "%s::%s - wrong number of arguments.",
                       mNamespace->mName ? mNamespace->mName : "(null)", mFunctionName);
    Con::warnfWithType(ConsoleLogEntry::Script, "usage: %s", mUsage ? mUsage : "");
    return "";
  }

  // Numeric results share one buffer that the next such call overwrites.
  static char returnBuffer[32];
  // Native callbacks read state, so it must not be null here. A ConsoleMethod casts thisObject to
  // its class without a check, so the caller has to set it to a suitable object first.
  switch (mType) {
  case StringCallbackType: {
    const char *ret = cb.mStringCallbackFunc(state->thisObject, argc, argv);
    // The callback's own pointer is returned, not a copy, so its text must outlive the callback.
    return ret ? ret : "";
  }
  case IntCallbackType:
    // The callback finishes before the buffer is written, so native calls nested inside it cannot
    // spoil this result. The caller must use or copy the text before the next numeric call.
    dSprintf(returnBuffer, sizeof(returnBuffer), "%d", cb.mIntCallbackFunc(state->thisObject, argc, argv));
    return returnBuffer;
  // %g keeps six significant digits: 1234567 comes back as 1.23457e+06.
  case FloatCallbackType:
    dSprintf(returnBuffer, sizeof(returnBuffer), "%g",
             static_cast<F64>(cb.mFloatCallbackFunc(state->thisObject, argc, argv)));
    return returnBuffer;
  case VoidCallbackType:
    cb.mVoidCallbackFunc(state->thisObject, argc, argv);
    return "";
  case BoolCallbackType:
    dSprintf(returnBuffer, sizeof(returnBuffer), "%d", cb.mBoolCallbackFunc(state->thisObject, argc, argv) ? 1 : 0);
    return returnBuffer;
  default:
    return "";
  }
}
