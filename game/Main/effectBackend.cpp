// The effect backend of the game objects: effectrons and selectrons of the
// special-effects framework, and the lighting kit's light objects (fxLight,
// or lkLightObject for its data) of their addLight lists.
#include <algorithm>
#include <vector>

#include "console/sim/simBase.h"
#include "console/sim/simSet.h"
#include "game/lighting/fxLight.h"
#include "game/lighting/lkLightObject.h"
#include "game/Main/installManagers.h"
#include "game/Disasters/kvDisaster.h"
#include "game/ObjectSystem/kvEffectManager.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "vfx/choreo/vfxEffectron.h"
#include "vfx/choreo/vfxSelectron.h"

namespace KVG {

namespace {

class VfxEffectBackend : public KVEffectBackend {
public:
  SimObject *FindEffectronData(const char *name) override
  {
    return name ? dynamic_cast<vfxEffectronData *>(Sim::findObject(name)) : nullptr;
  }

  SimObject *StartEffectron(SimObject *data, KVGameObj *object, const Point3F &offset) override
  {
    vfxEffectronData *fx = dynamic_cast<vfxEffectronData *>(data);
    if (!fx)
      return nullptr;
    vfxEffectron *e = vfxEffectron::start(fx);
    if (!e)
      return nullptr;
    e->setEffectOffset(offset);
    if (object) {
      // The object stands for every named target of the effects but the
      // camera and the listener, which the effectron binds itself.
      std::vector<vfxConstraintDef> specs;
      fx->gatherConstraintSpecs(specs);
      const StringTableEntry camera = StringTable->insert("camera"), listener = StringTable->insert("listener");
      std::vector<StringTableEntry> bound;
      for (const vfxConstraintDef &s : specs) {
        if (s.kind != vfxConstraintDef::Predefined || s.sourceName == camera || s.sourceName == listener)
          continue;
        if (std::find(bound.begin(), bound.end(), s.sourceName) != bound.end())
          continue;
        bound.push_back(s.sourceName);
        e->addObjectConstraint(object, s.sourceName);
      }
    }
    return e;
  }

  SimObject *FindLightData(const char *name) override
  {
    return name ? dynamic_cast<fxLightData *>(Sim::findObject(name)) : nullptr;
  }

  // A server light object, ghosted to the clients, whose light manager lights
  // with it; it lives in the mission's clean-up group where there is one.
  SimObject *CreateLight(SimObject *data) override
  {
    fxLightData *lightData = dynamic_cast<fxLightData *>(data);
    if (!lightData)
      return nullptr;
    fxLight *light = dynamic_cast<lkLightObjectData *>(lightData) ? new lkLightObject : new fxLight;
    if (!light->setDataBlock(lightData) || !light->registerObject()) {
      delete light;
      return nullptr;
    }
    SimGroup *group = dynamic_cast<SimGroup *>(Sim::findObject("MissionCleanup"));
    (group ? group : Sim::getRootGroup())->addObject(light);
    return light;
  }

  void SetLightEnabled(SimObject *light, bool enabled) override
  {
    if (fxLight *l = dynamic_cast<fxLight *>(light))
      l->setEnable(enabled);
  }

  bool IsLightEnabled(SimObject *light) override
  {
    fxLight *l = dynamic_cast<fxLight *>(light);
    return l && l->isEnabled();
  }

  void PlaceLight(SimObject *light, const MatrixF &transform) override
  {
    if (fxLight *l = dynamic_cast<fxLight *>(light))
      l->setTransform(transform);
  }

  SimObject *StartSelectron(const char *dataName, KVGameObj *object) override
  {
    vfxSelectronData *data = dataName ? dynamic_cast<vfxSelectronData *>(Sim::findObject(dataName)) : nullptr;
    if (!data || !object)
      return nullptr;
    return vfxSelectron::start(object, data->selectionTypeStyle);
  }

  void AddNamedConstraint(SimObject *choreographer, const char *idText, const char *name) override
  {
    if (vfxChoreographer *c = dynamic_cast<vfxChoreographer *>(choreographer))
      c->addNamedConstraint(idText, name);
  }

  void EndChoreographer(SimObject *choreographer) override
  {
    if (vfxEffectron *e = dynamic_cast<vfxEffectron *>(choreographer))
      e->postMark(4);
    else if (vfxSelectron *s = dynamic_cast<vfxSelectron *>(choreographer))
      s->postMark(4);
  }
};

VfxEffectBackend gVfxBackend;

// The disasters' named effects ("plague", "tornado") are game effects of
// the object they strike, started and stopped through the effect manager.
class GameDisasterEffects : public DisasterEffects {
public:
  void Start(KVGameObj *object, const char *name) override
  {
    if (KVEffectManager *effects = KVEffectManager::Find())
      effects->StartNamedEffect(object, StringTable->insert(name));
  }
  void Stop(KVGameObj *object, const char *name) override
  {
    if (KVEffectManager *effects = KVEffectManager::Find())
      effects->StopNamedEffect(object, StringTable->insert(name));
  }
};

GameDisasterEffects gDisasterEffects;

} // namespace

void InstallEffectBackend()
{
  KVEffectBackend::Set(&gVfxBackend);
  DisasterEffects::Set(&gDisasterEffects);
}

} // namespace KVG
