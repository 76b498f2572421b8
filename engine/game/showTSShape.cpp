#include "game/showTSShape.h"

#include "console/consoleRegistration.h"
#include "console/simBase.h"
#include "core/stringTable.h"
#include "ts/tsShape.h"
#include "ts/tsShapeConstructor.h"
#include "ts/tsShapeInstance.h"

ShowTSShape *ShowTSShape::smCurrent = nullptr;

namespace {

constexpr const char *kShowSet = "showSet";

SimSet *showSet(bool create)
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

} // namespace

ShowTSShape::ShowTSShape(const char *shapeName) : mShapeName(StringTable->insert(shapeName))
{
  Resource<TSShape> shape = ResourceManager->load(shapeName);
  if (!bool(shape))
    return;
  mShapeInstance = new TSShapeInstance(shape, true);
  newThread();
  MatrixF mat(true);
  SceneObject::setTransform(mat);
}

ShowTSShape::~ShowTSShape()
{
  if (smCurrent == this)
    smCurrent = nullptr;
  delete mShapeInstance;
}

bool ShowTSShape::onAdd()
{
  if (!Parent::onAdd() || !mShapeInstance)
    return false;
  mObjBox = mShapeInstance->getShape()->bounds;
  resetWorldBox();
  showSet(true)->addObject(this);
  smCurrent = this;
  return true;
}

void ShowTSShape::onRemove()
{
  if (smCurrent == this)
    smCurrent = nullptr;
  Parent::onRemove();
}

void ShowTSShape::newThread()
{
  if (!mShapeInstance || mShapeInstance->getShape()->sequences.empty())
    return;
  mThreads.push_back(mShapeInstance->addThread());
  mPlay.push_back(true);
  mScale.push_back(1.0f);
}

void ShowTSShape::deleteThread(S32 index)
{
  if (index < 0 || index >= getThreadCount())
    return;
  mShapeInstance->destroyThread(mThreads[index]);
  mThreads.erase(U32(index));
  mPlay.erase(U32(index));
  mScale.erase(U32(index));
}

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

void ShowTSShape::advanceTime(F32 dt)
{
  if (!mShapeInstance)
    return;
  for (S32 i = 0; i < getThreadCount(); i++)
    if (mPlay[i])
      mShapeInstance->advanceTime(mScale[i] * mTimeScale * dt, mThreads[i]);
  mShapeInstance->animateCurrentDetail();
}

void showToolConsoleInit() {}

void showToolAdvanceTime(U32 delta)
{
  if (!delta)
    return;
  SimSet *set = showSet(false);
  if (!set)
    return;
  for (SimObject *object : *set)
    if (ShowTSShape *shape = dynamic_cast<ShowTSShape *>(object))
      shape->advanceTime(F32(delta) * 0.001f);
}

// ---- script functions ------------------------------------------------------------------

ConsoleFunction(showShapeLoad, void, 2, 3, "(shape file)")
{
  ShowTSShape *shape = new ShowTSShape(argv[1]);
  if (!shape->shapeLoaded() || !shape->registerObject()) {
    Con::errorf("showShapeLoad: could not load %s", argv[1]);
    delete shape;
    return;
  }
  Sim::getRootGroup()->addObject(shape);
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
    dSprintf(entry, sizeof(entry), "%s %s", argv[1], argv[2]);
    ctor->mSequence[0] = StringTable->insert(entry);
  } else {
    ctor->mSequence[0] = StringTable->insert(argv[1]);
  }
  if (!ctor->registerObject()) {
    delete ctor;
    return;
  }
  char error[256] = "";
  if (!ctor->preload(false, error))
    Con::errorf("showSequenceLoad: %s", error);
}

namespace {
// Every thread without an index, else that one.
template <class F> void forThreads(S32 argc, const char **argv, F f)
{
  ShowTSShape *shape = ShowTSShape::smCurrent;
  if (!shape)
    return;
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

ConsoleFunction(showStop, void, 1, 2, "([thread])")
{
  forThreads(argc, argv, [](ShowTSShape *s, S32 i) { s->setPlay(i, false); });
}

ConsoleFunction(showSetScale, void, 3, 3, "(thread, scale)")
{
  if (ShowTSShape *shape = ShowTSShape::smCurrent)
    shape->setThreadScale(dAtoi(argv[1]), F32(dAtof(argv[2])));
}

ConsoleFunction(showSetPos, void, 3, 3, "(thread, position)")
{
  if (ShowTSShape *shape = ShowTSShape::smCurrent)
    shape->setThreadPos(dAtoi(argv[1]), F32(dAtof(argv[2])));
}

ConsoleFunction(showNewThread, void, 1, 1, "")
{
  if (ShowTSShape *shape = ShowTSShape::smCurrent)
    shape->newThread();
}

ConsoleFunction(showDeleteThread, void, 2, 2, "(thread)")
{
  if (ShowTSShape *shape = ShowTSShape::smCurrent)
    shape->deleteThread(dAtoi(argv[1]));
}

ConsoleFunction(showToggleRoot, void, 1, 1, "")
{
  if (ShowTSShape *shape = ShowTSShape::smCurrent)
    shape->mRootMotion = !shape->mRootMotion;
}

ConsoleFunction(showToggleStick, void, 1, 1, "")
{
  if (ShowTSShape *shape = ShowTSShape::smCurrent)
    shape->mStickToGround = !shape->mStickToGround;
}
