/*
 * Draws the world through the control object's camera for an editor view and turns mouse input
 * into camera rays for subclasses. processCameraQuery stores the camera in statics shared by the
 * views, and make3DMouseEvent starts its rays there, so a query must have succeeded first.
 * renderWorld runs the scene hook, the mission-area walls, the onEditorRender callbacks and then
 * the subclass's renderScene. The script drawing methods work only during those callbacks, which
 * mRenderingObjects marks; an alpha of zero drops the frame or the fill.
 */
#include "editor/editTSCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simSet.h"
#include "dgl/dgl.h"
#include "editor/sphere.h"
#include "game/gameConnection.h"
#include "game/missionArea.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"
#include "terrain/terrData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include "platform/hookList.h"

IMPLEMENT_CONOBJECT(EditTSCtrl);

MatrixF EditTSCtrl::smCamMatrix(true);
Point3F EditTSCtrl::smCamPos(0, 0, 0);
F32 EditTSCtrl::smVisibleDistance = 2100.0f;

// The table is a function-local static, built on the first call, so start-up code can fill the
// slots whatever order the files' statics are initialised in.
EditTSCtrl::Hooks &EditTSCtrl::hooks()
{
  static Hooks table;
  return table;
}

EditTSCtrl::EditTSCtrl() = default;

void EditTSCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Mission Area");
  addField("renderMissionArea", TypeBool, Offset(mRenderMissionArea, EditTSCtrl));
  addField("missionAreaFillColor", TypeColorI, Offset(mMissionAreaFillColor, EditTSCtrl));
  addField("missionAreaFrameColor", TypeColorI, Offset(mMissionAreaFrameColor, EditTSCtrl));
  endGroup("Mission Area");
  addGroup("Misc");
  addField("consoleFrameColor", TypeColorI, Offset(mConsoleFrameColor, EditTSCtrl));
  addField("consoleFillColor", TypeColorI, Offset(mConsoleFillColor, EditTSCtrl));
  addField("consoleSphereLevel", TypeS32, Offset(mConsoleSphereLevel, EditTSCtrl));
  addField("consoleCircleSegments", TypeS32, Offset(mConsoleCircleSegments, EditTSCtrl));
  addField("consoleLineWidth", TypeS32, Offset(mConsoleLineWidth, EditTSCtrl));
  endGroup("Misc");
  addGroup("Grid");
  addField("showTerrainGrid", TypeBool, Offset(mShowTerrainGrid, EditTSCtrl));
  endGroup("Grid");
  Con::addVariable("pref::Editor::visibleDistance", TypeF32, &smVisibleDistance);
}

bool EditTSCtrl::onAdd()
{
  if (!Parent::onAdd())
    return false;
  setModStaticFields(true);
  return true;
}

// The ray runs from the stored camera position through the point that unproject gives for the
// cursor at depth 1. The GuiEvent part is copied first, so handlers still see the original 2-D
// event. A zero-length ray is left unnormalized.
void EditTSCtrl::make3DMouseEvent(Gui3DMouseEvent &out, const GuiEvent &event)
{
  static_cast<GuiEvent &>(out) = event;
  Point3F world;
  unproject(Point3F(F32(event.mousePoint.x), F32(event.mousePoint.y), 1.0f), &world);
  out.pos = smCamPos;
  out.vec = world - smCamPos;
  if (out.vec.len() > 0.0f)
    out.vec.normalize();
}

void EditTSCtrl::getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent)
{
  make3DMouseEvent(mLastEvent, lastGuiEvent);
  get3DCursor(cursor, showCursor, mLastEvent);
}

void EditTSCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  updateGuiInfo();
  Parent::onRender(offset, updateRect);
  if (!mApplyFilterToChildren)
    renderChildControls(offset, updateRect);
}

bool EditTSCtrl::onInputEvent(const InputEvent &event)
{
  // Ends what onRightMouseDown began: the mouse lock goes and the cursor returns. The result is
  // false even then, so the event is not reported as used.
  if (mRightMousePassThru && event.deviceType == 1 && event.objectInstance == 0x101 && event.action == 2) {
    Platform::setMouseLock(false);
    if (Canvas)
      Canvas->showCursor(true);
  }
  return false;
}

// Each generated handler rebuilds mLastEvent before passing it on, so getLastEvent returns the
// event that the on3D handler is seeing.
#define KV_EDIT_MOUSE(gui, handler)                                                                          \
  void EditTSCtrl::gui(const GuiEvent &event)                                                                \
  {                                                                                                          \
    make3DMouseEvent(mLastEvent, event);                                                                     \
    handler(mLastEvent);                                                                                     \
  }
