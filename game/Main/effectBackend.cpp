// The effect backend of the game objects: effectrons and selectrons of the
// special-effects framework. Lights stay with the do-nothing backend until
// the lighting kit makes light objects.
#include <algorithm>
#include <vector>

#include "console/sim/simBase.h"
#include "game/Main/gameManagers.h"
#include "game/World/Disasters/kvDisaster.h"
#include "game/World/ObjectSystem/kvEffectManager.h"
#include "game/World/ObjectSystem/kvGameObj.h"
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
      std::vector<vfxConstraintSpec> specs;
      fx->gatherConstraintSpecs(specs);
      const StringTableEntry camera = StringTable->insert("camera"), listener = StringTable->insert("listener");
      std::vector<StringTableEntry> bound;
      for (const vfxConstraintSpec &s : specs) {
        if (s.kind != vfxConstraintSpec::Predefined || s.sourceName == camera || s.sourceName == listener)
          continue;
        if (std::find(bound.begin(), bound.end(), s.sourceName) != bound.end())
          continue;
        bound.push_back(s.sourceName);
        e->addObjectConstraint(object, s.sourceName);
      }
    }
    return e;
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
