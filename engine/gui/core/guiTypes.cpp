// GuiControlProfile, GuiCursor and the console type TypeGuiProfile.
#include "gui/core/guiTypes.h"

#include <cstdlib>

#include "audio/audioDataBlock.h"

#include "console/core/consoleTypes.h"
#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "console/core/mathTypes.h"
#include "dgl/gTexManager.h"

IMPLEMENT_CONOBJECT(GuiCursor);
IMPLEMENT_CONOBJECT(GuiControlProfile);

namespace {

const EnumTable::Enums gCharsetEnums[] = {
    {0, "ANSI"},      {1, "SYMBOL"},       {2, "SHIFTJIS"}, {3, "HANGEUL"}, {4, "HANGUL"},
    {5, "GB2312"},    {6, "CHINESEBIG5"},  {7, "OEM"},      {8, "JOHAB"},   {9, "HEBREW"},
    {10, "ARABIC"},   {11, "GREEK"},       {12, "TURKISH"}, {13, "VIETNAMESE"}, {14, "THAI"},
    {15, "EASTEUROPE"}, {16, "RUSSIAN"},   {17, "MAC"},     {18, "BALTIC"},
};
const EnumTable gCharsetTable(19, gCharsetEnums);

const EnumTable::Enums gJustifyEnums[] = {
    {GuiControlProfile::LeftJustify, "left"},
    {GuiControlProfile::RightJustify, "right"},
    {GuiControlProfile::CenterJustify, "center"},
};
const EnumTable gJustifyTable(3, gJustifyEnums);

// Alpha counts too: a pixel that differs from the separator only in transparency belongs to a
// piece.
bool sameColor(const ColorI &a, const ColorI &b)
{
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

} // namespace

GuiControlProfile *findDefaultProfile()
{
  return dynamic_cast<GuiControlProfile *>(Sim::findObject("GuiDefaultProfile"));
}

// ---- GuiCursor ----------------------------------------------------------------------

GuiCursor::GuiCursor() : mRenderOffset(0.0f, 0.0f), mBitmapName(emptyStringEntry()), mExtent(1, 1) {}

void GuiCursor::initPersistFields()
{
  Parent::initPersistFields();
  addField("hotSpot", TypePoint2I, Offset(mHotSpot, GuiCursor));
  addField("renderOffset", TypePoint2F, Offset(mRenderOffset, GuiCursor));
  addField("bitmapName", TypeFilename, Offset(mBitmapName, GuiCursor));
}

bool GuiCursor::onAdd()
{
  if (!Parent::onAdd())
    return false;
  Sim::getGuiDataGroup()->addObject(this);
  return true;
}

namespace {
U32 gGuiSoundRequests = 0;
}

void playGuiSound(const AudioProfile *sound)
{
  if (!sound)
    return;
  ++gGuiSoundRequests;
  alxPlaySource(alxCreateSourceFromProfile(sound));
}

U32 getGuiSoundRequests() { return gGuiSoundRequests; }

// mWatched remembers the profile the owner last registered for, because the field itself has
// already changed when this runs. An unchanged field returns early, so no second registration is
// added.
void GuiSoundField::update(SimObject *owner, AudioProfile *current)
{
  if (current == mWatched)
    return;
  if (mWatched)
    owner->clearNotify(mWatched);
  mWatched = current;
  if (mWatched)
    owner->deleteNotify(mWatched);
}

// The field is cleared only if it still names the profile that went. If it was set to another one
// since the last update, only the watch ends and the new value stays; the result is true either
// way.
bool GuiSoundField::forget(SimObject *gone, AudioProfile *&field)
{
  if (!gone || gone != mWatched)
    return false;
  mWatched = nullptr;
  if (field == gone)
    field = nullptr;
  return true;
}

// Both watches are refreshed whatever slot changed, since update returns at once for a field that
// kept its value. Before registration nothing is watched here.
void GuiControlProfile::onStaticModified(const char *slotName)
{
  Parent::onStaticModified(slotName);
  if (isProperlyAdded()) {
    mDownWatch.update(this, mSoundButtonDown);
    mOverWatch.update(this, mSoundButtonOver);
  }
}

void GuiControlProfile::onDeleteNotify(SimObject *object)
{
  // A profile named by both fields is watched twice: each watch fires once.
  if (!mDownWatch.forget(object, mSoundButtonDown))
    mOverWatch.forget(object, mSoundButtonOver);
  Parent::onDeleteNotify(object);
}

// The render offset is a fraction of the extent, truncated to whole pixels. With an extent of 32
// by 32 and an offset of (0.5, 0.5), position (100, 100) gives (84, 84).
Point2I GuiCursor::renderPosition(const Point2I &position) const
{
  return Point2I(position.x - S32(F32(mExtent.x) * mRenderOffset.x),
                 position.y - S32(F32(mExtent.y) * mRenderOffset.y));
}

// The texture is loaded on the first draw and kept. A failed load leaves the handle empty, so the
// next call tries again. Until a load succeeds the extent is 1 by 1 or what setExtent gave.
void GuiCursor::render(const Point2I &position)
{
  if (!mTextureObject) {
    if (!mBitmapName || !*mBitmapName || !TextureManager::isCreated())
      return;
    mTextureObject = TextureHandle(mBitmapName);
    if (!mTextureObject)
      return;
    mExtent.set(S32(mTextureObject.getWidth()), S32(mTextureObject.getHeight()));
  }
  dglClearBitmapModulation();
  dglDrawBitmap(mTextureObject, renderPosition(position));
}

// ---- GuiControlProfile ----------------------------------------------------------------

GuiControlProfile::GuiControlProfile() : mFontType(emptyStringEntry()), mBitmapName(emptyStringEntry())
{
  for (ColorI &color : mFontColors)
    color.set(0, 0, 0, 255);
  // The default profile is copied once, so later changes to it do not reach this one.
  // mMouseOverSelected and the text wrap, shadow and resize settings are not copied and keep the
  // values from the class.
  GuiControlProfile *def = findDefaultProfile();
  if (!def)
    return;
  mTabable = def->mTabable;
  mCanKeyFocus = def->mCanKeyFocus;
  mModal = def->mModal;
  mOpaque = def->mOpaque;
  mFillColor = def->mFillColor;
  mFillColorHL = def->mFillColorHL;
  mFillColorNA = def->mFillColorNA;
  mBorder = def->mBorder;
  mBorderThickness = def->mBorderThickness;
  mBorderColor = def->mBorderColor;
  mBorderColorHL = def->mBorderColorHL;
  mBorderColorNA = def->mBorderColorNA;
  mBevelColorHL = def->mBevelColorHL;
  mBevelColorLL = def->mBevelColorLL;
  mFontType = def->mFontType;
  mFontSize = def->mFontSize;
  mFontCharset = def->mFontCharset;
  for (U32 i = 0; i < FontColorCount; i++)
    mFontColors[i] = def->mFontColors[i];
  mAlignment = def->mAlignment;
  mTextOffset = def->mTextOffset;
  mAutoSizeWidth = def->mAutoSizeWidth;
  mAutoSizeHeight = def->mAutoSizeHeight;
  mReturnTab = def->mReturnTab;
  mNumbersOnly = def->mNumbersOnly;
  mCursorColor = def->mCursorColor;
  mBitmapName = def->mBitmapName;
  mSoundButtonDown = def->mSoundButtonDown;
  mSoundButtonOver = def->mSoundButtonOver;
  mProfileForChildren = def->mProfileForChildren;
}

GuiControlProfile::~GuiControlProfile()
{
  mFont.unlock();
  mTextureHandle = TextureHandle();
}

void GuiControlProfile::initPersistFields()
{
  Parent::initPersistFields();
  addField("tab", TypeBool, Offset(mTabable, GuiControlProfile));
  addField("canKeyFocus", TypeBool, Offset(mCanKeyFocus, GuiControlProfile));
  addField("mouseOverSelected", TypeBool, Offset(mMouseOverSelected, GuiControlProfile));
  addField("modal", TypeBool, Offset(mModal, GuiControlProfile));
  addField("opaque", TypeBool, Offset(mOpaque, GuiControlProfile));
  addField("textWrap", TypeBool, Offset(mTextWrap, GuiControlProfile));
  addField("textShadow", TypeBool, Offset(mTextShadow, GuiControlProfile));
  addField("textResize", TypeBool, Offset(mTextResize, GuiControlProfile));
  addField("textShadowOffset", TypePoint2I, Offset(mTextShadowOffset, GuiControlProfile));
  addField("textshadowColor", TypeColorI, Offset(mTextShadowColor, GuiControlProfile));
  addField("fillColor", TypeColorI, Offset(mFillColor, GuiControlProfile));
  addField("fillColorHL", TypeColorI, Offset(mFillColorHL, GuiControlProfile));
  addField("fillColorNA", TypeColorI, Offset(mFillColorNA, GuiControlProfile));
  addField("border", TypeS32, Offset(mBorder, GuiControlProfile));
  addField("borderThickness", TypeS32, Offset(mBorderThickness, GuiControlProfile));
  addField("borderColor", TypeColorI, Offset(mBorderColor, GuiControlProfile));
  addField("borderColorHL", TypeColorI, Offset(mBorderColorHL, GuiControlProfile));
  addField("borderColorNA", TypeColorI, Offset(mBorderColorNA, GuiControlProfile));
  addField("bevelColorHL", TypeColorI, Offset(mBevelColorHL, GuiControlProfile));
  addField("bevelColorLL", TypeColorI, Offset(mBevelColorLL, GuiControlProfile));
  addField("fontType", TypeString, Offset(mFontType, GuiControlProfile));
  // The setter only checks the text: the size it parses goes to a local, and its result tells the
  // console whether to store the value. Writing the field loads no font; setFontSize or the first
  // reference does.
  addProtectedField("fontSize", TypeS32, Offset(mFontSize, GuiControlProfile), setFontSizeField, nullptr);
  addField("fontCharset", TypeEnum, Offset(mFontCharset, GuiControlProfile), 1, &gCharsetTable);
  addField("fontColors", TypeColorI, Offset(mFontColors, GuiControlProfile), FontColorCount);
  // These six names share storage with the first elements of fontColors, so fontColorHL and
  // fontColors[1] are the same colour. Elements 6 to 9 have no name of their own.
  addField("fontColor", TypeColorI, Offset(mFontColors[0], GuiControlProfile));
  addField("fontColorHL", TypeColorI, Offset(mFontColors[1], GuiControlProfile));
  addField("fontColorNA", TypeColorI, Offset(mFontColors[2], GuiControlProfile));
  addField("fontColorSEL", TypeColorI, Offset(mFontColors[3], GuiControlProfile));
  addField("fontColorLink", TypeColorI, Offset(mFontColors[4], GuiControlProfile));
  addField("fontColorLinkHL", TypeColorI, Offset(mFontColors[5], GuiControlProfile));
  addField("justify", TypeEnum, Offset(mAlignment, GuiControlProfile), 1, &gJustifyTable);
  addField("textOffset", TypePoint2I, Offset(mTextOffset, GuiControlProfile));
  addField("autoSizeWidth", TypeBool, Offset(mAutoSizeWidth, GuiControlProfile));
  addField("autoSizeHeight", TypeBool, Offset(mAutoSizeHeight, GuiControlProfile));
  addField("returnTab", TypeBool, Offset(mReturnTab, GuiControlProfile));
  addField("numbersOnly", TypeBool, Offset(mNumbersOnly, GuiControlProfile));
  addField("cursorColor", TypeColorI, Offset(mCursorColor, GuiControlProfile));
  addField("bitmap", TypeFilename, Offset(mBitmapName, GuiControlProfile));
  addField("soundButtonDown", TypeAudioProfilePtr, Offset(mSoundButtonDown, GuiControlProfile));
  addField("soundButtonOver", TypeAudioProfilePtr, Offset(mSoundButtonOver, GuiControlProfile));
  addField("profileForChildren", TypeSimObjectPtr, Offset(mProfileForChildren, GuiControlProfile));
}

bool GuiControlProfile::onAdd()
{
  if (!Parent::onAdd())
    return false;
  Sim::getGuiDataGroup()->addObject(this);
  // Starts the watches for sounds copied by the constructor or set before registration, which
  // onStaticModified passed over.
  mDownWatch.update(this, mSoundButtonDown);
  mOverWatch.update(this, mSoundButtonOver);
  return true;
}

// The old font is released first, so a failed load leaves the profile without a font, not with the
// previous one. Code that draws with mFont has to allow for that.
void GuiControlProfile::loadFont()
{
  const char *cacheDirectory = Con::getVariable("$GUI::fontCacheDirectory");
  mFont.unlock();
  if (ResourceManager && mFontType && *mFontType && mFontSize > 0)
    mFont = GFont::create(mFontType, U32(mFontSize), cacheDirectory, 0);
  if (!mFont.isValid())
    Con::errorf("Failed to load/create profile font (%s/%d)", mFontType ? mFontType : "", mFontSize);
}

void GuiControlProfile::loadBitmap()
{
  mTextureHandle = TextureHandle();
  // TexKeepBitmap keeps the pixels in memory, where constructBitmapArray reads them through
  // getBitmap.
  if (mBitmapName && *mBitmapName && TextureManager::isCreated())
    mTextureHandle = TextureHandle(mBitmapName, TexKeepBitmap);
  if (!mTextureHandle)
    Con::errorf("Failed to load profile bitmap (%s)", mBitmapName ? mBitmapName : "");
  // With these two border values the pieces are cut at load time; otherwise they wait for a call
  // of constructBitmapArray.
  if (mBorder == -1 || mBorder == -2)
    constructBitmapArray();
}

// The test sees the count before the increment, so only the step from 0 to 1 loads. A failed load
// still counts as a reference, and further references do not retry it.
void GuiControlProfile::incRefCount()
{
  if (mRefCount++ != 0)
    return;
  loadFont();
  loadBitmap();
}

void GuiControlProfile::decRefCount()
{
  // The count is unsigned: a release too many would wrap it to a huge number, and the font and
  // bitmap would not be let go.
  if (mRefCount == 0)
    return;
  if (--mRefCount != 0)
    return;
  mFont.unlock();
  mTextureHandle = TextureHandle();
}

// Refuses null, where end and text are both null, and text that does not start with a number.
// Digits followed by other text pass: "12pt" gives 12. A number too large for strtoll comes back
// as the type's limit and fails the range test. On refusal size is left as it was.
bool GuiControlProfile::takeFontSize(const char *text, S32 &size) const
{
  char *end = nullptr;
  const long long value = text ? std::strtoll(text, &end, 10) : 0;
  if (end == text || value < 1 || value > MaxFontSize) {
    Con::errorf("GuiControlProfile %s: font size %s is refused (1 to %d).", getName() ? getName() : getIdString(),
                text ? text : "", S32(MaxFontSize));
    return false;
  }
  size = S32(value);
  return true;
}

bool GuiControlProfile::setFontSizeField(void *object, const char *data)
{
  S32 size = 0;
  return static_cast<GuiControlProfile *>(object)->takeFontSize(data, size);
}

// Takes the size unchecked, so a caller has to pass it through takeFontSize first, as
// dynamicTextSize does.
void GuiControlProfile::setFontSize(S32 size)
{
  mFontSize = size;
  loadFont();
  loadBitmap();
}

// Rows of pieces are found along column 0, so a row's first piece has to start at the left edge.
// Rectangles are appended; rects is not cleared. Take a 6 by 4 bitmap whose row 0 and columns 2
// and 5 are separators: row 0 is skipped, then the scan along row 1 yields (0, 1, 2, 3) and (3, 1,
// 2, 3) as x, y, width and height.
bool GuiControlProfile::cutBitmapArray(const GBitmap *bitmap, Vector<RectI> &rects)
{
  ColorI separator;
  if (!bitmap || !bitmap->getColor(0, 0, separator))
    return false;
  const S32 width = S32(bitmap->getWidth()), height = S32(bitmap->getHeight());
  auto isSeparator = [&](S32 x, S32 y) {
    ColorI color;
    return bitmap->getColor(U32(x), U32(y), color) && sameColor(color, separator);
  };

  S32 curY = 0;
  while (curY < height) {
    if (isSeparator(0, curY)) {
      curY++;
      continue;
    }
    S32 curX = 0;
    while (curX < width) {
      if (isSeparator(curX, curY)) {
        curX++;
        continue;
      }
      const S32 startX = curX;
      while (curX < width && !isSeparator(curX, curY))
        curX++;
      // The height is measured down the piece's left column only, so pieces in one row may differ
      // in height.
      S32 stepY = curY;
      while (stepY < height && !isSeparator(startX, stepY))
        stepY++;
      rects.push_back(RectI(startX, curY, curX - startX, stepY - curY));
    }
    // This walks column 0, so the first piece decides how far down the next row is looked for.
    while (curY < height && !isSeparator(0, curY))
      curY++;
  }
  return true;
}

S32 GuiControlProfile::constructBitmapArray()
{
  // Pieces already cut are returned without looking at the bitmap. An empty result is not
  // remembered, so the next call tries again.
  if (mBitmapArrayRects.size())
    return S32(mBitmapArrayRects.size());
  GBitmap *bitmap = mTextureHandle.getBitmap();
  if (!bitmap)
    return 0;
  if (!cutBitmapArray(bitmap, mBitmapArrayRects)) {
    Con::errorf("Failed to create bitmap array from %s for profile %s - couldn't ascertain seperator color!",
                mBitmapName, getName() ? getName() : "");
    return 0;
  }
  return S32(mBitmapArrayRects.size());
}

ConsoleMethod(GuiControlProfile, dynamicTextSize, void, 3, 3, "")
{
  S32 size = 0;
  if (object->takeFontSize(argv[2], size))
    object->setFontSize(size);
}

// ---- TypeGuiProfile ----------------------------------------------------------------------

ConsoleType(GuiProfile, TypeGuiProfile, sizeof(SimObjectPtr<GuiControlProfile>))

ConsoleSetType(TypeGuiProfile)
{
  // An argument count other than one, an unknown name or an object of another class falls back to
  // the default. If that is missing too, the field becomes null and the old profile is still
  // released.
  GuiControlProfile *profile = nullptr;
  if (argc == 1)
    profile = dynamic_cast<GuiControlProfile *>(Sim::findObject(argv[0]));
  if (!profile)
    profile = findDefaultProfile();
  SimObjectPtr<GuiControlProfile> &slot = *static_cast<SimObjectPtr<GuiControlProfile> *>(dptr);
  // Setting the same profile again must stop here: releasing it could take its count to 0 and
  // unload the font and bitmap only to load them again.
  if (profile == slot.getObject())
    return;
  if (slot)
    slot->decRefCount();
  slot = profile;
  if (profile)
    profile->incRefCount();
}

// An unnamed profile is given by its id, a null field as an empty string.
ConsoleGetType(TypeGuiProfile)
{
  GuiControlProfile *profile = *static_cast<SimObjectPtr<GuiControlProfile> *>(dptr);
  char *buffer = Con::getReturnBuffer(256);
  buffer[0] = 0;
  if (profile)
    dSprintf(buffer, 256, "%s", profile->getName() && *profile->getName() ? profile->getName() : profile->getIdText());
  return buffer;
}