KV_EDIT_MOUSE(onMouseUp, on3DMouseUp)
KV_EDIT_MOUSE(onMouseDown, on3DMouseDown)
KV_EDIT_MOUSE(onMouseMove, on3DMouseMove)
KV_EDIT_MOUSE(onMouseDragged, on3DMouseDragged)
KV_EDIT_MOUSE(onMouseEnter, on3DMouseEnter)
KV_EDIT_MOUSE(onMouseLeave, on3DMouseLeave)
KV_EDIT_MOUSE(onRightMouseUp, on3DRightMouseUp)
KV_EDIT_MOUSE(onRightMouseDragged, on3DRightMouseDragged)
#undef KV_EDIT_MOUSE

void EditTSCtrl::onRightMouseDown(const GuiEvent &event)
{
  make3DMouseEvent(mLastEvent, event);
  on3DRightMouseDown(mLastEvent);
  GuiControlProfile *profile = getControlProfile();
  // The subclass has already had the event. Locking the mouse and hiding the cursor needs a
  // profile that can take key focus, because the view then makes itself first responder.
  if (mRightMousePassThru && profile && profile->mCanKeyFocus) {
    Platform::setMouseLock(true);
    if (Canvas)
      Canvas->showCursor(false);
    setFirstResponderSelf();
  }
}

bool EditTSCtrl::processCameraQuery(CameraQuery *query)
{
  // Without a connection or a camera transform the query fails and the shared camera keeps its
  // last values.
  GameConnection *connection = GameConnection::getConnectionToServer();
  if (!connection || !connection->getControlCameraTransform(0.032f, &query->cameraMatrix))
    return false;
  // A true answer from the hook means it has set the projection itself; otherwise the perspective
  // one is filled in. The far plane is at least 50: a visible distance of 30 gives 50, one of 2100
  // gives 2100.
  if (!(hooks().orthoCamera && hooks().orthoCamera(query))) {
    query->nearPlane = 0.1f;
    query->farPlane = smVisibleDistance > 50.0f ? smVisibleDistance : 50.0f;
    query->ortho = false;
    query->fov = 1.57075f;
  }
  // Column 3 of the matrix is the camera's position, which mouse rays and the sorting in
  // renderSphere read later.
  smCamMatrix = query->cameraMatrix;
  query->cameraMatrix.getColumn(3, smCamPos);
  return true;
}

void EditTSCtrl::renderWorld(const RectI &updateRect)
{
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();

  GameConnection *connection = GameConnection::getConnectionToServer();
  if (connection && connection->getControlObject()) {
    dglResetRenderState();
    if (hooks().renderScene)
      hooks().renderScene();
    if (mRenderMissionArea)
      drawMissionArea();
    glDisable(GL_DEPTH_TEST);
    if (SimSet *group = dynamic_cast<SimSet *>(Sim::findObject("MissionGroup"))) {
      // The flag opens the script drawing methods for the length of this loop; outside it they
      // return at once. Each object gets this view's id, so its callback can call those methods on
      // the right control, then its selected and expanded states as text.
      mRenderingObjects = true;
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      SimSetIterator it(group);
      char id[16];
      std::snprintf(id, sizeof(id), "%u", getId());
      for (SimObject *obj = *it; obj; obj = it.next())
        Con::executeMethodV(obj, 4, "onEditorRender", id, obj->isSelected() ? "true" : "false",
                            obj->isExpanded() ? "true" : "false");
      glDisable(GL_DEPTH_TEST);
      mRenderingObjects = false;
    }
    // Subclass drawing starts with the depth test off, so it lands on top of the scene unless it
    // turns the test on.
    renderScene(updateRect);
  }

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  dglSetClipRect(updateRect);
}

