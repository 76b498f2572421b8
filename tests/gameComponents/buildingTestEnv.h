// The building tests' town: object manager with the building and character
// types, the object database, timers, a resource object, settler and
// building data blocks, and tree props with a pool of wood.
#pragma once

#include <map>
#include <string>

#include "console/core/console.h"
#include "economyTestEnv.h"
#include "game/Components/cCmpBuilding.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Components/cCmpProp.h"
#include "game/Economy/kvResource.h"
#include "game/Economy/kvResourceCap.h"
#include "game/Economy/kvResourceStack.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/Timer/kvTimer.h"
#include "game/Timer/kvTimerManager.h"
#include "objTestEnv.h"

class BuildingTest : public PairTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A game object of the named game-object data block ("TestObjData" when
  // null), registered in the root group.
  TestObj *makeOwned(const char *data, S32 team = KVG::OST_PLAYER);
  // A building component of the data block on the owner, filed and listed.
  KVG::ICmpBuilding *makeBuilding(KVG::KVGameObj *owner, const char *data);
  // A building of the data block in production (state 2) on an owner of
  // the game-object data block.
  KVG::ICmpBuilding *producing(const char *data, const char *kind = "House");
  KVG::ICmpCharacter *makeSettler(TestObj *owner, const char *data = "SettlerData");
  // A settler game object of the "Settler" kind with its component.
  TestObj *settler(S32 team = KVG::OST_PLAYER);
  // A tree prop (game-object data "Tree") with a pool of wood.
  TestObj *tree(F32 stock);
  // The wood left in a tree's pool (-1 without a prop).
  static S32 wood(SimObject *tree);
  // The town's resource object with the gold and wood caps.
  KVG::KVResourceStack *makeTown(const std::string &fields = "");
  KVG::KVResourceCap *cap(S32 type) { return KVG::KVResourceStack::GetServerResource()->GetCap(type); }
  // Fires the building's production timer (made by its update).
  bool fireProduction(KVG::ICmpBuilding *building);
  static std::string log() { return Con::getVariable("$log"); }
  static void clearLog() { Con::setVariable("$log", ""); }

  KVG::KVObjectDatabase *mDatabase = nullptr;
  KVG::KVTimerManager *mTimers = nullptr;
};

// The component of an owner through the object manager.
KVG::ICmpBuilding *buildingOf(SimObject *owner);
KVG::ICmpCharacter *characterOf(SimObject *owner);
