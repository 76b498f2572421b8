/*
 * Loads shapes for the viewer, plays their animation threads, draws them under the viewer's light
 * and gives scripts commands for this. showShapeLoad builds and registers a shape; its onAdd puts
 * it in the client scene and the tool set and makes it smCurrent, on which the other commands act.
 * showToolAdvanceTime steps the shapes in that set and then the camera. Drawing reaches drawShape
 * either from the scene, through prepRenderImage and renderObject, or directly from the view
 * control.
 */
#include "game/showTSShape.h"

#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/materialList.h"
#include "game/showTSCtrl.h"
#include "gui/containers/guiArrayCtrl.h"
#include "gui/controls/guiSliderCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextListCtrl.h"
#include "platform/platformGL.h"
#include "sceneGraph/sceneGraph.h"
#include "sceneGraph/sceneState.h"
#include "terrain/terrData.h"
#include "ts/tsShape.h"
#include "ts/tsShapeConstructor.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"

// The shape registered last. Removing it leaves this null rather than falling back to another
// loaded shape, so code that uses it must test it.
ShowTSShape *ShowTSShape::smCurrent = nullptr;

namespace {

constexpr const char *kShowSet = "showSet";

template <class T> T *findControl(const char *name) { return dynamic_cast<T *>(Sim::findObject(name)); }

void setText(const char *name, const char *text)
{
  if (GuiTextCtrl *ctrl = findControl<GuiTextCtrl>(name))
    ctrl->setText(text);
}

void setSliderValue(const char *name, F32 value)
{
  if (GuiSliderCtrl *slider = findControl<GuiSliderCtrl>(name)) {
    char buffer[32];
    dSprintf(buffer, sizeof(buffer), "%g", value);
    slider->setScriptValue(buffer);
  }
}

} // namespace

// Looks the set up by name on each call. Drawing and time steps pass false and must accept null,
// which means no shape has been registered yet; onAdd passes true.
SimSet *showToolSet(bool create)
{
  SimSet *set = dynamic_cast<SimSet *>(Sim::findObject(kShowSet));
  if (!set && create) {
    set = new SimSet;
    set->assignName(kShowSet);
    set->registerObject();
    Sim::getRootGroup()->addObject(set);
  }
  return set;
}

// If the resource does not load, the constructor returns early without an instance or threads;
// showShapeLoad tests shapeLoaded() before it registers the object.
ShowTSShape::ShowTSShape(const char *shapeName) : mShapeName(StringTable->insert(shapeName))
{
  // NOTE: a companion ".cs" beside the shape is not run here; scripts that
  // want one exec it themselves.
  Resource<TSShape> shape = ResourceManager->load(shapeName);
  if (!bool(shape))
    return;
  mShapeInstance = new TSShapeInstance(shape, true);
  // The viewer's environment map: the one-entry list "emap.bmp".
  MaterialList emap;
  emap.addMaterial("emap.bmp");
  // Kind and clamping are set before load so that they apply when the texture is made.
  emap.setTextureKind(TexModel);
  emap.setClamp(true);
  emap.load();
  mShapeInstance->mEnvironmentMap = emap.getMaterial(0);
  // Gives a shape that has sequences one thread, playing from the start.
  newThread();
  placeAt(gShowViewer.cameraPos);
}

// Both pointers would dangle otherwise. The check of smCurrent is repeated from onRemove because a
// shape that failed to register is deleted directly.
ShowTSShape::~ShowTSShape()
{
  if (smCurrent == this)
    smCurrent = nullptr;
  if (gShowViewer.orbitTarget == this)
    gShowViewer.orbitTarget = nullptr;
  delete mShapeInstance;
}

// The one place that moves the shape: it keeps mMat's rotation, replaces its position and updates
// the centre and both transforms. Other methods change mMat first and then come here.
void ShowTSShape::placeAt(const Point3F &p)
{
  Point3F pos = p;
  TerrainBlock *terrain = nullptr;
  if (mStickToGround && Sim::findObject("Terrain", terrain) && terrain && terrain->isClientObject()) {
    // The terrain is sampled relative to its own origin: with the origin at x = -1024, a shape at
    // x = 0 asks for 1024. The height found replaces the z passed in.
    const Point3F origin = terrain->getPosition();
    pos.z = terrain->getHeight(pos.x - origin.x, pos.y - origin.y);
  }
  const Box3F &bounds = mShapeInstance ? mShapeInstance->getShape()->bounds : Box3F();
  // The centre is the position plus the middle of the bounds: bounds from z 0 to 2 at height 5
  // give a centre at z = 6.
  mCentre = pos + (bounds.min + bounds.max) * 0.5f;
  mMat.setPosition(pos);
  // The render transform is set along with the object's own, because drawShape reads the render
  // transform.
  SceneObject::setTransform(mMat);
  setRenderTransform(mMat);
}

