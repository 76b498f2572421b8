// DetailManager: which detail level every shape instance and part instance
// was given for the frame being rendered. Objects select the level of their
// shape while the scene is prepared and apply the chosen one when they draw;
// records of instances not selected in a frame are recycled at its end.
//
// Each instance keeps a pointer to its record; the record belongs to it only
// while the record points back at that same instance. Records move between
// the active and the free list and are deleted only with the manager.
// Main thread only.
#pragma once

#include "core/tVector.h"
#include "platform/types.h"

class TSShapeInstance;
class TSPartInstance;

struct DetailData {
  U32 tag = 0; // frame tag of the last selection
  TSShapeInstance *shapeInstance = nullptr;
  TSPartInstance *partInstance = nullptr;
  S32 level = 0;
  F32 intraDetail = 0.0f;
};

class DetailManager {
public:
  DetailManager();
  ~DetailManager();
  DetailManager(const DetailManager &) = delete;
  DetailManager &operator=(const DetailManager &) = delete;

  // gDetailManager (game start-up); shutdown deletes it.
  static void init();
  static void shutdown();

  // A new frame.
  void begin() { mFrameTag++; }
  // Recycles the records whose instances were not selected this frame.
  void end();

  // The shape instance selects its level for distance x inverseScale; a
  // level of 0 or more is recorded for this frame.
  void selectDetail(TSShapeInstance *instance, F32 distance, F32 inverseScale);
  // Sets the instance's current level and intra-detail to the recorded
  // ones; false when the instance has no record.
  bool applyChosenDetail(TSShapeInstance *instance);
  // The same for a part instance: it selects for distance x inverseScale;
  // copyChosenDetail puts the recorded level and intra-detail back.
  void selectDetailForInstance(TSPartInstance *part, F32 distance, F32 inverseScale);
  bool copyChosenDetail(TSPartInstance *part);

  // Records the level an instance chose for this frame in the record its
  // slot names (when that still belongs to the instance) or in a new one.
  // A negative level (too small to draw) touches nothing. Exactly one of
  // shape and part is set.
  void recordSelection(DetailData *&slot, TSShapeInstance *shape, TSPartInstance *part, S32 level, F32 intraDetail);
  // The record of the slot when it still belongs to the instance, else null.
  static const DetailData *chosenDetail(const DetailData *slot, const TSShapeInstance *shape,
                                        const TSPartInstance *part);

  U32 getFrameTag() const { return mFrameTag; }
  // Tells this manager's records from those of one that went before.
  U32 getSerial() const { return mSerial; }
  U32 getActiveCount() const { return U32(mActive.size()); }
  U32 getFreeCount() const { return U32(mFree.size()); }

private:
  DetailData *allocDetailData();

  U32 mFrameTag = 0;
  U32 mSerial;
  Vector<DetailData *> mActive;
  Vector<DetailData *> mFree;
};

extern DetailManager *gDetailManager;

// The selection through gDetailManager; without a manager the instance
// selects its level and keeps it.
void selectShapeDetail(TSShapeInstance *instance, F32 distance, F32 inverseScale);
// The chosen level applied before a draw: gDetailManager's answer, true
// without a manager (the level selected last stands).
bool applyShapeDetail(TSShapeInstance *instance);
void selectPartDetail(TSPartInstance *part, F32 distance, F32 inverseScale);
bool applyPartDetail(TSPartInstance *part);
