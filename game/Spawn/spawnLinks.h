// What the spawn points and the attacks do to the game objects they make,
// in one place: they act on the game object (full health) or its shape
// (skin, mounts, fade, hidden mesh) and leave other objects alone.
#pragma once

#include "console/sim/simObject.h"

namespace KVG {

// Whether an object is a game object datablock (KVGameObjData or derived).
bool IsGameObjData(SimObject *object);
void SetFullHealth(SimObject *object);
void SetObjectSkin(SimObject *object, const char *skin);
void SetObjectMountFile(SimObject *object, U32 slot, const char *name);
void StartObjectFade(SimObject *object, F32 time, F32 delay, bool fadeOut);
void SetObjectMeshHidden(SimObject *object, bool hidden);

} // namespace KVG
