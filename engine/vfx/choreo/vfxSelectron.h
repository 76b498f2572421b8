// The selectron: a client-only choreographed effect that marks an object,
// usually with a zodiac under it (the game's selection rings and the
// shadows under its objects). It plays a main and a select phrase, and a
// deselect phrase when the selection ends. The caller names an object and
// a style; the first registered selectron data block of that style whose
// type mask fits the object is used.
#pragma once

#include <memory>

#include "math/mColor.h"
#include "math/mPoint.h"
#include "vfx/choreo/vfxChoreographer.h"
#include "vfx/choreo/vfxEffectVector.h"

class vfxSelectronData : public vfxChoreographerData {
  typedef vfxChoreographerData Parent;

public:
  DECLARE_CONOBJECT(vfxSelectronData);
  ~vfxSelectronData() override;
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;
  bool preload(bool server, char errorBuffer[256]) override;
  void gatherConstraintSpecs(std::vector<vfxConstraintDef> &specs) const;
  // Any effect of the three lists is a zodiac whose texture holds the text.
  bool isZodiacInDirectory(const char *directory) const;

  F32 mainDur = 0, selectDur = 0, deselectDur = 0;
  S32 mainRepeats = 1, selectRepeats = 1, deselectRepeats = 1;
  S32 selectionTypeMask = 0;
  U8 selectionTypeStyle = 0;
  vfxEffectList mainEffects, selectEffects, deselectEffects;
  bool registered = false;

private:
  // The field slot the "add" fields write through (reached by its offset).
  [[maybe_unused]] vfxEffectWrapperData *addEffect = nullptr;
};
DefineConsoleType(TypevfxSelectronDataPtr)

class vfxSelectron : public vfxChoreographer {
  typedef vfxChoreographer Parent;

public:
  enum State : U8 { Inactive = 0, Active = 1, Deselecting = 2, Done = 3 };
  enum Marks : U8 { MarkActivate = 1, MarkDeselect = 2, MarkDeactivate = 4, MarkInterrupt = 8 };

  vfxSelectron();
  ~vfxSelectron() override;
  DECLARE_CONOBJECT(vfxSelectron);
  static void initPersistFields();

  static vfxSelectron *start(SceneObject *obj, U8 style);

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void advanceTime(F32 dt) override;
  void markStateDirty() override {}

  void activate();
  void postMark(U32 kind);
  void setTimeFactor(F32 factor) { mTimeFactor = factor > 0 ? factor : 1.0f; }
  U8 getState() const { return mState; }
  U8 getMarks() const { return mMarks; }
  vfxPhrase *getMainPhrase() const { return mMain.get(); }
  vfxPhrase *getSelectPhrase() const { return mSelect.get(); }
  vfxPhrase *getDeselectPhrase() const { return mDeselect.get(); }
  vfxSelectronData *getSelectronData() const { return mData; }

  ColorF zodiacColor{-1, -1, -1, -1};
  F32 zodiacScale = 1;
  Point2F zodiacOffsetStatic{0, 0};
  Point2F zodiacOffsetDynamic{0, 0};
  F32 zodiacAngleStatic = 0;
  bool zodiacAngleDynamic = false;

private:
  void setupConstraints();
  void startPhrases(F32 t);
  void deselect();
  void deactivate();
  bool anyWrappers() const;

  vfxSelectronData *mData = nullptr;
  bool mConstraintsSetUp = false;
  U8 mState = Inactive;
  F32 mElapsed = 0;
  U8 mMarks = 0;
  vfxConstraintHandle mListener;
  std::unique_ptr<vfxPhrase> mMain, mSelect, mDeselect;
  F32 mTimeFactor = 1;
};
