// The command ids: one row per command, in id order. Each row makes the
// enum value CSC_<name>, the script constant $CSC_<name> and one listener
// list of the dispatcher. The last column says whether the order acts on
// the objects it names (a client must own them) or on its team alone.
#pragma once

#define KV_COMMAND_IDS(X)                                                                                            \
  X(NONE, false)                                                                                                     \
  X(BUILD, false)                                                                                                    \
  X(MOVE, true)                                                                                                      \
  X(ATTACK, true)                                                                                                    \
  X(PICKUP, true)                                                                                                    \
  X(QUICKJOB, true)                                                                                                  \
  X(CARRYITEM, true)                                                                                                 \
  X(REPAIR, true)                                                                                                    \
  X(EMPLOY, true)                                                                                                    \
  X(TOOL, true)                                                                                                      \
  X(FIGHTFIRE, true)                                                                                                 \
  X(REFORM, true)                                                                                                    \
  X(REMOVECURSE, true)

namespace KVG {

enum CommandId {
#define KV_COMMAND_ENUM(name, acts) CSC_##name,
  KV_COMMAND_IDS(KV_COMMAND_ENUM)
#undef KV_COMMAND_ENUM
  CSC_COUNT,
  CSC_INVALID,
};

// Ids a player may order: every row but NONE.
inline constexpr bool IsOrderCommand(int id) { return id > CSC_NONE && id < CSC_COUNT; }

// Whether the order acts on the objects it names.
inline constexpr bool CommandActsOnObjects(int id)
{
  constexpr bool acts[] = {
#define KV_COMMAND_ACTS(name, acts) acts,
      KV_COMMAND_IDS(KV_COMMAND_ACTS)
#undef KV_COMMAND_ACTS
  };
  return id >= 0 && id < CSC_COUNT && acts[id];
}

} // namespace KVG
