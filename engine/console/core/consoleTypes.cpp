// The scalar, text, enum, colour, point and object console types.
#include "console/core/consoleTypes.h"

#include "console/core/simHooks.h"
#include "core/stringTable.h"
#include "math/mColor.h"
#include "math/mPoint.h"
#include "platform/platform.h"

namespace {
// Converts between the raw memory of a field or variable and the text that scripts see. For each
// type, a get function formats the value at dptr, and a set function parses argc texts from argv
// and stores the result there. Text types hold interned pointers, so nothing is freed when a value
// is replaced. Formatted results go into Con::getReturnBuffer because a local array would be gone
// on return. Enum and flag types also depend on the table or bit mask supplied with the field.
const U32 kTextBuffer = 256;

} // namespace

// ---- texts -------------------------------------------------------------------

ConsoleType(string, TypeString, sizeof(const char *))

ConsoleGetType(TypeString) { return *static_cast<const char **>(dptr); }

// The interned pointer replaces the old one, so the field does not depend on argv staying alive.
ConsoleSetType(TypeString)
{
  if (argc == 1)
    *static_cast<const char **>(dptr) = StringTable->insert(argv[0]);
  else
    Con::printf("(TypeString) Cannot set multiple args to a single string.");
}

ConsoleType(caseString, TypeCaseString, sizeof(const char *))

ConsoleGetType(TypeCaseString) { return *static_cast<const char **>(dptr); }

// Differs from the TypeString setter only in the second argument to insert; the getters are alike.
ConsoleSetType(TypeCaseString)
{
  if (argc == 1)
    *static_cast<const char **>(dptr) = StringTable->insert(argv[0], true);
  else
    Con::printf("(TypeCaseString) Cannot set multiple args to a single string.");
}

ConsolePrepType(filename, TypeFilename, sizeof(const char *))

ConsoleGetType(TypeFilename) { return *static_cast<const char **>(dptr); }

// Expands the script path before storing it, so the getter returns the expanded form, not the text
// that was assigned. If expansion fails, the old value stays.
ConsoleSetType(TypeFilename)
{
  if (argc != 1) {
    Con::printf("(TypeFilename) Cannot set multiple args to a single filename.");
    return;
  }
  // This buffer ends with the function, hence the expanded path is interned before it is stored.
  char buffer[1024];
  if (Con::expandScriptFilename(buffer, sizeof(buffer), argv[0]))
    *static_cast<const char **>(dptr) = StringTable->insert(buffer);
  else
    Con::warnf("(TypeFilename) illegal filename detected: %s", argv[0]);
}

// Does the setter's expansion without storing anything. The result is either the caller's buffer
// or, on failure, the data pointer itself, so callers must use the return value and not assume the
// buffer was filled.
ConsoleProcessData(TypeFilename)
{
  if (Con::expandScriptFilename(buffer, bufferSize, data))
    return buffer;
  Con::warnf("(TypeFilename) illegal filename detected: %s", data);
  return data;
}

// ---- numbers -------------------------------------------------------------------

ConsoleType(char, TypeS8, sizeof(U8))

ConsoleGetType(TypeS8)
{
  char *ret = Con::getReturnBuffer(kTextBuffer);
  // The byte is read as unsigned, matching the setter: assigning -1 stores 255, and that reads
  // back as 255.
  dSprintf(ret, kTextBuffer, "%d", *static_cast<U8 *>(dptr));
  return ret;
}

ConsoleSetType(TypeS8)
{
  if (argc == 1)
    *static_cast<U8 *>(dptr) = static_cast<U8>(dAtoi(argv[0]));
  else
    Con::printf("(TypeU8) Cannot set multiple args to a single S32.");
}

ConsoleType(int, TypeS32, sizeof(S32))

ConsoleGetType(TypeS32)
{
  char *ret = Con::getReturnBuffer(kTextBuffer);
  dSprintf(ret, kTextBuffer, "%d", *static_cast<S32 *>(dptr));
  return ret;
}

ConsoleSetType(TypeS32)
{
  if (argc == 1)
    *static_cast<S32 *>(dptr) = dAtoi(argv[0]);
  else
    Con::printf("(TypeS32) Cannot set multiple args to a single S32.");
}

ConsoleType(int, TypeS64, sizeof(S64))

ConsoleGetType(TypeS64)
{
  char *ret = Con::getReturnBuffer(kTextBuffer);
  // The cast makes the argument match %lld whatever type S64 is on the platform.
  dSprintf(ret, kTextBuffer, "%lld", static_cast<long long>(*static_cast<S64 *>(dptr)));
  return ret;
}

