// KVG::KVSelectIcon (script class "KVSelectIcon"): the selection arrow over
// one of the player's objects, shown only while another game object whose
// data has "selectionIcon" hides it from the god camera; it swaps between
// its up ("bitmap"), highlight and selected images as the mouse moves.
//
// KVG::KVTaskButton (script class "KVTaskButton"): a clickable button with a
// task text over an object. Every added task button is listed in the
// KVTaskButtonManager, which the scripts query and clear.
#pragma once

#include "core/stringTable.h"
#include "core/tVector.h"
#include "game/UI/kvGuiTarget.h"
#include "game/Utilities/singleton.h"

namespace KVG {

class KVSelectIcon : public KVGuiTarget {
  typedef KVGuiTarget Parent;

public:
  KVSelectIcon();
  DECLARE_CONOBJECT(KVSelectIcon);
  static void initPersistFields();

  void onMouseUp(const GuiEvent &event) override;
  void onMouseMove(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  // The target control's placement, then the occlusion check.
  bool UpdateTarget() override;
  // Whether an object on the line from the god camera to the target hides
  // it: a game object that is no character and whose data has
  // "selectionIcon". Calls "FadeIn" when the answer changes on a hit.
  bool CheckOcclusion(const Point3F &cameraPosition);

  void Highlight();
  void Unhighlight();
  void ShowSelected();
  void ShowUp();
  bool HasHighlight() const;
  // The name of the texture shown (null without one).
  StringTableEntry ShownImage() const { return mTextureObject.getName(); }

  StringTableEntry mHighlightImage = nullptr;
  StringTableEntry mSelectedImage = nullptr;

private:
  // Takes the named texture, rebinding only when it differs.
  void Show(StringTableEntry name);
};

class KVTaskButton : public KVGuiTarget {
  typedef KVGuiTarget Parent;

public:
  DECLARE_CONOBJECT(KVTaskButton);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseEnter(const GuiEvent &event) override;
  void onMouseLeave(const GuiEvent &event) override;
  void RenderTarget(Point2I offset) override;

  StringTableEntry mTaskText = nullptr;
  StringTableEntry mHighlightBitmap = nullptr;
  Point2I mTextOffset{0, 0};
};

class KVTaskButtonManager : public Singleton<KVTaskButtonManager> {
public:
  // The one manager, made on first use.
  static KVTaskButtonManager &Get();

  void Register(KVTaskButton *button) { mButtons.push_back(button); }
  void Unregister(KVTaskButton *button);
  U32 GetCount() const { return mButtons.size(); }
  // 0 outside the list.
  S32 GetButtonId(S32 index) const;
  // Deletes every listed button (each unregisters itself).
  void DeleteAll();

private:
  Vector<KVTaskButton *> mButtons;
};

} // namespace KVG
