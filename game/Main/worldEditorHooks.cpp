// The world editor's rules for the game's objects: chains select and delete
// as a whole, buildings and characters move only on the ground plane, game
// objects leave and rejoin the terrain grids around a move, the god camera
// is never deleted, and portrait cameras are loaded when selected.
#include "editor/worldEditor.h"
#include "game/Main/installManagers.h"
#include "game/UI/kvGodCamera.h"
#include "game/UI/kvPortraitCamera.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/Spawn/kvSpawnPt.h"
#include "terrain/placement.h"

namespace KVG {

namespace {

KVChainObj *chain(SimObject *object) { return dynamic_cast<KVChainObj *>(object); }

bool isBuildingOrCharacter(SimObject *object)
{
  KVGameObj *game = dynamic_cast<KVGameObj *>(object);
  ObjectMan *manager = ObjectMan::Find();
  return game && manager && (manager->IsBuilding(game) || manager->IsCharacter(game));
}

} // namespace

void InstallWorldEditorHooks()
{
  WorldEditor::Hooks &hooks = WorldEditor::hooks();
  hooks.isGameObj = [](SimObject *object) { return dynamic_cast<KVGameObj *>(object) != nullptr; };
  hooks.isChainObj = [](SimObject *object) {
    KVGameObj *game = dynamic_cast<KVGameObj *>(object);
    return game && game->IsChainObj();
  };
  hooks.firstPiece = [](SimObject *object) -> SceneObject * {
    KVChainObj *piece = chain(object);
    return piece ? piece->FindFirstPiece() : nullptr;
  };
  hooks.nextPiece = [](SimObject *object) -> SceneObject * {
    KVChainObj *piece = chain(object);
    return piece ? piece->GetNext() : nullptr;
  };
  hooks.isHeroPt = [](SimObject *object) { return dynamic_cast<KVHeroPt *>(object) != nullptr; };
  hooks.isGodCamera = [](SimObject *object) { return dynamic_cast<KVGodCamera *>(object) != nullptr; };
  hooks.isPortraitCamera = [](SimObject *object) { return dynamic_cast<KVPortraitCamera *>(object) != nullptr; };
  hooks.isBuildingOrCharacter = isBuildingOrCharacter;
  hooks.removeFromGrids = [](SimObject *object) {
    if (KVGameObj *game = dynamic_cast<KVGameObj *>(object))
      bf2terr::removeObjectFromGrids(game, true);
  };
  hooks.placeOnGrids = [](SimObject *object) {
    if (KVGameObj *game = dynamic_cast<KVGameObj *>(object))
      bf2terr::placeObjectOnGrids(game, true);
  };
  hooks.deleteChain = [](SimObject *object) {
    if (KVChainObj *piece = chain(object))
      piece->DeleteChain();
  };
}

} // namespace KVG