ConsoleSetType(TypeS64)
{
  if (argc == 1)
    *static_cast<S64 *>(dptr) = static_cast<S64>(dAtoi(argv[0]));
  else
    Con::printf("(TypeS64) Cannot set multiple args to a single S32.");
}

ConsoleType(float, TypeF32, sizeof(F32))

ConsoleGetType(TypeF32)
{
  char *ret = Con::getReturnBuffer(kTextBuffer);
  // Six significant digits survive, so a value can change when it is read as text and written
  // back: 0.1234567 becomes 0.123457.
  dSprintf(ret, kTextBuffer, "%g", static_cast<F64>(*static_cast<F32 *>(dptr)));
  return ret;
}

ConsoleSetType(TypeF32)
{
  if (argc == 1)
    *static_cast<F32 *>(dptr) = dAtof(argv[0]);
  else
    Con::printf("(TypeF32) Cannot set multiple args to a single F32.");
}

ConsoleType(bool, TypeBool, sizeof(bool))

ConsoleGetType(TypeBool) { return *static_cast<bool *>(dptr) ? "1" : "0"; }

ConsoleSetType(TypeBool)
{
  if (argc == 1)
    *static_cast<bool *>(dptr) = dAtob(argv[0]);
  else
    Con::printf("(TypeBool) Cannot set multiple args to a single bool.");
}

// ---- enums and flags -------------------------------------------------------------

ConsoleType(enumval, TypeEnum, sizeof(S32))

ConsoleGetType(TypeEnum)
{
  S32 value = *static_cast<S32 *>(dptr);
  // The first entry with a matching index wins, so if two labels share a value, the earlier one is
  // reported. A value outside the table, or a missing table, gives an empty text.
  if (tbl)
    for (S32 i = 0; i < tbl->size; ++i)
      if (tbl->table[i].index == value)
        return tbl->table[i].label;
  return "";
}

ConsoleSetType(TypeEnum)
{
  if (argc != 1)
    return;
  // Stays 0 when there is no table or no label matches, so an unknown label overwrites the old
  // value with 0. Labels are compared without regard to case.
  S32 value = 0;
  if (tbl) {
    for (S32 i = 0; i < tbl->size; ++i) {
      if (!dStricmp(argv[0], tbl->table[i].label)) {
        value = tbl->table[i].index;
        break;
      }
    }
  }
  *static_cast<S32 *>(dptr) = value;
}

// The field is a whole 32-bit word and flag selects the bits within it, so several fields can
// share one word. With a mask of more than one bit, the getter reports true if at least one of
// them is set, while the setter changes them all.
ConsoleType(flag, TypeFlag, sizeof(S32))

ConsoleGetType(TypeFlag) { return (*static_cast<U32 *>(dptr) & flag) ? "true" : "false"; }

ConsoleSetType(TypeFlag)
{
  bool set = true;
  if (argc == 1)
    set = dAtob(argv[0]);
  else
    Con::printf("flag must be true or false");
  U32 &word = *static_cast<U32 *>(dptr);
  // Bits outside the mask are kept: with word 5 and flag 2, true gives 7; with word 5 and flag 4,
  // false gives 1.
  word = set ? (word | flag) : (word & ~flag);
}

// ---- colours and points ------------------------------------------------------------

ConsoleType(ColorF, TypeColorF, sizeof(ColorF))

ConsoleGetType(TypeColorF)
{
  const ColorF *c = static_cast<ColorF *>(dptr);
  char *ret = Con::getReturnBuffer(kTextBuffer);
  dSprintf(ret, kTextBuffer, "%g %g %g %g", static_cast<F64>(c->red), static_cast<F64>(c->green),
           static_cast<F64>(c->blue), static_cast<F64>(c->alpha));
  return ret;
}

ConsoleSetType(TypeColorF)
{
  ColorF *c = static_cast<ColorF *>(dptr);
  // A single text such as "1 0.5" yields 1 0.5 0 1. The old colour is fully replaced, not merged
  // with the new components.
  if (argc == 1) {
    // Components the text does not give keep these defaults.
    F32 v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    dSscanf(argv[0], "%g %g %g %g", &v[0], &v[1], &v[2], &v[3]);
    c->set(v[0], v[1], v[2], v[3]);
  } else if (argc == 3) {
    // Three separate values leave out alpha, which becomes opaque.
    c->set(dAtof(argv[0]), dAtof(argv[1]), dAtof(argv[2]), 1.0f);
  } else if (argc == 4) {
    c->set(dAtof(argv[0]), dAtof(argv[1]), dAtof(argv[2]), dAtof(argv[3]));
  } else {
    Con::printf("Color must be set as { r, g, b [,a] }");
  }
}

