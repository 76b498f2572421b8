// What the spawn points and the attacks do to the game objects they make,
// in one place. Without a hook the operations act on the game object (full
// health) or its shape (skin, mounts, fade, hidden mesh) and leave other
// objects alone; tests fill the hooks to watch them.
#pragma once

#include "console/sim/simObject.h"

namespace KVG {

struct SpawnObjectHooks {
  // Whether an object is a game object datablock (KVGameObjData or derived).
  bool (*isGameObjData)(SimObject *object) = nullptr;
  void (*setFullHealth)(SimObject *object) = nullptr;
  void (*setSkin)(SimObject *object, const char *skin) = nullptr;
  void (*setMountFile)(SimObject *object, U32 slot, const char *name) = nullptr;
  void (*startFade)(SimObject *object, F32 time, F32 delay, bool fadeOut) = nullptr;
  void (*setMeshHidden)(SimObject *object, bool hidden) = nullptr;
};
SpawnObjectHooks &SpawnObjects();

// By class name when no hook is set.
bool IsGameObjData(SimObject *object);
void SetFullHealth(SimObject *object);
void SetObjectSkin(SimObject *object, const char *skin);
void SetObjectMountFile(SimObject *object, U32 slot, const char *name);
void StartObjectFade(SimObject *object, F32 time, F32 delay, bool fadeOut);
void SetObjectMeshHidden(SimObject *object, bool hidden);

} // namespace KVG
