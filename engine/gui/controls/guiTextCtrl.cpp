// GuiTextCtrl: the text, its language-table id, the bound variable and
// autosizing.
#include "gui/controls/guiTextCtrl.h"

#include <string>

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/core/guiDefaultControlRender.h"

// Keeps a control's text, its bound variable, its font and, with autosizing, its extent in step.
// Nearly everything passes through setText: script calls, language-table ids, and the variable,
// read on waking and polled before rendering. setText needs a profile, so text given earlier waits
// in mInitialText until onAdd copies it. mText holds at most MaxLength characters, and mLongText
// holds the whole text when it is longer.
IMPLEMENT_CONOBJECT(GuiTextCtrl);

GuiTextCtrl::GuiTextCtrl() : mInitialText(emptyStringEntry()), mInitialTextID(emptyStringEntry()) { mText[0] = 0; }

GuiTextCtrl::~GuiTextCtrl() { mFont.unlock(); }

bool GuiTextCtrl::setTextField(void *object, const char *data)
{
  GuiTextCtrl *ctrl = static_cast<GuiTextCtrl *>(object);
  ctrl->setText(data);
  // Stored here as well because setText does nothing while there is no profile. Returning false
  // tells the field code that the value has been dealt with.
  ctrl->mInitialText = StringTable->insert(data, true);
  return false;
}

const char *GuiTextCtrl::getTextField(void *object, const char *)
{
  return static_cast<GuiTextCtrl *>(object)->getWholeText();
}

void GuiTextCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addProtectedField("text", TypeCaseString, Offset(mInitialText, GuiTextCtrl), setTextField, getTextField);
  addField("textID", TypeString, Offset(mInitialTextID, GuiTextCtrl));
  addField("maxLength", TypeS32, Offset(mMaxStrLen, GuiTextCtrl));
}

bool GuiTextCtrl::onAdd()
{
  if (!Parent::onAdd())
    return false;
  dStrncpy(mText, mInitialText, MaxLength);
  mText[MaxLength] = 0;
  return true;
}

void GuiTextCtrl::inspectPostApply()
{
  Parent::inspectPostApply();
  // A language-table id takes precedence over plain text.
  if (mInitialTextID && *mInitialTextID)
    setTextIDByName(mInitialTextID);
  else
    setText(mInitialText);
}

bool GuiTextCtrl::onWake()
{
  if (!Parent::onWake())
    return false;
  mFont = mProfile ? mProfile->mFont : Resource<GFont>();
  if (mInitialTextID && *mInitialTextID)
    setTextIDByName(mInitialTextID);
  // Read after the text id, so a variable with a value wins over it. The value is cut to maxLength
  // first: with 5, "charlie" becomes "charl", and 0 or less leaves an empty string. setScriptValue
  // is virtual, so a derived control such as the progress bar reads it in its own way.
  if (const char *value = getVariable(); value && *value) {
    const S32 limit = mMaxStrLen > 0 ? mMaxStrLen : 0;
    Vector<char> cut;
    cut.setSize(U32(limit + 1));
    dStrncpy(cut.address(), value, U32(limit));
    cut[U32(limit)] = 0;
    setScriptValue(cut.address());
  }
  autoSize();
  return true;
}

void GuiTextCtrl::onSleep()
{
  Parent::onSleep();
  mFont.unlock();
}

void GuiTextCtrl::autoSize()
{
  GFont *font = mFont;
  if (!mProfile || !font || (!mProfile->mAutoSizeWidth && !mProfile->mAutoSizeHeight))
    return;
  Point2I extent = getExtent();
  if (mProfile->mAutoSizeWidth)
    extent.x = S32(font->getStrWidth(mText));
  if (mProfile->mAutoSizeHeight)
    extent.y = S32(font->getHeight()) + 4;
  resize(getPosition(), extent);
}

void GuiTextCtrl::setText(const char *text)
{
  if (!mProfile)
    return;
  // Null keeps the present text and only refreshes the font, size and variable.
  if (text) {
    // The text may be this control's own (setText(getWholeText())).
    const std::string copy(text);
    const U32 length = U32(copy.size());
    dStrncpy(mText, copy.c_str(), MaxLength);
    if (length > MaxLength) {
      mLongText.setSize(length + 1);
      dMemcpy(mLongText.address(), copy.c_str(), length + 1);
    } else {
      // Emptied so that an earlier long text is not written to the variable below.
      mLongText.clear();
    }
  }
  mText[MaxLength] = 0;
  mProfile->incRefCount();
  mFont = mProfile->mFont;
  autoSize();
  setVariable(mText);
  // Replaces the shortened text just written, so the variable ends up with all of it.
  if (mLongText.size())
    setVariable(mLongText.address());
  setUpdate();
  mProfile->decRefCount();
}

void GuiTextCtrl::setTextIDByName(const char *name)
{
  const char *value = Con::getVariable(name);
  // The name is that of a console variable holding the number. If it is missing or empty, the text
  // and the remembered name stay as they were.
  const S32 id = value && *value ? dAtoi(value) : -1;
  if (id == -1)
    return;
  mInitialTextID = StringTable->insert(name);
  setTextID(id);
}

void GuiTextCtrl::setTextID(S32 id)
{
  char idText[16];
  dSprintf(idText, sizeof(idText), "%d", id);
  // An id without a string in the table leaves the text unchanged.
  if (const char *text = getLangTableString(idText))
    setText(text);
}

const char *GuiTextCtrl::getScriptValue() { return getWholeText(); }
void GuiTextCtrl::setScriptValue(const char *value) { setText(value); }

void GuiTextCtrl::onPreRender()
{
  const char *value = getVariable();
  if (value && *value && dStricmp(value, mText) != 0)
    setText(value);
}

void GuiTextCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  if (mProfile) {
    dglSetBitmapModulation(mProfile->fontColor().toColorF());
    renderJustifiedText(mProfile, offset, getExtent(), mText);
  }
  renderChildControls(offset, updateRect);
}

ConsoleMethod(GuiTextCtrl, setText, void, 3, 3, "") { object->setText(argv[2]); }
ConsoleMethod(GuiTextCtrl, setTextID, void, 3, 3, "") { object->setTextIDByName(argv[2]); }
