/*
 * Collects native script functions into one linked list as their registration objects are
 * constructed. Each constructor stores its kind of callback and leaves the names, usage text and
 * argument limits to the shared fill step, which also links the record. Nothing here unlinks a
 * record, so each must live as long as the list is used.
 */
#include "console/consoleRegistration.h"

// Constant-initialised, so it is already null when static registration objects in other units link
// themselves in.
ConsoleRegistration *ConsoleRegistration::first = nullptr;

void ConsoleRegistration::fill(const char *cls, const char *name, const char *use, S32 minArgs, S32 maxArgs)
{
  className = cls;
  funcName = name;
  usage = use ? use : "";
  mina = minArgs;
  maxa = maxArgs;
  // Puts the record at the head, so the list runs from the newest to the oldest; next must take
  // the old head before first is overwritten.
  next = first;
  first = this;
}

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

// Namespaces come with the script console; until then the records stay listed.
void ConsoleRegistration::setupAll() {}
