#include "game/Spawn/spawnLinks.h"

#include "game/ObjectSystem/kvGameObj.h"
#include "game/shapeBase.h"
#include "src/kvg/HookList.h"

namespace KVG {

namespace {
SpawnObjectHooks gHooks;
ShapeBase *AsShape(SimObject *object) { return dynamic_cast<ShapeBase *>(object); }
} // namespace

SpawnObjectHooks &SpawnObjects() { return gHooks; }
KV_DECLARE_HOOK_TABLE(SpawnObjects(), isGameObjData, setFullHealth, setSkin, setMountFile, startFade, setMeshHidden);
KV_DECLARE_HOOK_SEAMS(SpawnObjects(), isGameObjData, setFullHealth, setSkin, setMountFile, startFade, setMeshHidden);

bool IsGameObjData(SimObject *object)
{
  if (!object)
    return false;
  if (gHooks.isGameObjData)
    return gHooks.isGameObjData(object);
  for (AbstractClassRep *rep = object->getClassRep(); rep; rep = rep->getParentClass())
    if (dStrcmp(rep->getClassName(), "KVGameObjData") == 0)
      return true;
  return false;
}

void SetFullHealth(SimObject *object)
{
  if (object && gHooks.setFullHealth)
    gHooks.setFullHealth(object);
  else if (KVGameObj *gameObject = dynamic_cast<KVGameObj *>(object))
    gameObject->SetHealth(gameObject->GetMaxHealth());
}

void SetObjectSkin(SimObject *object, const char *skin)
{
  if (gHooks.setSkin)
    gHooks.setSkin(object, skin);
  else if (ShapeBase *shape = AsShape(object))
    shape->setSkinName(skin);
}

void SetObjectMountFile(SimObject *object, U32 slot, const char *name)
{
  if (gHooks.setMountFile)
    gHooks.setMountFile(object, slot, name);
  else if (ShapeBase *shape = AsShape(object))
    shape->setFileMount(slot, name);
}

void StartObjectFade(SimObject *object, F32 time, F32 delay, bool fadeOut)
{
  if (gHooks.startFade)
    gHooks.startFade(object, time, delay, fadeOut);
  else if (ShapeBase *shape = AsShape(object))
    shape->startFade(time, delay, fadeOut);
}

void SetObjectMeshHidden(SimObject *object, bool hidden)
{
  if (object && gHooks.setMeshHidden)
    gHooks.setMeshHidden(object, hidden);
  else if (ShapeBase *shape = AsShape(object))
    shape->setMeshShown(!hidden);
}

} // namespace KVG
