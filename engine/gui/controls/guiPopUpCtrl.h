// GuiPopUpMenuCtrl: a drop-down chooser. The text control shows the chosen
// entry; a click opens a scrolling list of the entries over the canvas (a
// list inside a scroll control inside a background pushed on layer 99),
// below the button, or reversed above it when there is more room there.
// A click outside the list closes it without a choice.
#pragma once

#include <string>
#include <vector>

#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextListCtrl.h"

class GuiPopUpMenuCtrl;
class GuiScrollCtrl;

class GuiPopUpTextListCtrl : public GuiTextListCtrl {
  typedef GuiTextListCtrl Parent;

public:
  GuiPopUpTextListCtrl() = default;
  explicit GuiPopUpTextListCtrl(GuiPopUpMenuCtrl *owner) : mPopUpCtrl(owner) {}
  DECLARE_CONOBJECT(GuiPopUpTextListCtrl);
  void onMouseDown(const GuiEvent &event) override;
  bool onKeyDown(const GuiEvent &event) override;
  void onCellSelected(Point2I) override {}
  void onRenderCell(Point2I offset, Point2I cell, bool selected, bool mouseOver) override;

private:
  GuiPopUpMenuCtrl *mPopUpCtrl = nullptr;
};

class GuiPopUpBackgroundCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  // Active: a press anywhere over the canvas reaches it.
  GuiPopUpBackgroundCtrl() { mActive = true; }
  GuiPopUpBackgroundCtrl(GuiPopUpMenuCtrl *owner, GuiPopUpTextListCtrl *list) : mPopUpCtrl(owner), mTextList(list)
  {
    mActive = true;
  }
  DECLARE_CONOBJECT(GuiPopUpBackgroundCtrl);
  void onMouseDown(const GuiEvent &event) override;

private:
  GuiPopUpMenuCtrl *mPopUpCtrl = nullptr;
  GuiPopUpTextListCtrl *mTextList = nullptr;
};

class GuiPopUpMenuCtrl : public GuiTextCtrl {
  typedef GuiTextCtrl Parent;

public:
  struct Entry {
    std::string text;
    S32 id;
    U16 scheme;
  };
  struct Scheme {
    U16 id;
    ColorI fontColor, fontColorHL, fontColorSEL;
  };

  GuiPopUpMenuCtrl();
  ~GuiPopUpMenuCtrl() override;
  DECLARE_CONOBJECT(GuiPopUpMenuCtrl);
  static void initPersistFields();

  bool onAdd() override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  void onSleep() override;
  const char *getScriptValue() override;
  void onMouseDown(const GuiEvent &event) override;
  bool onKeyDown(const GuiEvent &event) override;
  void onAction() override;

  virtual void createPopUpControls();
  virtual void onEntryAddedWhileOpen() {}
  virtual void closePopUp();

  void addEntry(const char *text, S32 id, U16 scheme = 0);
  void addScheme(U16 id, const ColorI &fontColor, const ColorI &fontColorHL, const ColorI &fontColorSEL);
  void clear();
  // Orders the entries by text ignoring case; the selection stays on its
  // entry.
  void sort();
  void setSelected(S32 id);
  S32 getSelected() const;
  const char *getTextById(S32 id) const;
  S32 findText(const char *text) const;
  U32 size() const { return U32(mEntries.size()); }
  void setReplaceText(bool replace) { mReplaceText = replace; }
  bool isOpen() const { return mOpen; }
  // The colour the open list draws an entry's row in.
  ColorI entryColor(S32 id, bool selected, bool mouseOver) const;
  GuiPopUpTextListCtrl *getOpenList() const { return mTextList; }
  GuiScrollCtrl *getOpenScroll() const { return mScroll; }
  bool isReversed() const { return mRevNum != 0; }

protected:
  void runCommand();

  std::vector<Entry> mEntries;
  std::vector<Scheme> mSchemes;
  S32 mSelIndex = -1;
  S32 mMaxPopupHeight = 200;
  bool mReplaceText = false;
  bool mOpen = false;
  S32 mRevNum = 0;
  GuiPopUpTextListCtrl *mTextList = nullptr;
  GuiScrollCtrl *mScroll = nullptr;
  GuiPopUpBackgroundCtrl *mBackground = nullptr;
};
