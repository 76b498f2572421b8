// KVG::KVResourceInfo (script class "KVResourceInfo"): what an object just
// gained or spent, floating over it: rows of sign, amount and icon, in the
// icon's colour. Each write of "addResourceData" = "amount icon" appends an
// entry; the first render with entries lays the rows out and calls the
// script callback "OnStart" (again after every later entry). The icons come
// from one class-wide table that "addResourceInfoIcon" fills. The control
// stays at its last anchor when the target goes.
#pragma once

#include "console/core/typeValidators.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "dgl/gTexManager.h"
#include "game/UI/kvGuiTarget.h"

namespace KVG {

class KVResourceInfo : public KVGuiTarget {
  typedef KVGuiTarget Parent;

public:
  struct Entry {
    StringTableEntry sign;
    StringTableEntry amount;
    S32 icon;
  };
  class ResourceValidator : public TypeValidator {
  public:
    void validateType(SimObject *object, void *typePtr) override;
  };

  DECLARE_CONOBJECT(KVResourceInfo);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void RenderTarget(Point2I offset) override;
  bool UpdateTarget() override;
  bool PositionOnScreen(SceneObject *target) override;

  // Appends an entry; an icon outside the icon table is ignored.
  void AddEntry(S32 amount, S32 icon);
  // The first part of an update: lays the rows out when they need it;
  // false when there is nothing to show.
  bool Layout();

  const Vector<Entry> &GetEntries() const { return mEntries; }
  S32 GetLayoutHeight() const { return mLayoutHeight; }
  S32 GetLastRowOffset() const { return mLastRowOffset; }
  S32 GetTextHeight() const { return mTextHeight; }
  const Point3F &GetAnchor() const { return mAnchor; }

  // The icon table: -1 when the bitmap does not load or make a texture.
  static S32 AddIcon(const char *bitmapName, F32 r, F32 g, F32 b);
  static S32 GetIconCount() { return S32(smIconTextures.size()); }
  static void ClearIcons();

  static ResourceValidator resourceValidator;

  Point2I mResourceData{0, 0};
  F32 mSpeed = 5.0f;
  F32 mDelay = 1.0f;
  F32 mFade = 1.0f;
  F32 mInfoAlpha = 1.0f;
  S32 mNewlineCount = 2;
  S32 mTextSpacing = 1;
  S32 mIconSpacing = 1;
  S32 mResourceSpacing = 5;
  S32 mNewlineSpacing = 20;

protected:
  // Text measures in the profile's font (overridable for a fixed font).
  virtual S32 TextWidth(const char *text);
  virtual S32 TextHeight(const char *text);

private:
  S32 RowWidth(U32 first, U32 end);

  Vector<Entry> mEntries;
  Point3F mAnchor{0.0f, 0.0f, 0.0f};
  S32 mLayoutHeight = 0;
  S32 mTextHeight = 0;
  S32 mLastRowOffset = 0;
  Point2I mIconExtent{5, 5};

  static Vector<TextureHandle> smIconTextures;
  static Vector<ColorF> smIconColors;
};

} // namespace KVG
