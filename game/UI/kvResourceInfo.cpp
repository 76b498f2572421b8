/*
 * Collects signed amounts with an icon, lays them out in rows and draws them over a world object
 * or the spot where it last stood. A script write reaches AddEntry through the field validator,
 * which appends to the entry list and voids the layout. UpdateTarget then runs Layout and
 * PositionOnScreen, and RenderTarget draws with the sizes and position those two left behind. A
 * layout height of 0 means "not laid out", so that member is both a measure and a flag. Icons sit
 * in static tables shared by all instances, and entries refer to them by index.
 */
#include "game/UI/kvResourceInfo.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "game/UI/kvControl.h"
#include "game/UI/mapInfo.h"
#include "game/Utilities/namespaceLink.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "gui/core/guiDefaultControlRender.h"
#include "gui/core/guiTypes.h"
#include "console/core/mathTypes.h"
#include "platform/platformGL.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVResourceInfo);

// The validator holds no state, so one static instance serves all controls; the field table keeps
// its address, so it must outlive the class registration.
KVResourceInfo::ResourceValidator KVResourceInfo::resourceValidator;
// Parallel to smIconColors: entry i of both describes icon i, so they must grow, shrink and clear
// together.
Vector<TextureHandle> KVResourceInfo::smIconTextures;
Vector<ColorF> KVResourceInfo::smIconColors;

void KVResourceInfo::initPersistFields()
{
  // The field itself holds just the last pair written; the history is kept in mEntries by the
  // validator.
  addFieldWithValidator("addResourceData", TypePoint2I, Offset(mResourceData, KVResourceInfo), &resourceValidator);
  addField("speed", TypeF32, Offset(mSpeed, KVResourceInfo));
  addField("delay", TypeF32, Offset(mDelay, KVResourceInfo));
  addField("fade", TypeF32, Offset(mFade, KVResourceInfo));
  // Ahead of the target control's "alpha", which this name then hides.
  addField("alpha", TypeF32, Offset(mInfoAlpha, KVResourceInfo));
  addField("newlineCount", TypeS32, Offset(mNewlineCount, KVResourceInfo));
  addField("textSpacing", TypeS32, Offset(mTextSpacing, KVResourceInfo));
  addField("iconSpacing", TypeS32, Offset(mIconSpacing, KVResourceInfo));
  addField("resourceSpacing", TypeS32, Offset(mResourceSpacing, KVResourceInfo));
  addField("newlineSpacing", TypeS32, Offset(mNewlineSpacing, KVResourceInfo));
  Parent::initPersistFields();
}

// ---- icon table -----------------------------------------------------------------------------

S32 KVResourceInfo::AddIcon(const char *bitmapName, F32 r, F32 g, F32 b)
{
  GBitmap *bitmap = bitmapName && *bitmapName ? GBitmap::load(bitmapName) : nullptr;
  if (!bitmap)
    return -1;
  // The index is taken before the push, so it is the slot the new icon will occupy.
  const S32 index = S32(smIconTextures.size());
  smIconColors.push_back(ColorF(r, g, b, 1.0f));
  smIconTextures.push_back(TextureHandle());
  TextureRecord *record = TextureManager::registerBitmapTexture(bitmapName, bitmap, false);
  if (!record) {
    // Without a record nothing else holds the bitmap, so it is freed here.
    delete bitmap;
  } else {
    smIconTextures.last() = TextureHandle(record);
  }
  // Both tables drop the half-made slot, which keeps them the same length and lets the next icon
  // reuse the index.
  if (!smIconTextures.last()) {
    smIconTextures.pop_back();
    smIconColors.pop_back();
    return -1;
  }
  return index;
}

void KVResourceInfo::ClearIcons()
{
  // Entries already queued keep their old icon index; RenderTarget skips those that no longer fit
  // the table.
  smIconTextures.clear();
  smIconColors.clear();
}

ConsoleFunction(addResourceInfoIcon, S32, 5, 5, "(bitmap, red, green, blue)")
{
  return KVResourceInfo::AddIcon(argv[1], F32(dAtof(argv[2])), F32(dAtof(argv[3])), F32(dAtof(argv[4])));
}

// ---- entries and layout ---------------------------------------------------------------------

void KVResourceInfo::ResourceValidator::validateType(SimObject *object, void *typePtr)
{
  if (KVResourceInfo *info = dynamic_cast<KVResourceInfo *>(object)) {
    const Point2I &data = *static_cast<const Point2I *>(typePtr);
    info->AddEntry(data.x, data.y);
  }
}

