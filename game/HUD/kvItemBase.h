// HUD items: KVG::KVItemBase, the button model of every item that a HUD
// panel draws and feeds with mouse events (states up, down, focus and
// disabled, icons, the shared locked icon, the selection with its command,
// sounds and script calls, mouse forwarding to a minimap inside a state
// item), and KVG::KVImage (script class "KVImage"), the item that draws one
// bitmap per state. Main thread only.
#pragma once

#include "console/core/typeValidators.h"
#include "dgl/gTexManager.h"
#include "gui/core/guiControl.h"
#include "math/mColor.h"

class GBitmap;

namespace KVG {

class KVBmpTimer;
class KVResource;

// The GUI editor's flag ("EditorOn" / "EditorOff"): hit tests of HUD items
// and panels read it.
bool IsGuiEditorOn();
void SetGuiEditorOn(bool on);

// Loads the bitmap of that name and registers a texture from it under the
// name; false (the handle untouched) when the bitmap does not load or no
// texture manager runs. size, when given, receives the bitmap's width and
// height, each at least 1.
bool LoadHudTexture(const char *name, TextureHandle &texture, F32 size[2] = nullptr);

class KVItemBase : public GuiControl {
  typedef GuiControl Parent;

public:
  enum ButtonState { StateUp = 0, StateDown, StateFocus, StateDisabled, StateCount };

  KVItemBase();
  ~KVItemBase() override;

  void onRender(Point2I offset, const RectI &updateRect) override;

  // ---- operations the panels call ----
  virtual void ForwardMouseDown(const Point2I &panelPos, const GuiEvent &event);
  virtual void ForwardMouseDragged(const Point2I &panelPos, const GuiEvent &event);
  virtual bool ForwardMouseWheelUp(const Point2I &panelPos, const GuiEvent &event);
  virtual bool ForwardMouseWheelDown(const Point2I &panelPos, const GuiEvent &event);
  virtual bool HasFocusImage() const;
  virtual void OnButtonDown();
  virtual void OnButtonSelect();
  virtual void OnButtonFocus();
  virtual void OnButtonUnfocus();
  virtual void SetShown(bool shown) { mVisible = shown; }
  virtual void RenderItem(KVResource *resource, Point2I offset, const RectI &updateRect) {}

  // Point in the parent's coordinates.
  bool HitTest(const Point2I &point, bool inputRequired) const;
  void RenderColorFill(Point2I offset, const RectI &updateRect);
  void RenderIcons(Point2I offset, const RectI &updateRect);

  S32 GetState() const { return mState; }
  bool IsMouseOver() const { return mMouseOver; }
  bool IsDisabled() const { return mDisabled; }
  bool IsSelected() const { return mSelected; }
  bool HasInput() const { return mInput; }
  bool IsOnTop() const { return mOnTop; }
  bool HasTipPanel() const { return mTipPanel; }
  bool HasCommandTipPanel() const { return mCommandTipPanel; }
  const ColorF &GetColor() const { return mColor; }
  KVBmpTimer *GetBmpTimer() const;
  // Whether the state slot holds something (the base: not null).
  virtual bool SlotAvailable(S32 state) const { return mSlots[state] != nullptr; }

  // The shared locked icon, loaded by "initializeLockedIcon".
  static void InitializeLockedIcon();
  static StringTableEntry GetLockedName() { return smLockedName; }
  static const TextureHandle &GetLockedTexture() { return smLockedTexture; }
  static Point2I GetLockedOffset() { return smLockedOffset; }
  static void ClearLockedIcon();

  // Runs after disabled (kind 0), selected (1), iconEnabled (2), iconDisabled (3).
  class DisableValidator : public TypeValidator {
  public:
    explicit DisableValidator(S32 kind) : mKind(kind) {}
    void validateType(SimObject *object, void *typePtr) override;

  private:
    S32 mKind;
  };

protected:
  // The shared item fields, then GuiControl's.
  static void InitItemFields();
  // State 2 when a focus look exists, else 0.
  S32 FocusOrUp() const { return HasFocusImage() ? StateFocus : StateUp; }
  void ApplyDisabled();
  void ApplySelected();
  void LoadIcon(bool disabledIcon);
  static bool SetBmpTimerField(void *object, const char *data);
  static const char *GetBmpTimerField(void *object, const char *data);

  S32 mState = StateUp;
  // What each state draws: a bitmap name, a text or a state object.
  void *mSlots[StateCount] = {nullptr, nullptr, nullptr, nullptr};
  ColorF mColor{1.0f, 1.0f, 1.0f, 1.0f};
  bool mInput = true;
  bool mOnTop = true;
  bool mMouseOver = false;
  bool mClearCommand = false;
  bool mRenderColor = false;
  TextureHandle mEnabledIcon;
  TextureHandle mDisabledIcon;
  StringTableEntry mIconEnabledName;
  StringTableEntry mIconDisabledName;
  Point2I mIconOffset{0, 0};
  F32 mEnabledIconSize[2] = {1.0f, 1.0f};
  F32 mDisabledIconSize[2] = {1.0f, 1.0f};
  F32 mIconAlpha = 1.0f;
  SimObjectPtr<SimObject> mBmpTimer;
  StringTableEntry mBmpTimerText;
  bool mDisabled = false;
  bool mSelected = false;
  StringTableEntry mXpCheck;
  bool mTipPanel = false;
  bool mIconDisabledOnSelection = false;
  bool mCommandTipPanel = false;

  static StringTableEntry smLockedName;
  static TextureHandle smLockedTexture;
  static F32 smLockedSize[2];
  static Point2I smLockedOffset;
};

class KVImage : public KVItemBase {
  typedef KVItemBase Parent;

public:
  KVImage();
  ~KVImage() override;
  DECLARE_CONOBJECT(KVImage);
  static void initPersistFields();

  bool HasFocusImage() const override;
  void OnButtonDown() override;
  void OnButtonFocus() override;
  void OnButtonUnfocus() override;
  void RenderItem(KVResource *resource, Point2I offset, const RectI &updateRect) override;
  virtual void SetUpImage(const char *name);
  virtual const char *GetUpImage() const;
  virtual void SetIcon(const char *name);
  virtual const char *GetIcon() const { return mIconEnabledName; }

  const TextureHandle &GetTexture(S32 state) const { return mTextures[state]; }

  class ImageValidator : public TypeValidator {
  public:
    explicit ImageValidator(S32 kind) : mKind(kind) {}
    void validateType(SimObject *object, void *typePtr) override;

  private:
    S32 mKind;
  };

protected:
  static void InitImageFields();
  TextureHandle mTextures[StateCount];
};

} // namespace KVG
