// The shape viewer's view control, its camera and the script functions that
// tie it to the viewer's GUI (found by name; missing controls are skipped).
#include "game/showTSCtrl.h"

#include <algorithm>
#include <cmath>

#include "console/core/consoleRegistration.h"
#include "dgl/dgl.h"
#include "game/game.h"
#include "game/gameConnection.h"
#include "game/gameTSCtrl.h"
#include "game/showTSShape.h"
#include "gui/controls/guiSliderCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextListCtrl.h"
#include "platform/platformGL.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"

IMPLEMENT_CONOBJECT(ShowTSCtrl);

// Shared by the view control, the shapes and the script functions. orbitTarget is a plain pointer,
// which the shape's destructor clears when that shape goes away.
ShowViewer gShowViewer;

namespace {

// Gives null both when no object has the name and when the object is of another type, so callers
// test the result before using it.
template <class T> T *findControl(const char *name) { return dynamic_cast<T *>(Sim::findObject(name)); }

F32 action(const char *name) { return Con::getFloatVariable(name, 0.0f); }

// A vector that points straight up or down has no horizontal part left to normalise, hence the
// safe variant.
Point3F flattened(const Point3F &v)
{
  Point3F flat(v.x, v.y, 0.0f);
  flat.normalizeSafe();
  return flat;
}

void setSlider(GuiSliderCtrl *slider, F32 value)
{
  char buffer[32];
  dSprintf(buffer, sizeof(buffer), "%g", value);
  slider->setScriptValue(buffer);
}

// The selected row of a list, -1 when none.
S32 selectedRow(GuiTextListCtrl *list) { return list ? list->getSelectedCell().y : -1; }

} // namespace

// ---- camera ------------------------------------------------------------------------------

MatrixF ShowViewer::cameraMatrix() const
{
  // Pitch acts first, about the camera's own x axis, then yaw about the world's z axis, so the
  // camera does not roll. In the result column 0 points right, column 1 forward and column 2 up,
  // which orbit and update rely on.
  MatrixF rotZ(EulerF(0.0f, 0.0f, yaw));
  MatrixF rotX(EulerF(pitch, 0.0f, 0.0f));
  MatrixF camera;
  camera.mul(rotZ, rotX);
  camera.setPosition(cameraPos);
  return camera;
}

// Starts from the depth of the shape's centre along the view direction, but not closer than the
// radius: with radius 5, a centre 30 units ahead gives 30, and one behind the camera gives 5. The
// camera itself is moved only by the next update. A null shape ends orbiting and leaves the
// distances alone.
void ShowViewer::orbit(ShowTSShape *shape)
{
  orbitTarget = shape;
  if (!shape || !shape->getShapeInstance())
    return;
  const F32 radius = shape->getShapeInstance()->getShape()->radius;
  minOrbitDist = radius;
  Point3F forward;
  cameraMatrix().getColumn(1, forward);
  orbitDist = std::max(mDot(shape->getCentre() - cameraPos, forward), radius);
}