void EditTSCtrl::drawMissionArea()
{
  MissionArea *area = dynamic_cast<MissionArea *>(Sim::findObject("MissionArea"));
  TerrainBlock *terrain = dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain"));
  if (!area || !terrain || !terrain->getFile()) {
    // Clearing the switch stops the lookups from being repeated each frame; the walls stay off
    // until the field is set again.
    mRenderMissionArea = false;
    return;
  }
  const RectI &r = area->getArea();
  // The walls reach 10 units above the highest terrain point. maxHeight counts in 1/32 units, so
  // 3200 gives 100 + 10 = 110.
  const F32 h = F32(terrain->getFile()->findSquare(TerrainFile::MaxLevel, 0, 0)->maxHeight) * 0.03125f + 10.0f;
  const F32 x0 = F32(r.point.x), y0 = F32(r.point.y), x1 = F32(r.point.x + r.extent.x),
            y1 = F32(r.point.y + r.extent.y);
  const F32 walls[4][4] = {{x0, y0, x1, y0}, {x0, y1, x1, y1}, {x0, y0, x0, y1}, {x1, y0, x1, y1}};
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (S32 pass = 0; pass < 2; pass++) {
    const ColorI &c = pass == 0 ? mMissionAreaFrameColor : mMissionAreaFillColor;
    glColor4ub(c.red, c.green, c.blue, c.alpha);
    for (const auto &w : walls) {
      glBegin(pass == 0 ? GL_LINE_LOOP : GL_QUADS);
      glVertex3f(w[0], w[1], 0);
      glVertex3f(w[2], w[3], 0);
      glVertex3f(w[2], w[3], h);
      glVertex3f(w[0], w[1], h);
      glEnd();
    }
  }
  glDisable(GL_BLEND);
}

// ---- script drawing ----

