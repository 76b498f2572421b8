/*
 * Drives the server's and the client's share of a frame: it advances the process lists, places the
 * audio listener, answers the camera query, renders the world and lays screen tints over it. The
 * camera comes from the connection to the server, and without one the queries return false.
 * renderWorld records the liquid the camera is in and renderFilters uses that record, so they
 * belong in that order. The script functions set the goal and speed of a zoom; updateCameraFov
 * moves the current angle towards the goal.
 */
#include "game/game.h"

#include "audio/ambientAudio.h"
#include "audio/audio.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/frameAllocator.h"
#include "core/iTickable.h"
#include "dgl/dgl.h"
#include "game/collisionTest.h"
#include "game/fx/submergedOverlay.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "game/tsCliff.h"
#include "game/showTSShape.h"
#include "math/mMathFn.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "terrain/fogScene.h"
#include "terrain/sky.h"
#include "terrain/waterBlock.h"
#include "vfx/vfx.h"

namespace {

F32 gMovementSpeed = 1.0f;
F32 gCameraFov = 90.0f;
F32 gDefaultFov = 90.0f;
F32 gCurrentFov = 90.0f;
// updateCameraFov moves gCurrentFov towards this value; when the two are equal no zoom is running.
F32 gTargetFov = 90.0f;
S32 gZoomSpeed = 500;
F32 gLastZoomTime = 0.0f;
bool gUsePlayerCentricListener = false;

bool gCameraInLiquid = false;
S32 gCameraLiquidType = 0;

U32 gLastAudioUpdate = 0;

// The OpenGL switches, the shape detail and the distance factor.
bool gDisablePalettedTexture = false;
bool gDisableCompiledVertexArray = false;
bool gDisableMultitexture = false;
bool gDisableTexEnvCombine = false;
bool gDisableTextureCompression = false;
bool gNoEnvColor = false;
F32 gGammaCorrection = 0.5f;
bool gNoDrawArraysAlpha = false;
bool gDisableFogCoord = false;
F32 gAutoDetail = 1.0f;
F32 gVisibleDistanceMod = 1.0f;

// One quad over the whole screen, blended.
void drawFullScreenQuad(F32 r, F32 g, F32 b, F32 a)
{
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  glVertex3f(-1.0f, -1.0f, 0.0f);
  glVertex3f(1.0f, -1.0f, 0.0f);
  glVertex3f(1.0f, 1.0f, 0.0f);
  glVertex3f(-1.0f, 1.0f, 0.0f);
  glEnd();
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

F32 capped(F32 value, F32 cap) { return value > cap ? cap : value; }

void setupWorldRender()
{
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // Only depth is cleared, so colour already on the screen stays and the new pass draws over it.
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_MODELVIEW);
  dglResetRenderState();
}

} // namespace

// ---- preferences ----------------------------------------------------------------------

void GameInit::consoleInit()
{
  Con::addVariable("movementSpeed", TypeF32, &gMovementSpeed);
  Con::addVariable("cameraFov", TypeF32, &gCameraFov);
  Con::addVariable("$pref::Audio::usePlayerCentricListener", TypeBool, &gUsePlayerCentricListener);

  Con::addVariable("$pref::OpenGL::disableEXTPalettedTexture", TypeBool, &gDisablePalettedTexture);
  Con::addVariable("$pref::OpenGL::disableEXTCompiledVertexArray", TypeBool, &gDisableCompiledVertexArray);
  Con::addVariable("$pref::OpenGL::disableARBMultitexture", TypeBool, &gDisableMultitexture);
  Con::addVariable("$pref::OpenGL::disableEXTTexEnvCombine", TypeBool, &gDisableTexEnvCombine);
  Con::addVariable("$pref::OpenGL::disableARBTextureCompression", TypeBool, &gDisableTextureCompression);
  Con::addVariable("$pref::OpenGL::noEnvColor", TypeBool, &gNoEnvColor);
  Con::addVariable("$pref::OpenGL::gammaCorrection", TypeF32, &gGammaCorrection);
  Con::addVariable("$pref::OpenGL::noDrawArraysAlpha", TypeBool, &gNoDrawArraysAlpha);
  Con::addVariable("$pref::OpenGL::disableEXTFogCoord", TypeBool, &gDisableFogCoord);
  Con::addVariable("$pref::TS::autoDetail", TypeF32, &gAutoDetail);
  Con::addVariable("$pref::visibleDistanceMod", TypeF32, &gVisibleDistanceMod);

  CollisionTest::consoleInit();
  GameConnection::consoleInit();
  ShapeBase::consoleInit();
  TSCliff::consoleInit();

  // The ambient audio listens from the control camera of the connection to the server.
  AmbientAudioManager::smCameraTransform = [](MatrixF *transform) {
    GameConnection *connection = GameConnection::getConnectionToServer();
    return connection && connection->getControlCameraTransform(0.032f, transform);
  };
}

// ---- the halves of a frame ------------------------------------------------------------

