// The editor view's questions to the game: the camera of the control object
// when it looks through an orthographic one, and the client scene drawn from
// that camera. The lighting's relight filter measures from the editor view's
// camera and outlines through the world editor.
#include "editor/editTSCtrl.h"
#include "editor/worldEditor.h"
#include "game/game.h"
#include "lightingSystem/lightInfo.h"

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
    LightingHooks &lighting = lightingHooks();
    lighting.editorCameraPosition = [](Point3F &out) {
      out = EditTSCtrl::smCamPos;
      return true;
    };
    lighting.editorDrawBox = [](SimObject *editor, const Box3F &box, const ColorI &color) {
      if (WorldEditor *world = dynamic_cast<WorldEditor *>(editor))
        world->renderWorldBox(box, color);
    };
  }
} gRegistration;

} // namespace

} // namespace KVG
