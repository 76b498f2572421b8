// The shape viewer tool: ShowTSShape is a client-only scene object owning one
// shape instance and the viewer's threads over it; script functions load
// shapes and sequence files and play, stop, scale and scrub the threads; the
// engine main advances the viewed shapes every frame.
//
// Names are never turned into script text: a sequence file is added by
// setting a constructor's fields directly, and no companion script next to a
// shape is run implicitly.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "platform/types.h"
#include "sim/sceneObject.h"

class TSShape;
class TSShapeInstance;
class TSThread;
class SimSet;
class SceneState;
class SceneRenderImage;

class ShowTSShape : public SceneObject {
  typedef SceneObject Parent;

public:
  explicit ShowTSShape(const char *shapeName);
  ~ShowTSShape() override;

  bool onAdd() override;
  void onRemove() override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  // Lights and draws the instance under the current matrices.
  void drawShape(const Point3F &cameraPos);
  // Places the object at p (on the terrain when it sticks to the ground).
  void placeAt(const Point3F &p);
  // Turns the shape about its own z axis.
  void turnBy(F32 angle);
  const Point3F &getCentre() const { return mCentre; }

  bool shapeLoaded() const { return mShapeInstance != nullptr; }
  const char *getShapeName() const { return mShapeName; }
  TSShapeInstance *getShapeInstance() const { return mShapeInstance; }

  S32 getThreadCount() const { return S32(mThreads.size()); }
  TSThread *getThread(S32 index) const { return mThreads[index]; }
  bool isPlaying(S32 index) const { return mPlay[index]; }
  F32 getThreadScale(S32 index) const { return mScale[index]; }
  // Out-of-range indices are ignored.
  void newThread();
  void deleteThread(S32 index);
  void setPlay(S32 index, bool play);
  void setThreadScale(S32 index, F32 scale);
  void setThreadPos(S32 index, F32 pos);

  // Advances every playing thread by its scale x dt seconds.
  void advanceTime(F32 dt);

  bool mRootMotion = false;
  bool mStickToGround = true;
  F32 mTimeScale = 1.0f;

  // The viewer's current shape (the last one added), or null.
  static ShowTSShape *smCurrent;

private:
  StringTableEntry mShapeName;
  TSShapeInstance *mShapeInstance = nullptr;
  Vector<TSThread *> mThreads;
  Vector<bool> mPlay;
  Vector<F32> mScale;
  MatrixF mMat{true};
  Point3F mCentre{0.0f, 0.0f, 0.0f};
  SceneState *mLastPrepState = nullptr;
  U32 mLastPrepKey = 0;
};

// The viewer's set of loaded shapes, made when missing.
SimSet *showToolSet(bool create);

void showToolConsoleInit();
// Advances the viewed shapes by the delta (milliseconds).
void showToolAdvanceTime(U32 delta);
