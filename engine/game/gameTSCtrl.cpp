// GameTSCtrl and GuiNoMouseCtrl, and the "snapToggle" script function.
#include "game/gameTSCtrl.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "dgl/dgl.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/gameManagers.h"
#include "game/shapeBase.h"

IMPLEMENT_CONOBJECT(GameTSCtrl);
IMPLEMENT_CONOBJECT(GuiNoMouseCtrl);

bool GameTSCtrl::smSnap = false;
Point3F GameTSCtrl::smLineStart(0.0f, 0.0f, 0.0f);
Point3F GameTSCtrl::smLineEnd(0.0f, 1000.0f, 0.0f);

bool GameTSCtrl::canRenderWorld(GameConnection *connection)
{
  if (!connection)
    return false;
  ShapeBase *control = connection->getControlObject();
  if (!control)
    return false;
  // An empty slot counts as no god camera, so the world stays undrawn until the game fills the
  // table.
  bool (*hasGodCamera)(U32) = EngineMain::gameManagers().hasGodCamera;
  return hasGodCamera && hasGodCamera(control->getId());
}

bool GameTSCtrl::isViewSkipped(GameConnection *connection)
{
  // The null test comes first because the getters after it need a connection. A flash of 0.99
  // still draws the scene; 1.0 leaves it out.
  return !connection || connection->getWhiteOut() >= 1.0f || connection->getDamageFlash() >= 1.0f ||
         connection->getBlackOut() >= 1.0f;
}

bool GameTSCtrl::processCameraQuery(CameraQuery *query)
{
  updateCameraFov();
  // The leading :: picks the free function; without it the method would call itself without end.
  return ::processCameraQuery(query);
}

void GameTSCtrl::renderWorld(const RectI &updateRect)
{
  // Until a mission has loaded there may be no control object or camera.
  if (canRenderWorld(GameConnection::getConnectionToServer()))
    ::renderWorld(updateRect);
  // Set even when the world was not drawn, so later drawing starts from this clip area in both
  // cases.
  dglSetClipRect(updateRect);
}

void GameTSCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  const bool skipped = isViewSkipped(GameConnection::getConnectionToServer());
  if (!skipped)
    Parent::onRender(offset, updateRect);

  dglSetViewport(updateRect);
  // Works on a copy, so the query made for the filters leaves mLastCameraQuery as it was.
  CameraQuery query = mLastCameraQuery;
  if (::processCameraQuery(&query))
    renderFilters(query);

  // Children drawn here come after the filters and so are not tinted by them.
  if (!skipped && !mApplyFilterToChildren)
    renderChildControls(offset, updateRect);
}

void GameTSCtrl::onMouseMove(const GuiEvent &event)
{
  if (smSnap)
    return;
  GameConnection *connection = GameConnection::getConnectionToServer();
  MatrixF camera;
  if (!connection || !connection->getControlCameraTransform(0.0f, &camera))
    return;
  Point3F target;
  if (!unproject(Point3F(F32(event.mousePoint.x), F32(event.mousePoint.y), -1.0f), &target))
    return;
  // Column 3 of the camera matrix is its position, which starts the segment. The end lies 1000
  // units along the mouse ray: a camera at (0, 0, 2) looking along +y gives (0, 1000, 2).
  camera.getColumn(3, smLineStart);
  Point3F direction = target - smLineStart;
  direction.normalize();
  smLineEnd = smLineStart + direction * 1000.0f;
}

ConsoleFunction(snapToggle, void, 1, 1, "")
{
  GameTSCtrl::smSnap = !GameTSCtrl::smSnap;
}