ConsoleType(ColorI, TypeColorI, sizeof(ColorI))

ConsoleGetType(TypeColorI)
{
  const ColorI *c = static_cast<ColorI *>(dptr);
  char *ret = Con::getReturnBuffer(kTextBuffer);
  dSprintf(ret, kTextBuffer, "%d %d %d %d", c->red, c->green, c->blue, c->alpha);
  return ret;
}

ConsoleSetType(TypeColorI)
{
  ColorI *c = static_cast<ColorI *>(dptr);
  // Black and opaque unless overwritten: the text "255 128" gives 255 128 0 255.
  S32 v[4] = {0, 0, 0, 255};
  if (argc == 1) {
    dSscanf(argv[0], "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
  } else if (argc == 3 || argc == 4) {
    // With three values, v[3] is not touched and alpha keeps 255.
    for (S32 i = 0; i < argc; ++i)
      v[i] = dAtoi(argv[i]);
  } else {
    Con::printf("Color must be set as { r, g, b [,a] }");
    // The store below is shared by the valid branches; without this return, a wrong count would
    // overwrite the colour with the defaults.
    return;
  }
  // The low 8 bits of each number; no clamping.
  c->set(static_cast<U8>(v[0]), static_cast<U8>(v[1]), static_cast<U8>(v[2]), static_cast<U8>(v[3]));
}

ConsoleType(point2I, TypeP2I, sizeof(Point2I))

ConsoleGetType(TypeP2I)
{
  const Point2I *p = static_cast<Point2I *>(dptr);
  char *ret = Con::getReturnBuffer(kTextBuffer);
  // Written in the form the setter scans, so the text can be assigned back unchanged.
  dSprintf(ret, kTextBuffer, "(%d,%d)", p->x, p->y);
  return ret;
}

ConsoleSetType(TypeP2I)
{
  if (argc == 1) {
    // A component the text does not give keeps its value.
    Point2I *p = static_cast<Point2I *>(dptr);
    // The parentheses and comma must be present: "3 4" fails at the first character and changes
    // nothing, while "(3)" sets x and leaves y. A space after the comma is accepted because %d
    // skips leading blanks.
    dSscanf(argv[0], "(%d,%d)", &p->x, &p->y);
  } else {
    Con::printf("Point2I must be set as (x, y)");
  }
}

// ---- objects -------------------------------------------------------------------

ConsoleType(SimObjectPtr, TypeSimObjectPtr, sizeof(SimObject *))

ConsoleGetType(TypeSimObjectPtr)
{
  // The field holds a plain pointer that is followed here, so it must be null or point to a live
  // object.
  SimObject *obj = *static_cast<SimObject **>(dptr);
  if (!obj)
    return "";
  StringTableEntry name = Con::getObjectName(obj);
  return name ? name : Con::getObjectIdText(obj);
}

// Stores whatever findObject returns, so a name that finds nothing replaces the old pointer with
// null.
ConsoleSetType(TypeSimObjectPtr)
{
  if (argc == 1)
    *static_cast<SimObject **>(dptr) = Con::findObject(argv[0]);
  else
    Con::printf("(TypeSimObjectPtr) Cannot set multiple args to a single S32.");
}

// Stored and set like TypeSimObjectPtr, but an unnamed object reads as an empty text instead of
// its id, so that text cannot identify the object again.
ConsoleType(SimObjectPtr, TypeSimObjectName, sizeof(SimObject *))

ConsoleGetType(TypeSimObjectName)
{
  SimObject *obj = *static_cast<SimObject **>(dptr);
  StringTableEntry name = obj ? Con::getObjectName(obj) : nullptr;
  if (!name)
    return "";
  char *ret = Con::getReturnBuffer(128);
  // Names longer than 127 characters are cut. In that case dStrncpy writes no terminator, so the
  // next line supplies it.
  dStrncpy(ret, name, 127);
  ret[127] = 0;
  return ret;
}

ConsoleSetType(TypeSimObjectName)
{
  if (argc == 1)
    *static_cast<SimObject **>(dptr) = Con::findObject(argv[0]);
  else
    Con::printf("(TypeSimObjectName) Cannot set multiple args to a single S32.");
}