void ShowViewer::update(U32 ms)
{
  // Scales movement by frame time: at speed 1 a frame of 32 ms gives 1 * 32 * 0.025 = 0.8 units.
  const F32 v = action("showMovementSpeed") * F32(ms) * 0.025f;
  const F32 forward = action("showForwardAction") - action("showBackwardAction");
  const F32 right = action("showRightAction") - action("showLeftAction");
  const F32 up = action("showUpAction") - action("showDownAction");
  const MatrixF camera = cameraMatrix();
  Point3F xAxis, yAxis, zAxis;
  camera.getColumn(0, xAxis);
  camera.getColumn(1, yAxis);
  camera.getColumn(2, zAxis);

  ShowTSShape *shape = ShowTSShape::smCurrent;
  if (shape)
    shape->turnBy((turnRight - turnLeft) * v * 0.1f);
  // The step follows the camera's axes laid flat, so looking down does not push the shape into the
  // ground; up and down run along the world's z axis.
  if (shape && keyboardMovesShape) {
    const Point3F step = (flattened(xAxis) * right + flattened(yAxis) * forward + Point3F(0, 0, up)) * v;
    shape->placeAt(shape->getTransform().getPosition() + step);
    cameraPos += step;
    if (orbitTarget)
      return;
  }
  if (orbitTarget) {
    // Forward and backward change the distance while orbiting, and the minimum keeps the camera
    // out of the shape's bounding sphere.
    orbitDist = std::max(orbitDist - v * forward, minOrbitDist);
    // Dividing by the distance turns a length into an angle, so the camera covers about the same
    // path per frame near or far: v = 0.8 at distance 10 gives a step of 0.08. The test avoids
    // dividing by zero when the radius is 0.
    const F32 k = orbitDist > 0.001f ? 1.0f / orbitDist : 0.0f;
    // The clamp keeps asin's argument within its domain and limits a turn to about 11.5 degrees
    // per frame, even after a long frame or very close in.
    const F32 yawStep = mClampF(v * k * -right, -0.2f, 0.2f);
    const F32 pitchStep = mClampF(v * k * up, -0.2f, 0.2f);
    pitch += std::asin(pitchStep);
    yaw += std::asin(yawStep);
    // The position is worked out anew from the turned view direction, so the camera faces the
    // centre and also follows a shape that has moved.
    Point3F aim;
    cameraMatrix().getColumn(1, aim);
    cameraPos = orbitTarget->getCentre() - aim * orbitDist;
  } else {
    cameraPos += (xAxis * right + yAxis * forward + zAxis * up) * v;
  }

  // The GUI: the selected thread's position and transition, the light sliders.
  GuiTextListCtrl *threads = findControl<GuiTextListCtrl>("threadList");
  GuiSliderCtrl *position = findControl<GuiSliderCtrl>("threadPosition");
  const S32 t = selectedRow(threads);
  // The row is checked against the thread count because the list is refreshed separately and may
  // lag behind the shape.
  if (shape && position && position->isAwake() && t >= 0 && t < shape->getThreadCount()) {
    TSThread *thread = shape->getThread(t);
    // A playing thread drives the slider; a stopped one is driven by it, which lets the user scrub
    // by hand.
    if (shape->isPlaying(t))
      setSlider(position, shape->getShapeInstance()->getPos(thread));
    else
      shape->getShapeInstance()->setPos(thread, position->getValue());
    if (GuiTextCtrl *signal = findControl<GuiTextCtrl>("transitionSignal"))
      signal->setText(thread->isInTransition() ? "T" : " ");
  }
  struct Slot {
    const char *name;
    F32 *value;
  } slots[] = {{"emapAlpha", &emapAlpha},     {"ambR", &ambient.red},   {"ambG", &ambient.green},
               {"ambB", &ambient.blue},       {"diffR", &diffuse.red},  {"diffG", &diffuse.green},
               {"diffB", &diffuse.blue}};
  for (const Slot &slot : slots) {
    GuiSliderCtrl *slider = findControl<GuiSliderCtrl>(slot.name);
    if (!slider)
      continue;
    // The first pass copies the viewer's defaults into the sliders and later passes read them
    // back. Without it, whatever the sliders held at the start would replace the defaults.
    if (!lightControlsFilled)
      setSlider(slider, *slot.value);
    else
      *slot.value = slider->getValue();
  }
  lightControlsFilled = true;
}

// ---- the view ------------------------------------------------------------------------------

void ShowTSCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  // With the depth test on, depth values left by earlier drawing could reject parts of the black
  // background.
  glDisable(GL_DEPTH_TEST);
  dglDrawRectFill(updateRect, ColorI(0, 0, 0, 255));
  Parent::onRender(offset, updateRect);
}

// The view takes its camera from gShowViewer, so it shows what update last computed. The field of
// view is about half of pi, a right angle in radians.
bool ShowTSCtrl::processCameraQuery(CameraQuery *query)
{
  query->nearPlane = 0.1f;
  query->farPlane = 2100.0f;
  query->fov = 1.57075f;
  query->cameraMatrix = gShowViewer.cameraMatrix();
  return true;
}