void KVResourceInfo::AddEntry(S32 amount, S32 icon)
{
  // Only icons of the table can be drawn.
  if (icon < 0 || icon >= GetIconCount())
    return;
  // The sign is stored apart from the digits: -250 becomes "-" and "250", and 0 counts as a gain,
  // "+" and "0". Widening before the negation lets the lowest S32, -2147483648, turn into
  // 2147483648 without overflow.
  const bool negative = amount < 0;
  char text[16];
  dSprintf(text, sizeof(text), "%lld", negative ? -static_cast<long long>(amount) : static_cast<long long>(amount));
  mEntries.push_back({StringTable->insert(negative ? "-" : "+"), StringTable->insert(text), icon});
  // Voids a finished layout so that the next Layout measures again with the new entry.
  if (mLayoutHeight != 0) {
    mLayoutHeight = 0;
    mBounds.extent = mIconExtent;
  }
}

S32 KVResourceInfo::TextWidth(const char *text) { return getTextWidth(getControlProfile(), text); }

S32 KVResourceInfo::TextHeight(const char *text) { return measureWrappedText(getControlProfile(), 1000, text, 1.0f); }

// Width of entries first to end - 1, with the resource gap only between neighbours. With text
// widths 6 and 14, spacings of 1 and 1 and an icon 5 wide, one entry takes 27; two such entries
// with a gap of 5 take 59.
S32 KVResourceInfo::RowWidth(U32 first, U32 end)
{
  S32 width = 0;
  for (U32 i = first; i < end; ++i) {
    const Entry &e = mEntries[i];
    width += TextWidth(e.sign) + TextWidth(e.amount) + mIconSpacing + mTextSpacing + mIconExtent.x;
    if (i > first)
      width += mResourceSpacing;
  }
  return width;
}

bool KVResourceInfo::Layout()
{
  if (mLayoutHeight != 0)
    return true;
  if (mEntries.empty())
    return false;
  // The script callback may delete this control, so the watch is checked before a member is
  // touched again.
  SimCallbackWatch self(this);
  Con::executeMethodV(this, 1, "OnStart");
  if (self.gone() || mEntries.empty())
    return false;
  // Counted after the callback, so entries that OnStart adds are part of this layout.
  const U32 count = mEntries.size();
  // At least one entry per row, which also keeps the divisions below away from zero.
  const U32 perRow = U32(std::max(mNewlineCount, 1));
  mIconExtent = mForcedExtent;
  mBounds.extent = mIconExtent;
  mLastRowOffset = 0;
  if (mTextHeight == 0) {
    mTextHeight = TextHeight(mEntries[0].amount);
    mLayoutHeight = std::max(mLayoutHeight, mTextHeight);
  }
  const S32 width = RowWidth(0, std::min(perRow, count));
  // Five entries at two per row need (5 - 1) / 2 = 2 further rows, so 40 is added at a spacing of
  // 20. The one left over is centred under the first row: widths 59 and 27 give an offset of 16. A
  // full last row keeps offset 0.
  if (count > perRow) {
    mLayoutHeight += S32((count - 1) / perRow) * mNewlineSpacing;
    if (const U32 rest = count % perRow; rest != 0)
      mLastRowOffset = (width - RowWidth(count - rest, count)) / 2;
  }
  mLayoutHeight = std::max(mLayoutHeight, mIconExtent.y);
  mBounds.extent.set(width, mLayoutHeight);
  return true;
}

// ---- placing and drawing --------------------------------------------------------------------

bool KVResourceInfo::onAdd()
{
  // Refused before anything is linked.
  KVGameObj *target = GetTargetObject();
  if (!target) {
    Con::errorf("KVResourceInfo::onAdd - target %d is no game object.", mTarget);
    return false;
  }
  // Names GuiControl rather than Parent, so an onAdd of KVGuiTarget is passed over; onRemove does
  // the same.
  if (!GuiControl::onAdd())
    return false;
  LinkObjectNamespace(this);
  const Point3F p = target->getPosition();
  // The height comes from the terrain below the object, not from the object's own z.
  mAnchor.set(p.x, p.y, getTerrainHeightAt(p.x, p.y));
  return true;
}

void KVResourceInfo::onRemove()
{
  UnlinkObjectNamespace(this);
  GuiControl::onRemove();
}

