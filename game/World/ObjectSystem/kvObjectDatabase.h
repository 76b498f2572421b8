// KVG::KVObjectDatabase: the registry of live game objects. Only the entry
// points of the per-tick game update exist so far; they are virtual so that a
// stand-in can take the manager's place.
#pragma once

#include "game/Utilities/singleton.h"

namespace KVG {

class KVObjectDatabase : public Singleton<KVObjectDatabase> {
public:
  KVObjectDatabase();
  ~KVObjectDatabase() override;

  // Advances the game objects of the object lists; step in seconds.
  virtual void Update(F32 step);
  // Rebuilds the detail-grid cells under the objects.
  virtual void RebuildObjectCells();
  // Game start-up: the eleven per-component flags, all on.
  virtual void SetAllComponentFlags();
  bool GetComponentFlag(S32 componentId) const;
  // Game shutdown: releases the object lists.
  virtual void ReleaseObjectLists();
  // An owner got a component (the object lists come with the database).
  virtual void RegisterObject(U32 objectId) {}

  // The database, or null while none exists.
  static KVObjectDatabase *Find() { return smInstance; }

private:
  bool mComponentFlags[11] = {};
  static KVObjectDatabase *smInstance;
};

} // namespace KVG