void ShowTSCtrl::renderWorld(const RectI &updateRect)
{
  // Only depth is cleared; the colour buffer keeps the background that onRender filled in.
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  // Accepting equal depth lets a later pass over the same surface show.
  glDepthFunc(GL_LEQUAL);
  GameConnection *connection = GameConnection::getConnectionToServer();
  // In the branch below, the leading :: picks the free function; without it the call would be to
  // this method again and recurse.
  if (gShowViewer.renderWorld && GameTSCtrl::canRenderWorld(connection)) {
    // The viewer's shapes are in the client scene and draw with it.
    dglResetRenderState();
    ::renderWorld(updateRect);
    dglResetRenderState();
  } else if (SimSet *set = showToolSet(false)) {
    // Without the game world the viewer draws its own shapes.
    for (SimObject *object : *set)
      if (ShowTSShape *shape = dynamic_cast<ShowTSShape *>(object))
        shape->drawShape(gShowViewer.cameraPos);
    dglResetRenderState();
  }
  // The GUI drawn after this view needs no depth test and must stay inside the control's
  // rectangle.
  glDisable(GL_DEPTH_TEST);
  dglSetClipRect(updateRect);
}

// ---- script functions ------------------------------------------------------------------------

ConsoleFunction(showUpdateThreadControl, void, 1, 1, "")
{
  // Brings both lists in line with the current shape, then highlights the sequence that the
  // selected thread runs. The functions that load a shape or change its threads call this through
  // the console.
  GuiTextListCtrl *threads = findControl<GuiTextListCtrl>("threadList");
  GuiTextListCtrl *sequences = findControl<GuiTextListCtrl>("sequenceList");
  if (!threads || !sequences)
    return;
  ShowTSShape *shape = ShowTSShape::smCurrent;
  if (!shape) {
    threads->clear();
    sequences->clear();
    return;
  }
  threads->setCellSize(Point2I(threads->getCellSize().x, 16));
  // Rows are just the numbers from 0 up, so an equal count means the list is still right; leaving
  // it alone keeps the user's selection.
  if (S32(threads->getRowCount()) != shape->getThreadCount()) {
    threads->clear();
    for (S32 i = 0; i < shape->getThreadCount(); i++) {
      char text[16];
      dSprintf(text, sizeof(text), "%i", i);
      threads->addEntry(i, text);
    }
  }
  if (threads->getRowCount() == 0)
    threads->setSelectedCell(Point2I(-1, -1));
  else if (selectedRow(threads) < 0)
    threads->setSelectedCell(Point2I(0, 0));

  sequences->setCellSize(Point2I(sequences->getCellSize().x, 16));
  const TSShape *tsShape = shape->getShapeInstance()->getShape();
  const S32 count = S32(tsShape->sequences.size());
  // Keeps the leading rows that already match and replaces the rest: with rows a, b, c and a shape
  // holding a, x, keep is 1, c and b go and x is added. Row numbers must equal sequence indices,
  // because showSelectSequence uses the row as the index.
  S32 keep = 0;
  while (keep < count && keep < S32(sequences->getRowCount()) &&
         !dStrcmp(sequences->getEntry(U32(keep)).text, tsShape->getName(tsShape->sequences[keep].nameIndex)))
    keep++;
  while (S32(sequences->getRowCount()) > keep)
    sequences->removeEntryByIndex(S32(sequences->getRowCount()) - 1);
  for (S32 i = keep; i < count; i++)
    sequences->addEntry(i, tsShape->getName(tsShape->sequences[i].nameIndex));

  // Read again here, since the rebuild above may have changed the selection.
  const S32 t = selectedRow(threads);
  if (t >= 0 && t < shape->getThreadCount()) {
    const S32 seq = shape->getShapeInstance()->getSequence(shape->getThread(t));
    sequences->setSelectedCell(Point2I(0, seq));
    if (GuiTextCtrl *scale = findControl<GuiTextCtrl>("showScaleValue")) {
      char text[32];
      dSprintf(text, sizeof(text), "scale = %2.2f", shape->getThreadScale(t));
      scale->setText(text);
    }
  } else {
    sequences->setSelectedCell(Point2I(-1, -1));
  }
}

