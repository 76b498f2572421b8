/*
 * Builds, chains and frees the heap records that the game throws as pointers, and holds the checks
 * that throw them. A new record ends its chain, and each wrapper goes in front of the one it
 * caught. The GetInnermost methods walk to the far end, where the message and line stand that
 * wrappers leave blank.
 */
#include "game/Utilities/Exception.h"

namespace KVG {

Exception::Exception(const KVString &function, const KVString &file, S32 line, const KVString &message, S32 code,
                     Exception *inner)
    : mFunction(function), mFile(file), mMessage(message), mCode(code), mLine(line), mInner(inner)
{
}

Exception::~Exception()
{
  // Unlinks the chain first so that deleting it takes no recursion.
  Exception *inner = mInner;
  mInner = nullptr;
  while (inner) {
    Exception *next = inner->mInner;
    // Cut before the delete, so the nested destructor finds no chain to walk.
    inner->mInner = nullptr;
    delete inner;
    inner = next;
  }
}

const Exception *Exception::Innermost() const
{
  const Exception *e = this;
  while (e->mInner)
    e = e->mInner;
  return e;
}

KVString Exception::GetCallStack() const
{
  KVString stack;
  for (const Exception *e = this; e; e = e->mInner) {
    if (e != this)
      stack += "->";
    // With A wrapping B wrapping C this gives "A->B->C", outermost first.
    stack += e->mFunction;
  }
  return stack;
}

const KVString &Exception::GetInnermostFunction() const { return Innermost()->mFunction; }
const KVString &Exception::GetInnermostFile() const { return Innermost()->mFile; }
const KVString &Exception::GetInnermostMessage() const { return Innermost()->mMessage; }
S32 Exception::GetInnermostLine() const { return Innermost()->mLine; }

Exception *NewException(const KVString &function, const KVString &file, S32 line, const KVString &message, S32 code)
{
  return new Exception(function, file, line, message, code, nullptr);
}

Exception *NewWrappedException(const KVString &function, const KVString &file, Exception *inner)
{
  return new Exception(function, file, -1, KVString(), inner ? inner->GetCode() : 0, inner);
}

void ValidatePointer(const void *pointer, const char *message)
{
  if (!pointer)
    KVG_THROW("KVG::ValidatePointer", message ? message : "NULL pointer", 2);
}

void ValidateInt(S32 value, S32 upper, S32 lower, const char *message)
{
  // The upper bound is passed before the lower and is itself out of range: (4, 5, 0) passes, (5,
  // 5, 0) throws.
  if (value < lower || value >= upper)
    KVG_THROW("KVG::ValidateInt", message ? message : "Out of bounds integer", 1);
}

} // namespace KVG
