// Static registration records of native script functions and methods. Each
// record is pushed on one static list when constructed; Con::init binds them.
#pragma once

#include "console/core/console.h"

class ConsoleRegistration {
public:
  StringCallback sc = nullptr;
  IntCallback ic = nullptr;
  FloatCallback fc = nullptr;
  VoidCallback vc = nullptr;
  BoolCallback bc = nullptr;
  S32 mina = 0; // 0 = no check
  S32 maxa = 0; // 0 = no limit
  const char *usage = "";
  const char *funcName = nullptr;
  const char *className = nullptr; // null for a global function
  bool method = false;              // a ConsoleMethod: needs an object of its class
  ConsoleRegistration *next = nullptr;

  static ConsoleRegistration *first;

  ConsoleRegistration(const char *className, const char *funcName, StringCallback cb, const char *usage, S32 minArgs, S32 maxArgs);
  ConsoleRegistration(const char *className, const char *funcName, IntCallback cb, const char *usage, S32 minArgs, S32 maxArgs);
  ConsoleRegistration(const char *className, const char *funcName, FloatCallback cb, const char *usage, S32 minArgs, S32 maxArgs);
  ConsoleRegistration(const char *className, const char *funcName, VoidCallback cb, const char *usage, S32 minArgs, S32 maxArgs);
  ConsoleRegistration(const char *className, const char *funcName, BoolCallback cb, const char *usage, S32 minArgs, S32 maxArgs);

  // Binds every record into its namespace (called once by Con::init).
  static void setupAll();

private:
  void fill(const char *className, const char *funcName, const char *usage, S32 minArgs, S32 maxArgs);
};

// The record of a ConsoleMethod: its entry runs on an object of its class.
struct ConsoleMethodRegistration : ConsoleRegistration {
  template <class Callback>
  ConsoleMethodRegistration(const char *cls, const char *name, Callback cb, const char *use, S32 minArgs, S32 maxArgs)
      : ConsoleRegistration(cls, name, cb, use, minArgs, maxArgs)
  {
    method = true;
  }
};

// ConsoleFunction(name, returnType, minArgs, maxArgs, usage) { body }
// The body sees `argc` and `argv`; argv[0] is the function name.
#define ConsoleFunction(name, returnType, minArgs, maxArgs, usage1)                                 \
  static returnType c##name(SimObject *, S32, const char **argv);                                  \
  static ConsoleRegistration g##name##Reg(nullptr, #name, c##name, usage1, minArgs, maxArgs);      \
  static returnType c##name(SimObject *, S32 argc, const char **argv)

// ConsoleMethod(className, name, returnType, minArgs, maxArgs, usage) { body }
// The body sees `object` (className *), `argc` and `argv`; argv[1] is the id.
#define ConsoleMethod(className, name, returnType, minArgs, maxArgs, usage1)                          \
  static inline returnType c##className##name(className *, S32, const char **argv);                   \
  static returnType c##className##name##caster(SimObject *object, S32 argc, const char **argv)        \
  {                                                                                                    \
    return c##className##name(static_cast<className *>(object), argc, argv);                           \
  }                                                                                                    \
  static ConsoleMethodRegistration className##name##Reg(#className, #name, c##className##name##caster, usage1, \
                                                        minArgs, maxArgs);                             \
  static inline returnType c##className##name(className *object, S32 argc, const char **argv)
