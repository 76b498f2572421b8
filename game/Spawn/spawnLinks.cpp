/*
 * Each function takes a plain SimObject, narrows it with dynamic_cast and forwards to the game
 * object or shape behind it. A null pointer or an object of another class fails the cast and the
 * call does nothing, so callers need not test the type first.
 */
#include "game/Spawn/spawnLinks.h"

#include "game/ObjectSystem/kvGameObj.h"
#include "game/shapeBase.h"

namespace KVG {

namespace {
ShapeBase *AsShape(SimObject *object) { return dynamic_cast<ShapeBase *>(object); }
} // namespace

bool IsGameObjData(SimObject *object) { return dynamic_cast<KVGameObjData *>(object) != nullptr; }

void SetFullHealth(SimObject *object)
{
  if (KVGameObj *gameObject = dynamic_cast<KVGameObj *>(object))
    gameObject->SetHealth(gameObject->GetMaxHealth());
}

void SetObjectSkin(SimObject *object, const char *skin)
{
  if (ShapeBase *shape = AsShape(object))
    shape->setSkinName(skin);
}

void SetObjectMountFile(SimObject *object, U32 slot, const char *name)
{
  if (ShapeBase *shape = AsShape(object))
    shape->setFileMount(slot, name);
}

void StartObjectFade(SimObject *object, F32 time, F32 delay, bool fadeOut)
{
  if (ShapeBase *shape = AsShape(object))
    shape->startFade(time, delay, fadeOut);
}

void SetObjectMeshHidden(SimObject *object, bool hidden)
{
  // The sense flips here: hidden true becomes setMeshShown(false).
  if (ShapeBase *shape = AsShape(object))
    shape->setMeshShown(!hidden);
}

} // namespace KVG
