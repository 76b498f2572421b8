// GuiTextCtrl: the one-line text label, and the base of the controls that
// show a text of their own. It shows the first 1,024 bytes of its text
// (keeping a longer text whole for scripts), can take its text from a
// language table by id, can follow a console variable and can size itself
// to its text.
#pragma once

#include "core/resManager.h"
#include "core/tVector.h"
#include "gui/core/guiControl.h"

class GFont;

class GuiTextCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  static constexpr U32 MaxLength = 1024;

  GuiTextCtrl();
  ~GuiTextCtrl() override;
  DECLARE_CONOBJECT(GuiTextCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void inspectPostApply() override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onPreRender() override;
  const char *getScriptValue() override;
  void setScriptValue(const char *value) override;

  virtual void setText(const char *text);
  virtual void setTextIDByName(const char *name);
  virtual void setTextID(S32 id);

  // The shown text (at most 1,024 bytes) and the whole one.
  const char *getText() const { return mText; }
  const char *getWholeText() const { return mLongText.size() ? mLongText.address() : mText; }
  bool hasLongText() const { return mLongText.size() != 0; }

protected:
  static bool setTextField(void *object, const char *data);
  static const char *getTextField(void *object, const char *data);
  void autoSize();

  StringTableEntry mInitialText;
  StringTableEntry mInitialTextID;
  S32 mMaxStrLen = S32(MaxLength);
  char mText[MaxLength + 1];
  Vector<char> mLongText;
  Resource<GFont> mFont;
};
