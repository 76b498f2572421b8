// GuiTextEditSliderCtrl: the range, the format, the arrows and the drag.
#include "gui/controls/guiTextEditSliderCtrl.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "console/core/mathTypes.h"
#include "platform/platformGL.h"

// Keeps one number, shows it as formatted text and turns mouse input into steps of that number. A
// press in the arrow column steps at once and records the time and the area hit; a drag above or
// below the control sets a signed rate instead. Each render first runs stepTimed(), which adds the
// rate to an accumulator and steps when that reaches a whole unit, so the speed follows the frame
// rate. A step is clamped by checkRange() before showValue() writes it out, and releasing the
// mouse ends the stepping.
IMPLEMENT_CONOBJECT(GuiTextEditSliderCtrl);

namespace {
// A rate of at most 1 either way lets stepTimed() take off a single unit per call and still leave
// its accumulator between -1 and 1.
F32 limitRate(F32 rate) { return rate < -1.0f ? -1.0f : (rate > 1.0f ? 1.0f : rate); }
constexpr U32 c_formatRoom = 20;
} // namespace

GuiTextEditSliderCtrl::GuiTextEditSliderCtrl() : mFormat(StringTable->insert("%3.2f")) {}

GuiTextEditSliderCtrl::~GuiTextEditSliderCtrl() = default;

bool GuiTextEditSliderCtrl::isValidFormat(const char *format)
{
  if (!format)
    return false;
  U32 conversions = 0;
  for (const char *p = format; *p; p++) {
    if (*p != '%')
      continue;
    p++;
    if (*p == '%')
      continue;
    // Flags, then at most two digits of width and two of precision: "%08.3f" passes, "%100f" fails
    // at its third digit.
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0')
      p++;
    for (U32 digits = 0; *p >= '0' && *p <= '9'; p++)
      if (++digits > 2)
        return false;
    if (*p == '.') {
      p++;
      for (U32 digits = 0; *p >= '0' && *p <= '9'; p++)
        if (++digits > 2)
          return false;
    }
    // For a format that ends in '%', p is on the terminator here; refusing it keeps the loop's p++
    // from running past the end.
    switch (*p) {
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
      conversions++;
      break;
    default:
      return false; // '*', length modifiers, other conversions, a cut-off '%'
    }
  }
  return conversions == 1;
}

bool GuiTextEditSliderCtrl::setFormatField(void *object, const char *data)
{
  GuiTextEditSliderCtrl *ctrl = static_cast<GuiTextEditSliderCtrl *>(object);
  if (!isValidFormat(data)) {
    Con::errorf("GuiTextEditSliderCtrl::format - \"%s\" is not one floating-point conversion, kept \"%s\"",
                data ? data : "", ctrl->mFormat);
    return false;
  }
  // Interned with case kept, since "%e" and "%E" print differently. The value is already stored
  // when the setter returns false.
  ctrl->mFormat = StringTable->insert(data, true);
  return false;
}

void GuiTextEditSliderCtrl::initPersistFields()
{
  Parent::initPersistFields();
  addProtectedField("format", TypeString, Offset(mFormat, GuiTextEditSliderCtrl), setFormatField,
                    passThroughFieldGet);
  addField("range", TypePoint2F, Offset(mRange, GuiTextEditSliderCtrl));
  addField("increment", TypeF32, Offset(mIncAmount, GuiTextEditSliderCtrl));
}

void GuiTextEditSliderCtrl::checkRange()
{
  // Not a number takes the low end.
  if (!(mValue >= mRange.x))
    mValue = mRange.x;
  else if (mValue > mRange.y)
    mValue = mRange.y;
}

void GuiTextEditSliderCtrl::showValue()
{
  char buffer[c_formatRoom] = {};
  // Checked when set; checked again here, since the field's storage can
  // also be written without its setter.
  if (isValidFormat(mFormat))
    dSprintf(buffer, sizeof(buffer), mFormat, double(mValue));
  else
    dSprintf(buffer, sizeof(buffer), "%3.2f", double(mValue));
  // This must be the parent's setText(): the override in this class calls showValue() and would
  // recurse without end. mValue keeps its digits, so 0.126 shows as 0.13 under "%3.2f" but stays
  // 0.126.
  Parent::setText(buffer);
}

void GuiTextEditSliderCtrl::setText(const char *text)
{
  mValue = text ? F32(dAtof(text)) : 0.0f;
  checkRange();
  showValue();
}

bool GuiTextEditSliderCtrl::onKeyDown(const GuiEvent &event) { return Parent::onKeyDown(event); }

void GuiTextEditSliderCtrl::onMouseDown(const GuiEvent &event)
{
  char head[c_formatRoom] = {};
  // The shown text is the starting point, so typed digits count, and a value rounded by the format
  // goes on from the rounded figure.
  const std::string text = getEditText(c_formatRoom);
  dStrncpy(head, text.c_str(), c_formatRoom - 1);
  mValue = F32(dAtof(head));
  mMouseDownTime = U32(Sim::getCurrentTime());
  if (!getParent())
    return;
  const Point2I p = localToGlobalCoord(Point2I(0, 0));
  if (event.mousePoint.x <= p.x + getExtent().x - c_arrowWidth) {
    Parent::onMouseDown(event);
    return;
  }
  if (event.mousePoint.y > p.y + getExtent().y / 2) {
    mValue -= mIncAmount;
    mTextAreaHit = ArrowDown;
    mMulInc = -0.15f;
  } else {
    mValue += mIncAmount;
    mTextAreaHit = ArrowUp;
    mMulInc = 0.15f;
  }
  checkRange();
  showValue();
  mouseLock();
}