void ShowTSShape::turnBy(F32 angle)
{
  if (angle == 0.0f)
    return;
  const Point3F pos = mMat.getPosition();
  MatrixF turned;
  // Multiplying on the right turns the shape about its own z axis and leaves its position alone;
  // placeAt then passes the new matrix on.
  turned.mul(mMat, MatrixF(EulerF(0.0f, 0.0f, angle)));
  mMat = turned;
  placeAt(pos);
}

// Returning false makes registerObject fail, and showShapeLoad then deletes the shape. The set and
// smCurrent come last, so a shape that fails earlier does not reach them.
bool ShowTSShape::onAdd()
{
  setRenderTransform(mMat);
  if (!Parent::onAdd() || !mShapeInstance)
    return false;
  gShowViewer.orbit(this);
  // The object box comes first because resetWorldBox derives the world box from it, and the
  // container files the object by that world box.
  mObjBox = mShapeInstance->getShape()->bounds;
  resetWorldBox();
  gClientContainer.addObject(this);
  if (gClientSceneGraph)
    gClientSceneGraph->addObjectToScene(this);
  showToolSet(true)->addObject(this);
  smCurrent = this;
  return true;
}

void ShowTSShape::onRemove()
{
  if (getSceneManager())
    getSceneManager()->removeObjectFromScene(this);
  if (getContainer())
    getContainer()->removeObject(this);
  // smCurrent is cleared before the script call so that showUpdateThreadControl finds no shape and
  // empties its lists.
  if (smCurrent == this) {
    smCurrent = nullptr;
    Con::executeFunctionV(1, "showUpdateThreadControl");
  }
  Parent::onRemove();
}

void ShowTSShape::newThread()
{
  // A thread needs a sequence to run, so a shape without sequences gets none.
  if (!mShapeInstance || mShapeInstance->getShape()->sequences.empty())
    return;
  // mThreads, mPlay and mScale share one index, so additions and removals must touch all three.
  mThreads.push_back(mShapeInstance->addThread());
  mPlay.push_back(true);
  mScale.push_back(1.0f);
}

// Threads after the deleted one move down by one: deleting 1 of 0, 1, 2 turns 2 into 1. Indices
// held elsewhere go stale, which is why showDeleteThread refreshes the lists.
void ShowTSShape::deleteThread(S32 index)
{
  if (index < 0 || index >= getThreadCount())
    return;
  mShapeInstance->destroyThread(mThreads[index]);
  mThreads.erase(U32(index));
  mPlay.erase(U32(index));
  mScale.erase(U32(index));
}

// An index out of range is ignored here and in the next two setters, as it may come straight from
// a script argument.
void ShowTSShape::setPlay(S32 index, bool play)
{
  if (index >= 0 && index < getThreadCount())
    mPlay[index] = play;
}

void ShowTSShape::setThreadScale(S32 index, F32 scale)
{
  if (index >= 0 && index < getThreadCount())
    mScale[index] = scale;
}

void ShowTSShape::setThreadPos(S32 index, F32 pos)
{
  if (index >= 0 && index < getThreadCount())
    mShapeInstance->setPos(mThreads[index], pos);
}

// dt is in seconds. A thread's own scale multiplies the shape's: 2 with an mTimeScale of 0.5 runs
// at normal speed.
void ShowTSShape::advanceTime(F32 dt)
{
  if (!mShapeInstance)
    return;
  for (S32 i = 0; i < getThreadCount(); i++)
    if (mPlay[i])
      mShapeInstance->advanceTime(mScale[i] * mTimeScale * dt, mThreads[i]);
  // The ground transform is applied on the right, so motion follows the shape's heading. It must
  // come after the threads advance, since it reflects the movement of that step.
  if (mRootMotion) {
    mShapeInstance->animateGround();
    MatrixF moved;
    moved.mul(mMat, mShapeInstance->getGroundTransform());
    mMat = moved;
    placeAt(mMat.getPosition());
  }
  mShapeInstance->animateCurrentDetail();
}

bool ShowTSShape::prepRenderImage(SceneState *state, U32 stateKey, U32, bool)
{
  // The scene can reach the same object more than once in a traversal; the remembered state and
  // key keep it from being queued twice.
  if (mLastPrepState == state && mLastPrepKey == stateKey)
    return false;
  mLastPrepState = state;
  mLastPrepKey = stateKey;
  if (!state->isObjectRendered(this))
    return false;
  SceneRenderImage *image = SceneState::allocRenderImage();
  image->obj = this;
  state->insertRenderImage(image);
  return false;
}

void ShowTSShape::renderObject(SceneState *state, SceneRenderImage *)
{
  // The projection set up here must be undone with the viewport it returned, or later objects
  // would draw with the wrong one.
  const RectI viewport = state->beginObjectProjection(this);
  drawShape(state->getCameraPosition());
  state->endObjectProjection(viewport);
}

