// GuiMessageVectorCtrl: a view of one message vector inside a scroll
// control. Each line is wrapped to the width with continuation rows
// indented; words that begin with one of the allowed schemes and "://" are
// drawn as links, and a click on one calls "urlClickCallback".
#pragma once

#include "core/tVector.h"
#include "gui/core/guiControl.h"
#include "gui/utility/messageVector.h"

class GuiMessageVectorCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  static constexpr U32 MaxMatches = 16;

  struct TextElement { // a run of one row
    S32 start, end;    // characters, both inclusive
    S32 specialReference; // link index, or -1 for plain text
  };
  struct LineWrapping {
    S32 start, end; // -1 as the end of an empty row
  };
  struct SpecialMarkers {
    S32 specialReference; // scheme index
    S32 start, end;
  };
  struct LineRecord {
    Vector<SpecialMarkers> specials;
    Vector<LineWrapping> rows;
    Vector<Vector<TextElement>> runs; // per row
    S32 firstRow = 0;
  };

  GuiMessageVectorCtrl();
  ~GuiMessageVectorCtrl() override;
  DECLARE_CONOBJECT(GuiMessageVectorCtrl);
  static void initPersistFields();

  void parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override;
  void onSleep() override;
  void onMouseUp(const GuiEvent &event) override;
  void onMouseDown(const GuiEvent &event) override;

  virtual void lineInserted(U32 index);
  virtual void lineDeleted(U32 index);
  virtual void vectorDeleted();

  bool attach(MessageVector *vector);
  void detach();
  bool isAttached() const { return mMessageVector != nullptr; }
  U32 getRowCount() const;
  S32 getRowHeight() const;
  const LineRecord &getLineRecord(U32 index) const { return *mLines[index]; }
  // The line and link index under a point in control coordinates; false
  // for none.
  bool findHit(const Point2I &local, S32 &line, S32 &link) const;

private:
  static void spectatorCallback(void *spectator, MessageVector::MessageCode code, U32 index);
  void buildLine(const char *text, LineRecord &record) const;
  void sumRows();
  void resizeToRows();
  S32 textWidth(const char *text, S32 start, S32 count) const;

  MessageVector *mMessageVector = nullptr;
  Vector<LineRecord *> mLines;
  S32 mLineSpacing = 0;
  S32 mLineContinuationIndent = 10;
  StringTableEntry mAllowedMatches[MaxMatches];
  ColorI mSpecialColor{0, 0, 255, 255};
  S32 mMaxColorIndex = 9;
  bool mMouseDown = false;
  S32 mMouseLine = -1, mMouseLink = -1;
};