bool serverProcess(U32 delta) { return gServerProcessList.advanceServerTime(delta); }

bool serverRuns() { return gServerProcessList.getFirst() != nullptr; }

bool clientProcess(U32 delta)
{
  showToolAdvanceTime(delta);
  vfx::advanceClient();
  ITickable::advanceTickClock(delta);
  // The client's objects move before the camera is read, so the listener and the collision test
  // get the view of this frame.
  const bool result = gClientProcessList.advanceClientTime(delta);

  MatrixF camera(true);
  Point3F velocity;
  if (getCameraTransform(&camera, &velocity)) {
    if (!gUsePlayerCentricListener)
      alxSetListenerTransform(camera);
    CollisionTest::collide(camera);
  }

  GameConnection *connection = GameConnection::getConnectionToServer();
  // Hearing follows the controlled object instead of the camera, from a point raised 2 units along
  // z above its origin; the object's rotation is kept.
  if (gUsePlayerCentricListener && connection) {
    if (GameBase *object = connection->getControlObject()) {
      MatrixF listener = object->getTransform();
      Point3F position;
      listener.getColumn(3, position);
      position.z += 2.0f;
      listener.setColumn(3, position);
      alxSetListenerTransform(listener);
    }
  }
  if (connection)
    connection->updateLagIcon();

  const U32 now = Platform::getRealMilliseconds();
  // Unsigned subtraction stays right when the millisecond counter wraps. The audio updates run at
  // most once in 125 ms, while the listener is placed on each call that finds a camera or control
  // object.
  if (now - gLastAudioUpdate > 124) {
    alxUpdate();
    gAmbientAudioManager.update();
    gLastAudioUpdate = now;
  }
  return result;
}

// ---- the camera -----------------------------------------------------------------------

bool getCameraTransform(MatrixF *transform, Point3F *velocity)
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  return connection && connection->getControlCameraTransform(0.0f, transform) &&
         connection->getControlCameraVelocity(velocity);
}

bool processCameraQuery(CameraQuery *query)
{
  GameConnection *connection = GameConnection::getConnectionToServer();
  if (!connection || !connection->getControlCameraTransform(0.032f, &query->cameraMatrix))
    return false;
  query->object = connection->getControlObject();
  query->nearPlane = 1.0f;
  Sky *sky = gClientSceneGraph ? gClientSceneGraph->getCurrentSky() : nullptr;
  query->farPlane = sky ? sky->getVisibleDistance() : 1000.0f;
  F32 fov;
  // By now the other fields are filled, so a caller must go by the result and not by the contents
  // of the query.
  if (!connection->getControlCameraFov(&fov))
    return false;
  query->fov = mDegToRad(fov);
  return true;
}

// ---- rendering ------------------------------------------------------------------------

void renderWorld(const RectI &viewport)
{
  // Setting the mark to 0 drops everything taken from the frame allocator, here and again at the
  // end, so nothing allocated there may be kept across this call.
  FrameAllocator::setWaterMark(0);
  setupWorldRender();
  if (gClientSceneGraph) {
    SceneGraph::Hooks &hooks = SceneGraph::hooks();
    // Cleared first because rendering the water blocks raises it: a value left from the frame
    // before would keep the camera submerged after it came up.
    WaterBlock::smCameraSubmerged = false;
    // This mask has every bit but 0x1000000, the one bit renderPortraitObjects asks for, so the
    // two passes share no mask bit.
    gClientSceneGraph->renderScene(hooks.playViewCamera ? hooks.playViewCamera() : nullptr, 0xFEFFFFFFu);
    // The water blocks note whether the camera was under their liquid.
    if (WaterBlock::smCameraSubmerged)
      setCameraInLiquid(WaterBlock::smSubmergedType);
  }
  FogScene::GetSingleton()->render();
  glDisable(GL_DEPTH_TEST);
  CollisionTest::render();
  FrameAllocator::setWaterMark(0);
}

void renderPortraitObjects(const RectI &viewport)
{
  setupWorldRender();
  if (gClientSceneGraph)
    gClientSceneGraph->renderScene(nullptr, 0x1000000u);
}

void renderFilters(const CameraQuery &query)
{
  F32 damageFlash = 0.0f, whiteOut = 0.0f, blackOut = 0.0f;
  if (GameConnection *connection = GameConnection::getConnectionToServer()) {
    damageFlash = connection->getDamageFlash();
    whiteOut = connection->getWhiteOut();
    blackOut = connection->getBlackOut();
  }
  if (!dynamic_cast<ShapeBase *>(query.object))
    return;

  // The cap leaves at least 24 percent of the scene visible through the red: a flash of 0.9 is
  // drawn at 0.76. White and black may cover it entirely, and black is laid over the other two.
  if (damageFlash > 0.0f)
    drawFullScreenQuad(1.0f, 0.0f, 0.0f, capped(damageFlash, 0.76f));
  if (whiteOut > 0.0f)
    drawFullScreenQuad(1.0f, 1.0f, 0.92f, capped(whiteOut, 1.0f));
  if (blackOut > 0.0f)
    drawFullScreenQuad(0.0f, 0.0f, 0.0f, capped(blackOut, 1.0f));

  if (gCameraInLiquid) {
    // The water tint keeps 70 percent of the picture and mixes in 30 percent blue-green. A liquid
    // that is neither water nor lava adds nothing.
    if (WaterBlock::isWater(gCameraLiquidType))
      drawFullScreenQuad(0.2f, 0.6f, 0.6f, 0.3f);
    else if (WaterBlock::isLava(gCameraLiquidType))
      SubmergedOverlay::render();
  }
  gCameraInLiquid = false;
  gCameraLiquidType = 0;
}

