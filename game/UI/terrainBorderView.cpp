// The terrain draws its border pieces round the ground that the player's god
// camera sees: the client's control object, when it is a camera object whose
// camera component is the god camera.
#include "game/UI/cCmpGodCam.h"
#include "game/UI/kvCamera.h"
#include "game/gameConnection.h"
#include "terrain/terrGameData.h"

namespace KVG {
namespace {

bool godCameraViewCorners(Point3F corners[4])
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  KVCamera *camera = connection ? dynamic_cast<KVCamera *>(connection->getControlObject()) : nullptr;
  CCmpGodCam *god = camera ? dynamic_cast<CCmpGodCam *>(camera->GetCameraComponent()) : nullptr;
  return god && god->GetViewCorners(corners[0], corners[1], corners[2], corners[3]);
}

struct BorderViewHook {
  BorderViewHook() { TerrainGameData::borderHooks().viewCorners = godCameraViewCorners; }
} gBorderViewHook;

} // namespace
} // namespace KVG
