// The editor view's questions to the game: the camera of the control object
// when it looks through an orthographic one, and the client scene drawn from
// that camera.
#include "editor/editTSCtrl.h"
#include "game/game.h"

namespace KVG {

namespace {

bool orthoCamera(CameraQuery *query)
{
  CameraQuery game = *query;
  if (!::processCameraQuery(&game) || !game.ortho)
    return false;
  *query = game;
  return true;
}

void renderScene() { ::renderWorld(RectI(0, 0, 0, 0)); }

struct Registration {
  Registration()
  {
    EditTSCtrl::hooks().orthoCamera = orthoCamera;
    EditTSCtrl::hooks().renderScene = renderScene;
  }
} gRegistration;

} // namespace

} // namespace KVG