void renderDebugBox(const Point3F &scale, const Point3F &centre)
{
  // The unit cube's corners; each face a loop of four, each in its own colour.
  static const F32 corners[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                    {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                    {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
  static const U8 faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
  static const F32 colours[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  glDisable(GL_CULL_FACE);
  for (U32 face = 0; face < 6; ++face) {
    glColor4f(colours[face][0], colours[face][1], colours[face][2], 1.0f);
    glBegin(GL_LINE_LOOP);
    for (U8 corner : faces[face]) {
      const F32 *c = corners[corner];
      // scale is the full edge length, since the corners lie half a unit out: scale 2 about centre
      // 5 spans 4 to 6.
      glVertex3f(c[0] * scale.x + centre.x, c[1] * scale.y + centre.y, c[2] * scale.z + centre.z);
    }
    glEnd();
  }
}

void setCameraInLiquid(S32 liquidType)
{
  gCameraInLiquid = true;
  gCameraLiquidType = liquidType;
}

bool isCameraInLiquid() { return gCameraInLiquid; }

// ---- field of view --------------------------------------------------------------------

void updateCameraFov()
{
  const F32 now = F32(Platform::getVirtualMilliseconds());
  if (gTargetFov != gCurrentFov) {
    const F32 passed = now - gLastZoomTime;
    // A speed of 0 means a jump and must not reach the division below; a clock that has not
    // advanced also ends the zoom at once.
    if (gZoomSpeed == 0 || passed <= 0.0f) {
      gCurrentFov = gTargetFov;
    } else {
      // gZoomSpeed is the time in ms for 90 degrees: at 500, a call 16 ms after the last moves
      // 2.88 degrees. The step is cut at the target, so the two values end exactly equal and the
      // zoom stops.
      const F32 step = passed / F32(gZoomSpeed) * 90.0f;
      if (gTargetFov > gCurrentFov)
        gCurrentFov = gCurrentFov + step > gTargetFov ? gTargetFov : gCurrentFov + step;
      else
        gCurrentFov = gCurrentFov - step < gTargetFov ? gTargetFov : gCurrentFov - step;
    }
  }

  if (GameConnection *connection = GameConnection::getConnectionToServer()) {
    if (connection->isValidControlCameraFov(gCurrentFov)) {
      connection->setControlCameraFov(gCurrentFov);
    } else if (connection->setControlCameraFov(gCurrentFov)) {
      // The angle was not valid as it stood but the call succeeded, so the angle now in force is
      // read back and made both current and target, which ends the zoom there.
      F32 fov;
      if (connection->getControlCameraFov(&fov))
        gCurrentFov = gTargetFov = fov;
    }
  }
  gCameraFov = gCurrentFov;
  // Noted even when no zoom runs; otherwise the first step of the next zoom would cover all the
  // time since the last one.
  gLastZoomTime = now;
}

void setCameraFovImmediate(F32 fov) { gCurrentFov = gTargetFov = fov; }

F32 getCurrentCameraFov() { return gCurrentFov; }
F32 getTargetCameraFov() { return gTargetFov; }
S32 getCameraZoomSpeed() { return gZoomSpeed; }

// ---- the FOV script functions ----------------------------------------------------------

namespace {
// Not a number counts as the smallest angle.
F32 clampFov(F32 fov) { return !(fov > 1.0f) ? 1.0f : (fov > 179.0f ? 179.0f : fov); }
} // namespace

ConsoleFunction(setDefaultFov, void, 2, 2, "")
{
  gDefaultFov = clampFov(dAtof(argv[1]));
  // A new default is zoomed to only when the view is at rest; a zoom under way keeps its own
  // target.
  if (gTargetFov == gCurrentFov)
    gTargetFov = gDefaultFov;
}

ConsoleFunction(setZoomSpeed, void, 2, 2, "")
{
  const S32 speed = dAtoi(argv[1]);
  // Held to 0 to 2000, where 0 makes zooms instant and 2000 takes two seconds for 90 degrees.
  gZoomSpeed = speed < 1 ? 0 : (speed > 2000 ? 2000 : speed);
}

// Sets the target only, so the view glides there over later updates. Text without a number reads
// as 0 and gives 1 degree; 200 gives 179.
ConsoleFunction(setFov, void, 2, 2, "") { gTargetFov = clampFov(dAtof(argv[1])); }