bool KVResourceInfo::UpdateTarget()
{
  if (!Layout())
    return false;
  // Pulls the bounds in by one pixel on each side, so an extent of 59 by 40 is placed as 57 by 38.
  mBounds.point.x += 1;
  mBounds.point.y += 1;
  mBounds.extent.x -= 2;
  mBounds.extent.y -= 2;
  if (PositionOnScreen(GetTargetObject()))
    return true;
  RestoreBounds();
  return false;
}

bool KVResourceInfo::PositionOnScreen(SceneObject *target)
{
  KVControl *view = dynamic_cast<KVControl *>(Sim::findObject("PlayGui"));
  if (!view)
    return false;
  if (target) {
    const Point3F p = target->getPosition();
    mAnchor.set(p.x, p.y, getTerrainHeightAt(p.x, p.y));
  }
  // The offsets go into a copy; added to mAnchor they would pile up with each update once the
  // target is gone.
  Point3F anchor = mAnchor + mWorldOffset;
  if (target && mBBoxHeight)
    anchor.z += target->getWorldBox().max.z - target->getWorldBox().min.z;
  Point3F window;
  view->project(anchor, &window);
  Point2I topLeft;
  const bool onView =
      PlaceOnView(Point2F(window.x, window.y), mBounds.extent, mScreenOffset, view->getSavedViewport(), &topLeft);
  // Written even when the result is off the view; the return value alone tells whether to draw.
  mBounds.point = topLeft;
  return onView;
}

void KVResourceInfo::RenderTarget(Point2I)
{
  GuiControlProfile *profile = getControlProfile();
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  dglClearBitmapModulation();
  // Clamped before the narrowing cast, so an alpha of 1.5 gives 255 instead of wrapping; 0.5 gives
  // 127.
  const U8 alpha = U8(std::clamp(S32(mInfoAlpha * 255.0f), 0, 255));
  const S32 textOffset = (mLayoutHeight - mTextHeight) / 2;
  const U32 count = mEntries.size();
  const U32 perRow = U32(std::max(mNewlineCount, 1));
  // First index of a partly filled last row: 4 for five entries at two per row. With four entries
  // it equals count, so no row is shifted.
  const U32 lastRowStart = count - count % perRow;
  const S32 left = mBounds.point.x, top = mBounds.point.y;
  S32 x = left, y = top;
  U32 row = 0;
  for (U32 i = 0; i < count; ++i) {
    const Entry &e = mEntries[i];
    if (e.icon >= GetIconCount())
      continue;
    if (i >= perRow * (row + 1)) {
      ++row;
      y = top + S32(row) * mNewlineSpacing;
      x = left;
      if (i >= lastRowStart)
        x += mLastRowOffset;
    }
    const ColorF &colour = smIconColors[e.icon];
    // The profile can be shared with other controls, so its shadow alpha is changed only around
    // the two text draws and put back afterwards.
    U8 shadowAlpha = 255;
    if (profile) {
      shadowAlpha = profile->mTextShadowColor.alpha;
      profile->mTextShadowColor.alpha = alpha;
    }
    dglSetBitmapModulation(ColorF(colour.red, colour.green, colour.blue, mInfoAlpha));
    if (profile) {
      const ColorI &shadow = profile->mTextShadowColor;
      dglSetTextAnchorColor(ColorF(shadow.red / 255.0f, shadow.green / 255.0f, shadow.blue / 255.0f, alpha / 255.0f));
    }
    if (profile)
      renderJustifiedText(profile, Point2I(x, y + textOffset), mBounds.extent, e.sign);
    x += TextWidth(e.sign) + mTextSpacing;
    if (profile)
      renderJustifiedText(profile, Point2I(x, y + textOffset), mBounds.extent, e.amount);
    x += TextWidth(e.amount) + mIconSpacing;
    if (profile)
      profile->mTextShadowColor.alpha = shadowAlpha;
    // White leaves the icon its own colours; only the fade applies to it.
    dglSetBitmapModulation(ColorF(1.0f, 1.0f, 1.0f, mInfoAlpha));
    dglDrawBitmapStretch(smIconTextures[e.icon],
                         RectI(x, y + (mLayoutHeight - mIconExtent.y) / 2, mIconExtent.x, mIconExtent.y));
    x += mResourceSpacing + mIconExtent.x;
  }
  // Modulation is global draw state and would tint whatever is drawn next.
  dglClearBitmapModulation();
}

} // namespace KVG
