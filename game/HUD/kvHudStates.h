// The state objects of HUD state items (KVG::KVSpecial): each draws itself
// into the item's rectangle for one button state. KVSpecialState (its
// image), KVResourceState (the item writes a resource count over it), the
// happiness states (level 0 to 4 by four thresholds; a level image, the
// value or a level text), the coloured bars (health, experience), the
// minimap state (a minimap control drawn into the item) and the camera
// states (a camera's portrait). Main thread only.
#pragma once

#include "console/core/typeValidators.h"
#include "console/sim/simObject.h"
#include "dgl/gTexManager.h"
#include "math/mColor.h"
#include "math/mRect.h"

class GuiControl;

namespace KVG {

class KVResource;
class KVGameObj;
class KVCamera;

// The team's resource object: the client's while a connection's resource
// ghost is known, else the server's; null when there is none.
KVResource *GetTeamResource();

class KVSpecialState : public SimObject {
  typedef SimObject Parent;

public:
  KVSpecialState();
  ~KVSpecialState() override;
  DECLARE_CONOBJECT(KVSpecialState);
  static void initPersistFields();

  virtual void Render(const RectI &rect, const RectI &updateRect, const ColorF &color);

  StringTableEntry GetImagePath() const { return mImagePath; }
  const TextureHandle &GetImage() const { return mImage; }

protected:
  static void AddImagePathField();
  static bool SetImagePath(void *object, const char *data);
  // The base image stretched into the rectangle in the colour.
  void RenderImage(const RectI &rect, const ColorF &color);

  TextureHandle mImage;
  StringTableEntry mImagePath = nullptr;
};

class KVResourceState : public KVSpecialState {
  typedef KVSpecialState Parent;

public:
  DECLARE_CONOBJECT(KVResourceState);
  static void initPersistFields();

  S32 GetResourceType() const { return mResourceType; }
  bool GetShowCurrent() const { return mShowCurrent; }

private:
  static bool SetResourceType(void *object, const char *data);

  S32 mResourceType = 1;
  bool mShowCurrent = false;
  StringTableEntry mResourceTypeText = nullptr;
};

class KVHappinessLevelState : public KVSpecialState {
  typedef KVSpecialState Parent;

public:
  DECLARE_CONOBJECT(KVHappinessLevelState);
  static void initPersistFields();

  // 0 to 4; -1 without a resource object.
  S32 GetHappinessLevel() const;
  // The happiness value; nothing (false) without a resource object.
  static bool GetHappiness(F32 *value);
  // The level's colour, transparent black for a level below 0; 0 without
  // colours of its own.
  virtual ColorF GetLevelColor(S32 level) const { return level < 0 ? ColorF(0, 0, 0, 0) : ColorF(1, 1, 1, 1); }

protected:
  static void AddLevelFields();
  F32 mHappyLevel[4] = {0.0f, 50.0f, 100.0f, 150.0f};
};

class KVHappinessImageState : public KVHappinessLevelState {
  typedef KVHappinessLevelState Parent;

public:
  KVHappinessImageState();
  ~KVHappinessImageState() override;
  DECLARE_CONOBJECT(KVHappinessImageState);
  static void initPersistFields();

  void Render(const RectI &rect, const RectI &updateRect, const ColorF &color) override;
  ColorF GetLevelColor(S32 level) const override;

  class ImageValidator : public TypeValidator {
  public:
    explicit ImageValidator(S32 kind) : mKind(kind) {}
    void validateType(SimObject *object, void *typePtr) override;

  private:
    S32 mKind;
  };

private:
  TextureHandle mLevelImages[5];
  StringTableEntry mHappyImage[5];
  ColorF mHappyColor[5];
};

class KVHappinessTextState : public KVHappinessLevelState {
  typedef KVHappinessLevelState Parent;

public:
  KVHappinessTextState();
  DECLARE_CONOBJECT(KVHappinessTextState);
  static void initPersistFields();

  virtual const char *GetText() const;
  ColorF GetLevelColor(S32 level) const override;

protected:
  static void AddTextStateFields();
  ColorF mHappyColor[5];
};

class KVHappinessInfoState : public KVHappinessTextState {
  typedef KVHappinessTextState Parent;

public:
  KVHappinessInfoState();
  DECLARE_CONOBJECT(KVHappinessInfoState);
  static void initPersistFields();