void ShowTSShape::drawShape(const Point3F &cameraPos)
{
  if (!mShapeInstance)
    return;
  glPushMatrix();
  dglMultMatrix(&getRenderTransform());
  const Point3F &scale = getScale();
  glScalef(scale.x, scale.y, scale.z);

  // Remembered because the scene or the GUI may have lighting on or off around this call; both
  // switches are put back at the end.
  const GLboolean lighting = glIsEnabled(GL_LIGHTING);
  const GLboolean light0 = glIsEnabled(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const ShowViewer &v = gShowViewer;
  // A fourth component of 0 tells GL that this is a direction towards the light and not a point.
  const GLfloat direction[4] = {v.lightDir.x, v.lightDir.y, v.lightDir.z, 0.0f};
  const GLfloat diffuse[4] = {v.diffuse.red, v.diffuse.green, v.diffuse.blue, 1.0f};
  const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat ambient[4] = {v.ambient.red, v.ambient.green, v.ambient.blue, 1.0f};
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, direction);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  // The light adds no ambient part of its own; the viewer's ambient colour enters once, through
  // the light model below.
  glLightfv(GL_LIGHT0, GL_AMBIENT, none);
  glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  // White ambient and diffuse material leaves the light colours unchanged.
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);

  mShapeInstance->mEnvironmentMapOn = true;
  mShapeInstance->mEnvironmentMapAlpha = gShowViewer.emapAlpha;

  GuiSliderCtrl *slider = findControl<GuiSliderCtrl>("showDetailSlider");
  // In automatic mode the shape picks the level and the slider only shows it; otherwise the slider
  // picks the level.
  if (Con::getBoolVariable("$showAutoDetail")) {
    mShapeInstance->selectCurrentDetail();
    if (slider && slider->isAwake())
      setSliderValue("showDetailSlider",
                     F32(mShapeInstance->getCurrentDetail()) + 1.0f - mShapeInstance->getCurrentIntraDetail());
  } else if (slider) {
    // The whole part is the level and the fraction counts down the blend: 2.25 gives level 2 and
    // blend 0.75. The automatic branch reverses this, 2 + 1 - 0.75 = 2.25.
    const F32 value = slider->getValue();
    const S32 detail = S32(value);
    mShapeInstance->setCurrentDetail(detail, 1.0f - (value - F32(detail)));
  }
  const S32 detail = mShapeInstance->getCurrentDetail();
  const TSShape *shape = mShapeInstance->getShape();
  // With a level out of range the labels keep their previous text.
  if (detail >= 0 && detail < S32(shape->details.size())) {
    char text[128];
    dSprintf(text, sizeof(text), "detail level: %i, detail size: %i", detail, S32(shape->details[detail].size));
    setText("showDetailInfoText1", text);
    const F32 dist = (getPosition() - cameraPos).len();
    dSprintf(text, sizeof(text), "size: %g, polys: %i, dist: %g", mShapeInstance->getProjectedPixelSize(dist),
             S32(shape->details[detail].polyCount), dist);
    setText("showDetailInfoText2", text);
  }
  // Must follow the choice of level, because the one animated in advanceTime may not be the one
  // drawn now.
  mShapeInstance->animateCurrentDetail();
  mShapeInstance->render();

  if (!lighting)
    glDisable(GL_LIGHTING);
  if (!light0)
    glDisable(GL_LIGHT0);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glPopMatrix();
}

// Clears the movement variables and puts the whole viewer back to its defaults. That also drops
// the orbit target and makes the next update fill the light sliders again.
void showToolConsoleInit()
{
  for (const char *name : {"showForwardAction", "showBackwardAction", "showUpAction", "showDownAction",
                           "showLeftAction", "showRightAction", "showPitch", "showYaw"})
    Con::setFloatVariable(name, 0.0f);
  Con::setFloatVariable("showMovementSpeed", 1.0f);
  gShowViewer = ShowViewer();
}

// delta is in milliseconds and becomes seconds for the shapes. They move before the camera, so
// that orbiting uses the centre of this frame and not the last one.
void showToolAdvanceTime(U32 delta)
{
  if (!delta)
    return;
  if (SimSet *set = showToolSet(false))
    for (SimObject *object : *set)
      if (ShowTSShape *shape = dynamic_cast<ShowTSShape *>(object))
        shape->advanceTime(F32(delta) * 0.001f);
  gShowViewer.update(delta);
}

// ---- script functions ------------------------------------------------------------------