namespace {
std::unique_ptr<Sphere> gSphere;

void blendOn()
{
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
void color(const ColorI &c) { glColor4ub(c.red, c.green, c.blue, c.alpha); }
} // namespace

std::vector<Point3F> EditTSCtrl::circlePoints(const Point3F &center, Point3F normal, F32 radius, S32 segments)
{
  std::vector<Point3F> points;
  if (segments < 1)
    return points;
  if (normal.len() > 0.0f)
    normal.normalize();
  // Rounding can leave z slightly outside -1..1, where acos returns NaN.
  const F32 nz = std::clamp(normal.z, -1.0f, 1.0f);
  const F32 angle = std::acos(nz);
  // This is the normal crossed with +Z, which vanishes when the normal is parallel to Z or zero.
  // The Z axis then stands in, and the circle stays in the XY plane.
  Point3F axis(normal.y, -normal.x, 0);
  if (angle == 0.0f || axis.len() == 0.0f)
    axis.set(0, 0, 1);
  axis.normalize();
  // Rodrigues' rotation of v about axis by -angle carries +Z onto the normal.
  const F32 c = std::cos(-angle), s = std::sin(-angle);
  // The points are evenly spaced and the first is not repeated, so callers close the loop. With
  // centre 0, normal (1, 0, 0), radius 2 and 4 segments they are (0, 0, -2), (0, 2, 0), (0, 0, 2)
  // and (0, -2, 0), apart from rounding.
  for (S32 k = 0; k < segments; k++) {
    const F32 t = F32(k) * 2.0f * F32(M_PI) / F32(segments);
    const Point3F v(std::cos(t), std::sin(t), 0);
    const Point3F cross(axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x);
    const F32 dot = axis.x * v.x + axis.y * v.y + axis.z * v.z;
    const Point3F r = v * c + cross * s + axis * (dot * (1 - c));
    points.push_back(center + r * radius);
  }
  return points;
}

void EditTSCtrl::renderTriangle(const Point3F &p0, const Point3F &p1, const Point3F &p2)
{
  if (!mRenderingObjects || (!mConsoleFrameColor.alpha && !mConsoleFillColor.alpha))
    return;
  blendOn();
  if (mConsoleFrameColor.alpha) {
    color(mConsoleFrameColor);
    glLineWidth(F32(mConsoleLineWidth));
    glBegin(GL_LINE_LOOP);
    glVertex3fv(&p0.x);
    glVertex3fv(&p1.x);
    glVertex3fv(&p2.x);
    glEnd();
    // Line width is global GL state, so it goes back to 1 for later drawing.
    glLineWidth(1);
  }
  if (mConsoleFillColor.alpha) {
    color(mConsoleFillColor);
    glBegin(GL_TRIANGLES);
    glVertex3fv(&p0.x);
    glVertex3fv(&p1.x);
    glVertex3fv(&p2.x);
    glEnd();
  }
  glDisable(GL_BLEND);
}

void EditTSCtrl::renderLine(const Point3F &start, const Point3F &end, F32 width)
{
  // A line has no inside, so the fill colour plays no part here.
  if (!mRenderingObjects || !mConsoleFrameColor.alpha)
    return;
  blendOn();
  color(mConsoleFrameColor);
  glLineWidth(width);
  glBegin(GL_LINES);
  glVertex3fv(&start.x);
  glVertex3fv(&end.x);
  glEnd();
  glLineWidth(1);
  glDisable(GL_BLEND);
}

void EditTSCtrl::renderCircle(const Point3F &center, const Point3F &normal, F32 radius, S32 segments)
{
  if (!mRenderingObjects || (!mConsoleFrameColor.alpha && !mConsoleFillColor.alpha))
    return;
  const std::vector<Point3F> points = circlePoints(center, normal, radius, segments);
  if (points.empty())
    return;
  blendOn();
  if (mConsoleFrameColor.alpha) {
    color(mConsoleFrameColor);
    glLineWidth(F32(mConsoleLineWidth));
    glBegin(GL_LINE_LOOP);
    for (const Point3F &p : points)
      glVertex3fv(&p.x);
    glEnd();
    glLineWidth(1);
  }
  if (mConsoleFillColor.alpha) {
    color(mConsoleFillColor);
    glBegin(GL_TRIANGLES);
    // The fill is a ring of triangles around the centre. The modulo joins the last point to the
    // first: with 32 points, k = 31 pairs with point 0.
    for (size_t k = 0; k < points.size(); k++) {
      glVertex3fv(&points[k].x);
      glVertex3fv(&points[(k + 1) % points.size()].x);
      glVertex3fv(&center.x);
    }
    glEnd();
  }
  glDisable(GL_BLEND);
}

void EditTSCtrl::renderSphere(const Point3F &center, F32 radius, S32 level)
{
  if (!mRenderingObjects || (!mConsoleFrameColor.alpha && !mConsoleFillColor.alpha))
    return;
  if (!gSphere)
    gSphere = std::make_unique<Sphere>(20);
  const Sphere::TriangleMesh *mesh = gSphere->getMesh(level);
  Point3F toCamera = smCamPos - center;
  if (toCamera.len() > 0.0f)
    toCamera.normalize();
  // Triangles are sorted by how directly they face the camera, and those facing away are drawn
  // first, so the near side blends over the far side. A unit normal pointing at the camera scores
  // 1 and comes last; the opposite one scores -1 and comes first.
  std::vector<std::pair<F32, S32>> order;
  order.reserve(size_t(mesh->numPoly));
  for (S32 i = 0; i < mesh->numPoly; i++) {
    const Point3F &n = mesh->poly[i].normal;
    order.emplace_back(n.x * toCamera.x + n.y * toCamera.y + n.z * toCamera.z, i);
  }
  std::sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
  auto emit = [&]() {
    glBegin(GL_TRIANGLES);
    for (const auto &entry : order)
      for (S32 k = 2; k >= 0; k--) {
        const Point3F v = center + mesh->poly[entry.second].pnt[k] * radius;
        glVertex3fv(&v.x);
      }
    glEnd();
  };
  blendOn();
  if (mConsoleFrameColor.alpha) {
    color(mConsoleFrameColor);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(F32(mConsoleLineWidth));
    emit();
    // Fill mode must return before the second emit, or the fill would come out as outlines as
    // well.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1);
  }
  if (mConsoleFillColor.alpha) {
    color(mConsoleFillColor);
    emit();
  }
  glDisable(GL_BLEND);
}

namespace {
// Components that cannot be read stay 0: "1 2" gives (1, 2, 0).
Point3F readPoint(const char *text)
{
  Point3F p(0, 0, 0);
  std::sscanf(text, "%g %g %g", &p.x, &p.y, &p.z);
  return p;
}
} // namespace

ConsoleMethod(EditTSCtrl, renderSphere, void, 4, 5, "")
{
  // argv[2] is the first script argument, after the method name and the object. Without a level
  // the consoleSphereLevel field decides.
  object->renderSphere(readPoint(argv[2]), F32(dAtof(argv[3])),
                       argc == 5 ? dAtoi(argv[4]) : object->mConsoleSphereLevel);
}

ConsoleMethod(EditTSCtrl, renderCircle, void, 5, 6, "")
{
  object->renderCircle(readPoint(argv[2]), readPoint(argv[3]), F32(dAtof(argv[4])),
                       argc == 6 ? dAtoi(argv[5]) : object->mConsoleCircleSegments);
}

ConsoleMethod(EditTSCtrl, renderTriangle, void, 5, 5, "")
{
  object->renderTriangle(readPoint(argv[2]), readPoint(argv[3]), readPoint(argv[4]));
}

ConsoleMethod(EditTSCtrl, renderLine, void, 4, 5, "")
{
  object->renderLine(readPoint(argv[2]), readPoint(argv[3]),
                     F32(argc == 5 ? dAtoi(argv[4]) : object->mConsoleLineWidth));
}

KV_DECLARE_HOOK_TABLE(EditTSCtrl::hooks(), orthoCamera, renderScene);
