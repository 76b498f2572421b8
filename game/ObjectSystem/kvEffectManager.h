// KVG::KVEffectManager and KVG::KVLightManager: where scripts and native
// code start and stop a game object's effects and switch its lights. They
// hold nothing; the effect and light lists belong to the objects.
//
// KVG::KVEffectBackend is what they ask of the special-effects framework
// and the lighting pass: finding effectron and light data blocks, starting
// an effectron bound to an object, making, switching and placing a light,
// starting and ending the selectron of an object's shadow.
// Neither exists yet, so the installed backend finds nothing and starts
// nothing; a game object's effect bookkeeping runs the same either way.
#pragma once

#include "game/Utilities/singleton.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

class SimObject;

namespace KVG {

class KVGameObj;

class KVEffectBackend {
public:
  virtual ~KVEffectBackend() = default;
  virtual SimObject *FindEffectronData(const char *name);
  // A registered effectron instance at the offset, bound to the object's
  // constraints except "camera"; null when it cannot be made.
  virtual SimObject *StartEffectron(SimObject *data, KVGameObj *object, const Point3F &offset);
  virtual SimObject *FindLightData(const char *name);
  // A registered light object of the data block, or null.
  virtual SimObject *CreateLight(SimObject *data);
  virtual void SetLightEnabled(SimObject *light, bool enabled);
  virtual bool IsLightEnabled(SimObject *light);
  virtual void PlaceLight(SimObject *light, const MatrixF &transform);
  // The object's shadow: a started selectron in the style of the named
  // selectron data block, or null; a named constraint bound to the object
  // of the id text; the end request (state 4) of a choreographer.
  virtual SimObject *StartSelectron(const char *dataName, KVGameObj *object);
  virtual void AddNamedConstraint(SimObject *choreographer, const char *idText, const char *name);
  virtual void EndChoreographer(SimObject *choreographer);

  // The installed backend (a do-nothing one unless replaced); null restores it.
  static KVEffectBackend *Get();
  static void Set(KVEffectBackend *backend);
};

class KVEffectManager : public Singleton<KVEffectManager> {
public:
  KVEffectManager();
  ~KVEffectManager() override;
  bool StartEffect(KVGameObj *object, SimObject *effectronData);
  bool StartNamedEffect(KVGameObj *object, const char *name);
  bool StopEffectByData(KVGameObj *object, SimObject *effectronData);
  bool StopNamedEffect(KVGameObj *object, const char *name);
  bool StartDamageEffect(KVGameObj *object);
  bool FindEffectronData(const char *name, SimObject **out);
  static KVEffectManager *Find() { return smInstance; }

private:
  static KVEffectManager *smInstance;
};

class KVLightManager : public Singleton<KVLightManager> {
public:
  KVLightManager();
  ~KVLightManager() override;
  bool TurnLightOn(KVGameObj *object, SimObject *lightData);
  bool TurnLightOff(KVGameObj *object, SimObject *lightData);
  static KVLightManager *Find() { return smInstance; }

private:
  static KVLightManager *smInstance;
};

} // namespace KVG