void GuiTextEditSliderCtrl::onMouseDragged(const GuiEvent &event)
{
  // A held arrow ignores drags, so sliding off it does not turn the hold into a slider drag.
  if (mTextAreaHit != None && mTextAreaHit != Slider)
    return;
  mTextAreaHit = Slider;
  if (!getParent())
    return;
  const Point2I p = localToGlobalCoord(Point2I(0, 0));
  const S32 height = getExtent().y;
  if (event.mousePoint.y < p.y) {
    // The rate is the distance above the top edge divided by d, the room there up to 100 pixels:
    // top 200 and mouse 150 give 1 - (150 + 100 - 200) / 100 = 0.5.
    const F32 d = F32(p.y < 100 ? p.y : 100);
    mMulInc = p.y < 1 ? 1.0f : 1.0f - (F32(event.mousePoint.y) + d - F32(p.y)) / d;
    mMulInc = limitRate(mMulInc);
  } else if (event.mousePoint.y > p.y + height) {
    GuiCanvas *root = getRoot();
    const S32 canvasHeight = root ? root->getExtent().y : 0;
    // The room below the control: canvas 600, height 20 and top 200 leave 380, so 100 is the
    // divisor and a mouse at 270 gives -0.5.
    const S32 f = canvasHeight - height - p.y;
    mMulInc = f < 1 ? -1.0f : -F32(event.mousePoint.y - height - p.y) / F32(f < 100 ? f : 100);
    mMulInc = limitRate(mMulInc);
  } else {
    mTextAreaHit = None;
    Parent::onMouseDragged(event);
  }
}

void GuiTextEditSliderCtrl::onMouseUp(const GuiEvent &event)
{
  mMulInc = 0.0f;
  mouseUnlock();
  Parent::onMouseUp(event);
  editNotify();
  mTextAreaHit = None;
}

void GuiTextEditSliderCtrl::onPreRender() { Parent::onPreRender(); }

void GuiTextEditSliderCtrl::stepTimed()
{
  if (mTextAreaHit == None)
    return;
  const U32 elapsed = U32(Sim::getCurrentTime()) - mMouseDownTime;
  if (elapsed <= 750 && mTextAreaHit != Slider)
    return;
  if (mTextAreaHit == ArrowUp || mTextAreaHit == ArrowDown) {
    // The rate grows by 0.15 for each 750 ms held: 0.3 from 1500 ms, and the limit of 1 from 5250
    // ms.
    const U32 n = elapsed / 750;
    if (n >= 1)
      mMulInc = limitRate(mTextAreaHit == ArrowUp ? 0.15f * F32(n) : -0.15f * F32(n));
  }
  mIncCounter += mMulInc;
  if (mIncCounter >= 1.0f || mIncCounter <= -1.0f) {
    if (mMulInc > 0.0f)
      mValue += mIncAmount;
    else
      mValue -= mIncAmount;
    // The remainder is carried over: from zero at 0.15 a frame, the seventh frame reaches 1.05,
    // steps once and leaves 0.05.
    mIncCounter += mIncCounter > 0.0f ? -1.0f : 1.0f;
    checkRange();
    showValue();
  }
}

void GuiTextEditSliderCtrl::onRender(Point2I offset, const RectI &updateRect)
{
  stepTimed();
  Parent::onRender(offset, updateRect);
  if (!mProfile)
    return;
  const S32 x0 = offset.x + getExtent().x - c_arrowWidth;
  const S32 y0 = offset.y;
  const S32 h = getExtent().y;
  const S32 ym = y0 + h / 2;
  dglDrawRectFillPoints(Point2I(x0 + 1, y0 + 1), Point2I(x0 + 13, y0 + h - 1), mProfile->mFillColor);
  dglDrawLine(x0, y0, x0, y0 + h, mProfile->fontColor());
  dglDrawLine(x0, ym, x0 + c_arrowWidth, ym, mProfile->fontColor());

  glDisable(GL_TEXTURE_2D);
  glBegin(GL_TRIANGLES);
  glColor4ub(0, 0, 0, 255);
  // The arrow being held is drawn one pixel further out than at rest.
  if (mTextAreaHit == ArrowUp) {
    glVertex2i(x0 + 7, y0 + 1);
    glVertex2i(x0 + 11, ym - 2);
    glVertex2i(x0 + 3, ym - 2);
  } else {
    glVertex2i(x0 + 7, y0 + 2);
    glVertex2i(x0 + 11, ym - 1);
    glVertex2i(x0 + 3, ym - 1);
  }
  if (mTextAreaHit == ArrowDown) {
    glVertex2i(x0 + 7, y0 + h - 1);
    glVertex2i(x0 + 11, ym + 3);
    glVertex2i(x0 + 3, ym + 3);
  } else {
    glVertex2i(x0 + 7, y0 + h - 2);
    glVertex2i(x0 + 11, ym + 2);
    glVertex2i(x0 + 3, ym + 2);
  }
  glEnd();
}
