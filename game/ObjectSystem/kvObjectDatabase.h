// KVG::KVObjectDatabase: the live game objects sorted by kind (building,
// character, prop, other) and side (server, client) in game-object lists,
// the per-frame step of every listed object, the player's selected group,
// the detail cells under the client characters and the matches scripts ask
// for. The lists are made and deleted by scripts (kvgBuildObjectDatabase,
// kvgDestroyObjectDatabase). The per-tick entry points are virtual so that a
// stand-in can take the manager's place.
#pragma once

#include <array>
#include <vector>

#include "game/Utilities/singleton.h"
#include "math/mPoint.h"
#include "platform/types.h"

namespace KVG {

class KVGameObjList;

class KVObjectDatabase : public Singleton<KVObjectDatabase> {
public:
  enum ListIndex {
    ClientBuildings,
    ClientCharacters,
    ClientProps,
    ServerBuildings,
    ServerCharacters,
    ServerProps,
    ServerOthers,
    ClientOthers,
    ListCount
  };

  KVObjectDatabase();
  ~KVObjectDatabase() override;

  void Build();
  void Destroy();
  bool RegisterObject(U32 objectId);
  bool UnregisterObject(U32 objectId);
  void SetSelectedGroup(U32 listId);
  KVGameObjList *GetSelectedGroup() const;
  KVGameObjList *GetList(S32 index) const;
  // The server building, character, prop and other lists (null where missing).
  std::array<KVGameObjList *, 4> GetServerLists() const;

  // Runs the per-frame step of every listed object; nothing for a step of 0.
  virtual void Update(F32 step);
  // Refills the detail cells of the client characters.
  virtual void RebuildObjectCells();
  const std::vector<Point2I> &GetCharacterCells() const { return mCharacterCells; }
  // Game start-up: the eleven per-component flags, all on.
  virtual void SetAllComponentFlags();
  bool GetComponentFlag(S32 componentId) const;
  void SetComponentFlag(S32 componentId, bool on);
  // Game shutdown: releases the object lists.
  virtual void ReleaseObjectLists();

  // Keys are the string-table hashes of lower-cased data-block names; a
  // key of 0 in a building match is a wildcard.
  void MatchBuildings(KVGameObjList *source, KVGameObjList *result, S32 team, S32 state,
                      const std::vector<U32> &keys) const;
  void MatchCharacters(KVGameObjList *source, KVGameObjList *result, S32 team, const std::vector<U32> &keys) const;
  void MatchOthers(KVGameObjList *source, KVGameObjList *result, const std::vector<U32> &keys) const;
  S32 CountServerBuildings(S32 team, S32 state, const std::vector<U32> &keys) const;
  static U32 KeyOf(const char *name);

  // The state a building match compares (the building component answers;
  // without it every building is in state 0).
  static S32 (*sBuildingState)(U32 objectId);

  // The database, or null while none exists.
  static KVObjectDatabase *Find() { return smInstance; }

private:
  U32 mLists[ListCount] = {};
  U32 mSelected = 0;
  std::vector<Point2I> mCharacterCells;
  bool mComponentFlags[11] = {};
  static KVObjectDatabase *smInstance;
};

} // namespace KVG
