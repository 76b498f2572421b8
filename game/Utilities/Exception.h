// KVG::Exception: the game's error record. Records are made on the heap and
// thrown as pointers; whoever catches one owns it and must wrap, interpret or
// delete it. A layer that cannot handle a record wraps it in one naming
// itself and throws again, so the record that reaches the top carries the
// call chain:
//
//   try { ... } catch (KVG::Exception *e) { KVG_RETHROW("KVG::Foo::Bar", e); }
//
// Codes 1 to 17 are errors, codes above 18 warnings; 18 and codes of 0 or
// less are never shown.
#pragma once

#include "src/kvg/KVString.h"

namespace KVG {

class Exception {
public:
  Exception(const KVString &function, const KVString &file, S32 line, const KVString &message, S32 code,
            Exception *inner);
  // Deletes the whole inner chain.
  ~Exception();
  Exception(const Exception &) = delete;
  Exception &operator=(const Exception &) = delete;

  const KVString &GetFunction() const { return mFunction; }
  const KVString &GetFile() const { return mFile; }
  const KVString &GetMessage() const { return mMessage; }
  S32 GetCode() const { return mCode; }
  S32 GetLine() const { return mLine; }
  Exception *GetInner() const { return mInner; }

  // The function names from this record to the innermost, joined by "->".
  KVString GetCallStack() const;
  const KVString &GetInnermostFunction() const;
  const KVString &GetInnermostFile() const;
  const KVString &GetInnermostMessage() const;
  S32 GetInnermostLine() const;

private:
  const Exception *Innermost() const;

  KVString mFunction;
  KVString mFile;
  KVString mMessage;
  S32 mCode;
  S32 mLine;
  Exception *mInner;
};

// A new innermost record.
Exception *NewException(const KVString &function, const KVString &file, S32 line, const KVString &message, S32 code);
// A record wrapping a caught one: message empty, line -1, code copied.
Exception *NewWrappedException(const KVString &function, const KVString &file, Exception *inner);

// Throws (code 2, "NULL pointer" unless a message is given) when the pointer is null.
void ValidatePointer(const void *pointer, const char *message = nullptr);
// Throws (code 1, "Out of bounds integer" unless a message is given) unless
// lower <= value < upper.
void ValidateInt(S32 value, S32 upper, S32 lower, const char *message = nullptr);

} // namespace KVG

#define KVG_THROW(function, message, code)                                                         \
  throw ::KVG::NewException((function), __FILE__, __LINE__, (message), (code))
#define KVG_RETHROW(function, inner) throw ::KVG::NewWrappedException((function), __FILE__, (inner))
