// The text and state items of the HUD panels: KVG::KVText (a text per
// button state), KVG::KVTextImage (an image per state and, over it, a text
// with a button state of its own: its down, focus and unfocus callbacks come
// twice, once per state) and KVG::KVSpecial (a state object per button
// state: resource counts, happiness, bars, portraits, the minimap).
#pragma once

#include "game/HUD/kvItemBase.h"

namespace KVG {

class KVSpecialState;

// The font colour of a button state: fontColor, fontColorSEL, fontColorHL,
// fontColorNA.
ColorF StateFontColor(GuiControlProfile *profile, S32 state);

class KVText : public KVItemBase {
  typedef KVItemBase Parent;

public:
  DECLARE_CONOBJECT(KVText);
  static void initPersistFields();

  bool SlotAvailable(S32 state) const override;
  bool HasFocusImage() const override { return SlotAvailable(StateFocus); }
  void OnButtonDown() override { Parent::OnButtonDown(); }
  void OnButtonFocus() override { Parent::OnButtonFocus(); }
  void OnButtonUnfocus() override { Parent::OnButtonUnfocus(); }
  void RenderItem(KVResource *resource, Point2I offset, const RectI &updateRect) override;
  // Stores the pointer as the up text (no copy, no redraw).
  virtual void SetUpText(const char *text) { mSlots[StateUp] = const_cast<char *>(text); }

  const char *GetText(S32 state) const { return static_cast<const char *>(mSlots[state]); }
  S32 GetUpTextWidth();
  S32 GetTextHeight();
  void SetStateUpFromKey(const char *key);

private:
  Point2I mTextIndent{0, 0};
  bool mTextVerticalCenter = true;
};

class KVTextImage : public KVImage {
  typedef KVImage Parent;

public:
  DECLARE_CONOBJECT(KVTextImage);
  static void initPersistFields();

  void OnButtonDown() override;
  void OnButtonSelect() override;
  void OnButtonFocus() override;
  void OnButtonUnfocus() override;
  void RenderItem(KVResource *resource, Point2I offset, const RectI &updateRect) override;
  virtual bool HasFocusText() const { return TextAvailable(StateFocus); }
  virtual void SetUpText(const char *text) { mTexts[StateUp] = text; }

  S32 GetTextState() const { return mTextState; }
  bool TextAvailable(S32 state) const { return mTexts[state] && *mTexts[state]; }

  class TextImageValidator : public TypeValidator {
  public:
    explicit TextImageValidator(S32 kind) : mKind(kind) {}
    void validateType(SimObject *object, void *typePtr) override;

  private:
    S32 mKind;
  };

private:
  S32 mTextState = StateUp;
  const char *mTexts[StateCount] = {nullptr, nullptr, nullptr, nullptr};
  Point2I mTextIndent{0, 0};
  bool mTextVerticalCenter = true;
  bool mApplyAlphaToText = true;
};

class KVSpecial : public KVItemBase {
  typedef KVItemBase Parent;

public:
  DECLARE_CONOBJECT(KVSpecial);
  static void initPersistFields();

  void onRender(Point2I offset, const RectI &updateRect) override;
  void onDeleteNotify(SimObject *object) override;
  void RenderItem(KVResource *resource, Point2I offset, const RectI &updateRect) override;
  void RenderStateText(KVResource *resource, const RectI &rect);
  // The text the current state writes over the item; null for none.
  // color receives the text's colour.
  const char *StateText(KVResource *resource, const ColorF &modulation, ColorF *color) const;

  KVSpecialState *GetStateObject(S32 state) const;

  class StateValidator : public TypeValidator {
  public:
    explicit StateValidator(S32 kind) : mKind(kind) {}
    void validateType(SimObject *object, void *typePtr) override;

  private:
    S32 mKind;
  };
};

} // namespace KVG