  const char *GetText() const override;

private:
  StringTableEntry mHappyText[5];
};

// ---- bars -----------------------------------------------------------------------------

class KVColoredBarState : public KVSpecialState {
  typedef KVSpecialState Parent;

public:
  DECLARE_CONOBJECT(KVColoredBarState);
  static void initPersistFields();

  void Render(const RectI &rect, const RectI &updateRect, const ColorF &color) override;
  virtual F32 GetFraction() { return 0.0f; }

  KVGameObj *GetTarget() const;
  // The colours of the filled part for a fraction: its left end and its
  // right end.
  void BarColors(F32 fraction, ColorF *left, ColorF *right) const;
  // The corners of the bar in a rectangle (x0, y0, x1, y1) and the end of
  // the filled part.
  void BarGeometry(const RectI &rect, F32 fraction, F32 box[4], F32 *filledEnd) const;

  class TargetValidator : public TypeValidator {
  public:
    void validateType(SimObject *object, void *typePtr) override;
  };

protected:
  static void AddBarFields();

  SimObjectPtr<SimObject> mTarget;
  ColorF mLeftFull{0.0f, 1.0f, 0.0f, 1.0f};
  ColorF mRightFull{0.0f, 1.0f, 0.0f, 1.0f};
  ColorF mLeftEmpty{1.0f, 0.0f, 0.0f, 1.0f};
  ColorF mRightEmpty{1.0f, 0.0f, 0.0f, 1.0f};
  Point2I mBarOffset{0, 0};
  Point2I mBarExtent{0, 0};
  bool mRenderFront = true;
  S32 mTargetId = 0;
};

class KVHealthBarState : public KVColoredBarState {
  typedef KVColoredBarState Parent;

public:
  DECLARE_CONOBJECT(KVHealthBarState);
  static void initPersistFields();
  F32 GetFraction() override;
};

class KVExperienceBarState : public KVColoredBarState {
  typedef KVColoredBarState Parent;

public:
  DECLARE_CONOBJECT(KVExperienceBarState);
  static void initPersistFields();

  void Render(const RectI &rect, const RectI &updateRect, const ColorF &color) override;
  F32 GetFraction() override;

  // The target's level progress and whether it is at the top level, from
  // its character component. False: no character.
  static bool TargetProgress(KVGameObj *target, F32 *progress, bool *maxLevel);

private:
  static bool SetMaxImagePath(void *object, const char *data);

  TextureHandle mMaxImage;
  StringTableEntry mMaxImagePath = nullptr;
};

// ---- minimap and cameras --------------------------------------------------------------

class KVMinimapState : public KVSpecialState {
  typedef KVSpecialState Parent;

public:
  DECLARE_CONOBJECT(KVMinimapState);
  static void initPersistFields();

  void onDeleteNotify(SimObject *object) override;
  void Render(const RectI &rect, const RectI &updateRect, const ColorF &color) override;
  GuiControl *GetMinimap() const;

  class MapValidator : public TypeValidator {
  public:
    void validateType(SimObject *object, void *typePtr) override;
  };

private:
  SimObject *mMinimap = nullptr;
};

class KVCameraState : public KVSpecialState {
  typedef KVSpecialState Parent;

public:
  DECLARE_CONOBJECT(KVCameraState);
  static void initPersistFields();

  void onDeleteNotify(SimObject *object) override;
  void Render(const RectI &rect, const RectI &updateRect, const ColorF &color) override;
  KVCamera *GetCamera() const;

  class CamValidator : public TypeValidator {
  public:
    void validateType(SimObject *object, void *typePtr) override;
  };

protected:
  // The portrait camera's 3-D view of its mimic, cut to the update rectangle.
  static void RenderLiveView(KVCamera *camera, const RectI &rect, const RectI &updateRect);

  SimObject *mCamera = nullptr;
};

class KVFootprintCameraState : public KVCameraState {
  typedef KVCameraState Parent;

public:
  DECLARE_CONOBJECT(KVFootprintCameraState);
  static void initPersistFields();
  bool onAdd() override { return false; }
};

// Whether the object's class or one of its bases is named so.
bool IsOfClassNamed(const SimObject *object, const char *className);

} // namespace KVG