// Takes thread and sequence from the two lists' selections and carries the thread's position over.
// Does nothing unless both selections are valid for the current shape.
ConsoleFunction(showSelectSequence, void, 1, 1, "")
{
  ShowTSShape *shape = ShowTSShape::smCurrent;
  const S32 t = selectedRow(findControl<GuiTextListCtrl>("threadList"));
  const S32 s = selectedRow(findControl<GuiTextListCtrl>("sequenceList"));
  if (!shape || t < 0 || t >= shape->getThreadCount() || s < 0)
    return;
  TSShapeInstance *instance = shape->getShapeInstance();
  if (s >= S32(instance->getShape()->sequences.size()))
    return;
  TSThread *thread = shape->getThread(t);
  const F32 pos = instance->getPos(thread);
  // Blend sequences are switched at once, even with transitions turned on.
  if (!Con::getBoolVariable("$showTransition") || instance->getShape()->sequences[s].isBlend()) {
    instance->setSequence(thread, s, pos);
  } else {
    const char *duration = Con::getVariable("$showTransitionDuration");
    const bool synched = Con::getBoolVariable("$showTransitionSynched", true);
    GuiSliderCtrl *transition = findControl<GuiSliderCtrl>("transitionPosition");
    // A synchronised transition enters the new sequence at the old position; otherwise the
    // transition slider chooses it. In the call below an empty duration becomes 0.2, while "0" is
    // taken as 0.
    const F32 target = synched || !transition ? pos : transition->getValue();
    instance->transitionToSequence(thread, s, target, duration[0] ? F32(dAtof(duration)) : 0.2f,
                                   Con::getBoolVariable("$showTransitionTargetPlay", true));
  }
  // Without this, the next update would push the slider's old value back into a stopped thread.
  GuiSliderCtrl *position = findControl<GuiSliderCtrl>("threadPosition");
  if (position && position->isAwake())
    setSlider(position, instance->getPos(thread));
  Con::executeFunctionV(1, "showUpdateThreadControl");
}

ConsoleFunction(showSetDetailSlider, void, 1, 1, "")
{
  ShowTSShape *shape = ShowTSShape::smCurrent;
  GuiControl *slider = findControl<GuiControl>("showDetailSlider");
  if (!shape || !slider)
    return;
  const S32 details = S32(shape->getShapeInstance()->getShape()->details.size());
  char text[64];
  // The upper end stops just short of the count so that truncating the value yields a valid level:
  // 4 levels give "0 3.99", whose highest whole part is 3. drawShape reads the fraction as the
  // blend within a level.
  dSprintf(text, sizeof(text), "0 %g", F32(details) - 0.01f);
  slider->setDataField(StringTable->insert("range"), nullptr, text);
  dSprintf(text, sizeof(text), "%i", details);
  slider->setDataField(StringTable->insert("ticks"), nullptr, text);
  dSprintf(text, sizeof(text), "%i", shape->getShapeInstance()->getCurrentDetail());
  slider->setDataField(StringTable->insert("value"), nullptr, text);
}

// Only the first letter counts: t or T orbits the current shape. Another mode, or no current
// shape, frees the camera where it stands.
ConsoleFunction(showSetCamera, void, 2, 2, "(mode)")
{
  if ((argv[1][0] == 't' || argv[1][0] == 'T') && ShowTSShape::smCurrent)
    gShowViewer.orbit(ShowTSShape::smCurrent);
  else
    gShowViewer.orbitTarget = nullptr;
}

ConsoleFunction(showSetKeyboard, void, 2, 2, "(mode)")
{
  gShowViewer.keyboardMovesShape = argv[1][0] == 't' || argv[1][0] == 'T';
}

// The speed stays in force until the next call, so 0 stops the turn. update applies right minus
// left, and equal speeds cancel out.
ConsoleFunction(showTurnLeft, void, 2, 2, "(speed)")
{
  gShowViewer.turnLeft = F32(dAtof(argv[1]));
}

ConsoleFunction(showTurnRight, void, 2, 2, "(speed)")
{
  gShowViewer.turnRight = F32(dAtof(argv[1]));
}

// Points the light direction back against the view, since drawShape hands it to GL as the
// direction towards the light.
ConsoleFunction(showSetLightDirection, void, 1, 1, "")
{
  Point3F forward;
  gShowViewer.cameraMatrix().getColumn(1, forward);
  gShowViewer.lightDir = -forward;
}

// When false, the control draws the shapes of the tool set itself, as it does when the game world
// cannot be rendered.
ConsoleFunction(kvgRenderWorld, void, 2, 2, "(flag)")
{
  gShowViewer.renderWorld = dAtob(argv[1]);
}