ConsoleFunction(showShapeLoad, void, 2, 3, "(shape file)")
{
  ShowTSShape *shape = new ShowTSShape(argv[1]);
  // registerObject runs onAdd. An object that failed to register belongs to no group, so it is
  // deleted directly.
  if (!shape->shapeLoaded() || !shape->registerObject()) {
    Con::errorf("showShapeLoad: could not load %s", argv[1]);
    delete shape;
    return;
  }
  Sim::getRootGroup()->addObject(shape);
  // Puts the shape 20 units ahead of the camera instead of at the camera's position, where the
  // constructor placed it.
  Point3F forward;
  gShowViewer.cameraMatrix().getColumn(1, forward);
  shape->placeAt(gShowViewer.cameraPos + forward * 20.0f);
  Con::executeFunctionV(1, "showUpdateThreadControl");
  Con::executeFunctionV(1, "showSetDetailSlider");
}

ConsoleFunction(showSequenceLoad, void, 2, 3, "(sequence file [, sequence name])")
{
  ShowTSShape *shape = ShowTSShape::smCurrent;
  if (!shape)
    return;
  // The constructor's fields are set directly: file and sequence names stay
  // data, whatever quotes or script they hold.
  TSShapeConstructor *ctor = new TSShapeConstructor;
  ctor->mBaseShape = StringTable->insert(shape->getShapeName());
  if (argc == 3) {
    char entry[1024];
    // The optional name follows the file after a space: walk.dsq and run become "walk.dsq run".
    // Text beyond the buffer is cut off.
    dSprintf(entry, sizeof(entry), "%s %s", argv[1], argv[2]);
    ctor->mSequence[0] = StringTable->insert(entry);
  } else {
    ctor->mSequence[0] = StringTable->insert(argv[1]);
  }
  if (!ctor->registerObject()) {
    delete ctor;
    return;
  }
  Sim::getRootGroup()->addObject(ctor);
  // Starts empty so that the message below stays printable if preload fails without filling it in.
  char error[256] = "";
  if (!ctor->preload(false, error)) {
    Con::errorf("showSequenceLoad: %s", error);
    // By now the object is registered and in the root group, so it goes through deleteObject,
    // unlike the plain delete above.
    ctor->deleteObject();
  }
}

namespace {
// Every thread without an index, else that one.
template <class F> void forThreads(S32 argc, const char **argv, F f)
{
  ShowTSShape *shape = ShowTSShape::smCurrent;
  if (!shape)
    return;
  // argc counts the function name too, so below 2 means no index was given. A given index is
  // passed on unchecked, and f must cope with one out of range, as setPlay does.
  if (argc < 2) {
    for (S32 i = 0; i < shape->getThreadCount(); i++)
      f(shape, i);
  } else {
    f(shape, dAtoi(argv[1]));
  }
}
} // namespace

ConsoleFunction(showPlay, void, 1, 2, "([thread])")
{
  forThreads(argc, argv, [](ShowTSShape *s, S32 i) { s->setPlay(i, true); });
}

// A stopped thread holds its position, and the position slider can then move it.
ConsoleFunction(showStop, void, 1, 2, "([thread])")
{
  forThreads(argc, argv, [](ShowTSShape *s, S32 i) { s->setPlay(i, false); });
}

ConsoleFunction(showSetScale, void, 3, 3, "(thread, scale)")
{
  if (ShowTSShape *shape = ShowTSShape::smCurrent) {
    shape->setThreadScale(dAtoi(argv[1]), F32(dAtof(argv[2])));
    // The refresh updates the scale text, which shows the selected thread's value.
    Con::executeFunctionV(1, "showUpdateThreadControl");
  }
}

ConsoleFunction(showSetPos, void, 3, 3, "(thread, position)")
{
  if (ShowTSShape *shape = ShowTSShape::smCurrent)
    shape->setThreadPos(dAtoi(argv[1]), F32(dAtof(argv[2])));
}

ConsoleFunction(showNewThread, void, 1, 1, "")
{
  if (ShowTSShape *shape = ShowTSShape::smCurrent) {
    shape->newThread();
    Con::executeFunctionV(1, "showUpdateThreadControl");
  }
}

ConsoleFunction(showDeleteThread, void, 2, 2, "(thread)")
{
  if (ShowTSShape *shape = ShowTSShape::smCurrent) {
    shape->deleteThread(dAtoi(argv[1]));
    Con::executeFunctionV(1, "showUpdateThreadControl");
  }
}

// Takes effect at the next advanceTime; the shape stays where its motion has brought it.
ConsoleFunction(showToggleRoot, void, 1, 1, "")
{
  if (ShowTSShape *shape = ShowTSShape::smCurrent)
    shape->mRootMotion = !shape->mRootMotion;
}

// Only placeAt reads this, so the height changes the next time the shape is placed and not at
// once.
ConsoleFunction(showToggleStick, void, 1, 1, "")
{
  if (ShowTSShape *shape = ShowTSShape::smCurrent)
    shape->mStickToGround = !shape->mStickToGround;
}
