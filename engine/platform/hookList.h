// HookList: every slot through which an area asks an area above it (the
// engine's and the game's), each declared beside the slot's own definition,
// so that a slot linked into the program is always listed. What sits in the
// caller's own area or below it is a direct call, never a slot. Once the game
// has started every one of them must be filled; the script function
// "kvgUnsetHooks" names those that are not. docs/areas.txt names, for every
// area, the tables it declares and those it fills.
//
//   KV_DECLARE_HOOK(CCmpAI::sIsCollectableProp);
//   KV_DECLARE_HOOK_TABLE(gGameObjHooks, inCombat, pathConnected, ...);
//
// A table's declaration names every member: a member added to the table and
// left out of the list fails to compile (the members' sizes must add up to
// the table's). Slots that answer in place while empty, left for tests to
// watch, are named seams and need not be filled:
//
//   KV_DECLARE_HOOK_SEAMS(DisasterWorld(), serverBuildings, serverCharacters);
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/types.h"

class HookList {
public:
  struct Slot {
    const char *name;
    const void *address;
    bool (*isSet)(const void *address);
  };

  template <class T> static Slot of(const char *name, const T &slot)
  {
    return {name, &slot, [](const void *address) { return static_cast<bool>(*static_cast<const T *>(address)); }};
  }

  // Adds the slots; true, so that a declaration can be a static value.
  static bool declare(std::initializer_list<Slot> slots);
  // Marks declared slots (by name) as seams: empty is a working answer.
  static bool declareSeams(std::initializer_list<const char *> names);
  // Names of the declared slots, of the seams among them, and of the other
  // slots still empty (with every seam that names no slot), in name order.
  static std::vector<std::string> names();
  static std::vector<std::string> seams();
  static std::vector<std::string> unset();
};


#define KV_HOOK_CAT2(a, b) a##b
#define KV_HOOK_CAT(a, b) KV_HOOK_CAT2(a, b)

#define KV_HOOK_PARENS ()
#define KV_HOOK_EXPAND(...) KV_HOOK_EXPAND3(KV_HOOK_EXPAND3(KV_HOOK_EXPAND3(KV_HOOK_EXPAND3(__VA_ARGS__))))
#define KV_HOOK_EXPAND3(...) KV_HOOK_EXPAND2(KV_HOOK_EXPAND2(KV_HOOK_EXPAND2(KV_HOOK_EXPAND2(__VA_ARGS__))))
#define KV_HOOK_EXPAND2(...) KV_HOOK_EXPAND1(KV_HOOK_EXPAND1(KV_HOOK_EXPAND1(KV_HOOK_EXPAND1(__VA_ARGS__))))
#define KV_HOOK_EXPAND1(...) __VA_ARGS__
#define KV_HOOK_FOR_EACH(macro, table, ...)                                                                           \
  __VA_OPT__(KV_HOOK_EXPAND(KV_HOOK_FOR_EACH_STEP(macro, table, __VA_ARGS__)))
#define KV_HOOK_FOR_EACH_STEP(macro, table, member, ...)                                                              \
  macro(table, member) __VA_OPT__(KV_HOOK_FOR_EACH_AGAIN KV_HOOK_PARENS(macro, table, __VA_ARGS__))
#define KV_HOOK_FOR_EACH_AGAIN() KV_HOOK_FOR_EACH_STEP

#define KV_HOOK_MEMBER_SLOT(table, member) ::HookList::of(#table "." #member, table.member),
#define KV_HOOK_MEMBER_SIZE(table, member) +sizeof(table.member)
#define KV_HOOK_MEMBER_NAME(table, member) #table "." #member,

// One slot: a function pointer or a std::function.
#define KV_DECLARE_HOOK(slot)                                                                                         \
  static const bool KV_HOOK_CAT(gHookDeclared, __LINE__) = ::HookList::declare({::HookList::of(#slot, slot)})

// A table of slots with every member named.
#define KV_DECLARE_HOOK_TABLE(table, ...)                                                                             \
  static_assert(sizeof(table) == 0 KV_HOOK_FOR_EACH(KV_HOOK_MEMBER_SIZE, table, __VA_ARGS__),                          \
                "every slot of " #table " is declared");                                                              \
  static const bool KV_HOOK_CAT(gHookDeclared, __LINE__) =                                                            \
      ::HookList::declare({KV_HOOK_FOR_EACH(KV_HOOK_MEMBER_SLOT, table, __VA_ARGS__)})

// Members of a declared table that are seams.
#define KV_DECLARE_HOOK_SEAMS(table, ...)                                                                             \
  static const bool KV_HOOK_CAT(gHookSeams, __LINE__) =                                                               \
      ::HookList::declareSeams({KV_HOOK_FOR_EACH(KV_HOOK_MEMBER_NAME, table, __VA_ARGS__)})
