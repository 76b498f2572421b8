// GuiControl: fields, the tree, geometry and re-fitting, waking and
// sleeping, rendering of children, hit testing, the bound variable, the
// command and ".gui" writing.
#include "gui/core/guiControl.h"

#include <cmath>

#include "console/core/consoleInternal.h"
#include "console/core/consoleTypes.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"
#include "i18n/lang.h"
#include "console/core/mathTypes.h"
#include "platform/platformGL.h"
#include "platform/platformWindow.h"

// Runs the shared behaviour of a GUI element: linking its script namespaces on registration,
// waking and sleeping with its parent, re-fitting children, drawing, hit testing and running
// script. Tree walks go through getParent and getRoot, while children are cast without a check
// because addObject lets only controls in. Size changes funnel into resize, which calls
// parentResized on the children, which calls resize again one level down. The mAwake flag ties the
// parts together: a profile is reference counted only between onWake and onSleep, and every
// successful wake must be matched by one sleep. Script runs under a deletion hold, so a control
// can be deleted from inside its own callback.
IMPLEMENT_CONOBJECT(GuiControl);

// The comma expression stores the hook during static initialization and then yields true; the
// constant exists only to give that assignment a place to run.
static const bool gControlScalesText =
    (Platform::windowHooks().controlScalesText = [](const GuiControl *control) { return control->mScalesText; }, true);

GuiControl *GuiControl::smPrevResponder = nullptr;
GuiControl *GuiControl::smCurResponder = nullptr;

namespace {

const EnumTable::Enums gHorizEnums[] = {
    {GuiControl::horizResizeRight, "right"},   {GuiControl::horizResizeWidth, "width"},
    {GuiControl::horizResizeLeft, "left"},     {GuiControl::horizResizeCenter, "center"},
    {GuiControl::horizResizeRelative, "relative"},
};
// The count must match the number of rows above. The sizing names of both axes share the values 0
// to 4 pairwise (right and bottom are 0, width and height 1), which refitAxis depends on.
const EnumTable gHorizSizingTable(5, gHorizEnums);

const EnumTable::Enums gVertEnums[] = {
    {GuiControl::vertResizeBottom, "bottom"}, {GuiControl::vertResizeHeight, "height"},
    {GuiControl::vertResizeTop, "top"},       {GuiControl::vertResizeCenter, "center"},
    {GuiControl::vertResizeRelative, "relative"},
};
const EnumTable gVertSizingTable(5, gVertEnums);

// Null and the empty string both count as unset.
bool isSet(StringTableEntry text) { return text && *text; }

// The lowest package layer of a namespace: the one a link hangs under.
Namespace *linkBase(Namespace *ns)
{
  // Layers of one namespace share the same name pointer, so the walk stops at the last layer whose
  // parent has a different name or none.
  while (ns->mParent && ns->mParent->mName == ns->mName)
    ns = ns->mParent;
  return ns;
}

} // namespace

GuiControl::GuiControl()
    : mTooltip(emptyStringEntry()), mClassName(emptyStringEntry()), mSuperClassName(emptyStringEntry()),
      mLangTableName(emptyStringEntry()), mConsoleVariable(emptyStringEntry()),
      mConsoleCommand(emptyStringEntry()), mAltConsoleCommand(emptyStringEntry()),
      mAcceleratorKey(emptyStringEntry())
{
}

GuiControl::~GuiControl() = default;

void GuiControl::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Parent");
  addField("class", TypeString, Offset(mClassName, GuiControl), 1, nullptr, "Script Class of object.");
  addField("superclass", TypeString, Offset(mSuperClassName, GuiControl), 1, nullptr, "Script SuperClass of object.");
  addField("Profile", TypeGuiProfile, Offset(mProfile, GuiControl));
  addField("HorizSizing", TypeEnum, Offset(mHorizSizing, GuiControl), 1, &gHorizSizingTable);
  addField("VertSizing", TypeEnum, Offset(mVertSizing, GuiControl), 1, &gVertSizingTable);
  // Position and Extent are the two halves of mBounds, in the parent's coordinates.
  addField("Position", TypePoint2I, Offset(mBounds.point, GuiControl));
  addField("Extent", TypePoint2I, Offset(mBounds.extent, GuiControl));
  addField("MinExtent", TypePoint2I, Offset(mMinExtent, GuiControl));
  addField("canSave", TypeBool, Offset(mCanSave, GuiControl));
  addField("Visible", TypeBool, Offset(mVisible, GuiControl));
  // These two names have no member behind them.
  addDeprecatedField("Modal");
  addDeprecatedField("SetFirstResponder");
  addField("Variable", TypeString, Offset(mConsoleVariable, GuiControl));
  addField("Command", TypeString, Offset(mConsoleCommand, GuiControl));
  addField("AltCommand", TypeString, Offset(mAltConsoleCommand, GuiControl));
  addField("Accelerator", TypeString, Offset(mAcceleratorKey, GuiControl));
  endGroup("Parent");
  addGroup("ToolTip");
  addField("tooltipprofile", TypeGuiProfile, Offset(mTooltipProfile, GuiControl));
  addField("tooltip", TypeString, Offset(mTooltip, GuiControl));
  addField("hovertime", TypeS32, Offset(mTipHoverTime, GuiControl));
  endGroup("ToolTip");
  addGroup("I18N");
  addField("langTableMod", TypeString, Offset(mLangTableName, GuiControl));
  endGroup("I18N");
  addGroup("Resizing Offset");
  // Holds the remainders that refitAxis carries between relative resizes, so they persist along
  // with the rounded bounds.
  addField("resizingOffset", TypeRectF, Offset(mResizingOffset, GuiControl));
  endGroup("Resizing Offset");
}

// ---- registration ------------------------------------------------------------------------

bool GuiControl::onAdd()
{
  if (!Parent::onAdd())
    return false;

  // Object name -> class -> superclass -> the class record's namespace.
  const char *className = getClassRep() ? getClassRep()->getClassName() : "GuiControl";
  // The chain grows from the most general level to the most specific: parent is the last level
  // linked so far, and each successful link moves it down.
  StringTableEntry parent = StringTable->insert(className);
  bool changed = false;
  mLinks.count = 0;
  auto link = [&](StringTableEntry child) {
    if (!isSet(child))
      return;
    // The base layer's parent is compared before and after linking, because linkNamespaces can
    // succeed without changing anything; the method cache is dropped only for a real change.
    Namespace *base = linkBase(Con::lookupNamespace(child));
    Namespace *before = base->mParent;
    if (!Con::linkNamespaces(parent, child))
      return;
    changed = changed || base->mParent != before;
    // Each successful link is recorded, even one that changed nothing, so that onRemove makes one
    // unlink call per link call. The arrays hold three entries, matching the three link calls
    // below.
    mLinks.parent[mLinks.count] = parent;
    mLinks.child[mLinks.count] = child;
    mLinks.count++;
    parent = child;
  };
  // An unset name is skipped and the next level hangs under the last good one. A GuiControl named
  // Foo with class Bar and no superclass gives GuiControl, then Bar, then Foo.
  link(mSuperClassName);
  link(mClassName);
  link(getName());
  if (changed)
    Namespace::trashCache();
  // Methods are looked up from the most specific level that was linked, so this must precede the
  // onAdd callback.
  mNameSpace = Con::lookupNamespace(parent);

  // A new control starts in the GUI group; getParent gives null while the group holding it is not
  // itself a control.
  Sim::getGuiGroup()->addObject(this);
  scriptCallback(1, "onAdd");
  return true;
}

void GuiControl::onRemove()
{
  // The callback comes before the links are undone, while the methods of the name, class and
  // superclass can still be found.
  scriptCallback(1, "onRemove");
  bool changed = false;
  // Links are undone in reverse order, the most specific first.
  while (mLinks.count) {
    mLinks.count--;
    Namespace *base = linkBase(Con::lookupNamespace(mLinks.child[mLinks.count]));
    Namespace *before = base->mParent;
    if (Con::unlinkNamespaces(mLinks.parent[mLinks.count], mLinks.child[mLinks.count]) && base->mParent != before)
      changed = true;
  }
  if (changed)
    Namespace::trashCache();

  clearFirstResponder();
  // The parent is fetched before the base class runs, so telling it afterwards does not depend on
  // this control still being in its group.
  GuiControl *parent = getParent();
  if (GuiCanvas *root = getRoot())
    root->removeAccelerators(this);
  if (mAwake)
    sleep();
  Parent::onRemove();
  if (parent)
    parent->onChildRemoved(this);
}

// ---- the tree ------------------------------------------------------------------------------

void GuiControl::addObject(SimObject *object)
{
  // Objects that are not controls are ignored, which is what makes the static casts in
  // getChildControl and messageSiblings valid. Adding a child again to the same parent does
  // nothing and does not change its draw order.
  GuiControl *child = dynamic_cast<GuiControl *>(object);
  if (!child || child->getGroup() == this)
    return;
  Parent::addObject(child);
  // The base class may not have taken the child; only a child that really joined is woken and
  // announced.
  if (child->getGroup() != this)
    return;
  // Waking comes after joining, since onWake reads the parent for its layer. onChildAdded
  // therefore sees a child that has already been through awaken.
  if (mAwake)
    child->awaken();
  onChildAdded(child);
}

void GuiControl::removeObject(SimObject *object)
{
  // The child sleeps while it is still in the tree, before the base class detaches it.
  if (GuiControl *child = dynamic_cast<GuiControl *>(object); child && child->mAwake)
    child->sleep();
  Parent::removeObject(object);
}

GuiControl *GuiControl::getParent() const { return dynamic_cast<GuiControl *>(getGroup()); }

GuiCanvas *GuiControl::getRoot() const
{
  // Climbs to the topmost control and returns it only if it is a canvas. A control without a
  // parent gets null, and that includes the canvas itself.
  const GuiControl *top = this;
  bool hasParent = false;
  while (GuiControl *parent = top->getParent()) {
    top = parent;
    hasParent = true;
  }
  if (!hasParent)
    return nullptr;
  return dynamic_cast<GuiCanvas *>(const_cast<GuiControl *>(top));
}

Point2I GuiControl::localToGlobalCoord(const Point2I &src) const
{
  // The control's own position is added as well as those of its ancestors. For a control at (10,5)
  // in a window at (100,50) on a canvas at (0,0), local (3,3) becomes (113,58).
  Point2I result = src;
  for (const GuiControl *walk = this; walk; walk = walk->getParent())
    result = result + walk->mBounds.point;
  return result;
}

Point2I GuiControl::globalToLocalCoord(const Point2I &src) const
{
  Point2I result = src;
  for (const GuiControl *walk = this; walk; walk = walk->getParent())
    result = result - walk->mBounds.point;
  return result;
}

bool GuiControl::pointInControl(const Point2I &parentCoordPoint)
{
  // The point is in the parent's coordinates, and the right and bottom edges are outside: at x 10
  // with width 64, the hits run from 10 to 73.
  const S32 x = parentCoordPoint.x - mBounds.point.x;
  const S32 y = parentCoordPoint.y - mBounds.point.y;
  return x >= 0 && x < mBounds.extent.x && y >= 0 && y < mBounds.extent.y;
}

void GuiControl::messageSiblings(S32 message)
{
  GuiControl *parent = getParent();
  if (!parent)
    return;
  for (SimObject *object : *parent) {
    GuiControl *sibling = static_cast<GuiControl *>(object);
    if (sibling != this)
      sibling->onMessage(this, message);
  }
}

// ---- geometry ------------------------------------------------------------------------------

void GuiControl::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  // The minimum extent wins over the request: with a minimum of 8 by 2, asking for 5 by 40 gives 8
  // by 40.
  const Point2I actual(newExtent.x > mMinExtent.x ? newExtent.x : mMinExtent.x,
                      newExtent.y > mMinExtent.y ? newExtent.y : mMinExtent.y);
  // When the clamped extent is unchanged, this is a pure move: children keep their bounds, since
  // those are relative, and neither childResized nor setUpdate is called.
  if (actual == mBounds.extent) {
    mBounds.point = newPosition;
    return;
  }
  // The region is marked here with the old bounds and again at the end with the new ones, so both
  // the area left and the area taken are redrawn.
  setUpdate();
  const Point2I oldExtent = mBounds.extent;
  // Children are re-fitted before mBounds changes, so code they call back into still reads the old
  // extent here; the new one reaches them only as an argument.
  for (U32 i = 0; i < size(); i++)
    getChildControl(i)->parentResized(oldExtent, actual);
  mBounds.set(newPosition.x, newPosition.y, actual.x, actual.y);
  if (GuiControl *parent = getParent())
    parent->childResized(this);
  setUpdate();
}

void GuiControl::setPosition(const Point2I &point) { resize(point, mBounds.extent); }
void GuiControl::setExtent(const Point2I &extent) { resize(mBounds.point, extent); }
void GuiControl::setBounds(const RectI &bounds) { resize(bounds.point, bounds.extent); }
void GuiControl::setLeft(S32 x) { resize(Point2I(x, mBounds.point.y), mBounds.extent); }
void GuiControl::setTop(S32 y) { resize(Point2I(mBounds.point.x, y), mBounds.extent); }
void GuiControl::setWidth(S32 width) { resize(mBounds.point, Point2I(width, mBounds.extent.y)); }
void GuiControl::setHeight(S32 height) { resize(mBounds.point, Point2I(mBounds.extent.x, height)); }

void GuiControl::refitAxis(S32 mode, S32 &pos, S32 &size, F32 &remLow, F32 &remHigh, S32 oldExtent, S32 newExtent)
{
  // Serves both axes through the horizontal names, whose values equal the vertical ones. Mode 0,
  // right or bottom, reaches the default and changes nothing. When the parent grows from 100 to
  // 150, width mode turns a size of 64 into 114, and left mode moves the position by 50.
  switch (mode) {
  case horizResizeWidth:
    size += newExtent - oldExtent;
    break;
  case horizResizeLeft:
    pos += newExtent - oldExtent;
    break;
  case horizResizeCenter:
    // The old extent plays no part. A size of 64 in 150 lands at 43, and a child larger than its
    // parent gets a negative position.
    pos = (newExtent - size) >> 1;
    break;
  case horizResizeRelative: {
    // A parent that had no size gives no ratio to scale by, and the division below would be by
    // zero.
    if (oldExtent == 0)
      break;
    // The fractions lost to truncation are kept, so that a resize and its
    // reverse give back the original bounds.
    const F32 low = (F32(pos * newExtent) + remLow + 0.0001f) / F32(oldExtent);
    // Both edges are scaled and the size is their difference. With position 5 and size 10, going
    // from 100 to 50 gives edges 2.5 and 7.5, so position 2, size 5 and remainders of about 50.
    // Going back, (2*100+50)/50 is 5 and (7*100+50)/50 is 15, which restores position 5 and size
    // 10. The small constant keeps float error from dropping an exact result below its integer.
    const F32 high = (F32((pos + size) * newExtent) + remHigh + 0.0001f) / F32(oldExtent);
    remLow = (low - std::floor(low)) * F32(oldExtent);
    remHigh = (high - std::floor(high)) * F32(oldExtent);
    pos = S32(low);
    size = S32(high) - pos;
    break;
  }
  default:
    break;
  }
}

void GuiControl::parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent)
{
  Point2I position = mBounds.point, extent = mBounds.extent;
  refitAxis(mHorizSizing, position.x, extent.x, mResizingOffset.point.x, mResizingOffset.extent.x,
            oldParentExtent.x, newParentExtent.x);
  refitAxis(mVertSizing, position.y, extent.y, mResizingOffset.point.y, mResizingOffset.extent.y,
            oldParentExtent.y, newParentExtent.y);
  // Goes through the virtual resize, so the minimum extent applies and the change carries on to
  // the grandchildren.
  resize(position, extent);
}

void GuiControl::getScrollLineSizes(U32 *rowHeight, U32 *columnWidth)
{
  *rowHeight = 30;
  *columnWidth = 30;
}

void GuiControl::setUpdate() { setUpdateRegion(Point2I(0, 0), mBounds.extent); }

void GuiControl::setUpdateRegion(Point2I pos, Point2I ext)
{
  // Takes a region in local coordinates. Without a canvas above there is nothing to redraw, and
  // the call does nothing.
  GuiCanvas *root = getRoot();
  if (!root)
    return;
  const Point2I global = localToGlobalCoord(pos);
  root->addUpdateRegion(global.x, global.y, ext.x, ext.y);
}

// ---- waking and sleeping ---------------------------------------------------------------------

void GuiControl::classProfileName(const char *className, char *buffer, U32 size)
{
  // GuiButtonCtrl becomes GuiButtonProfile; a name without "Ctrl", such as GuiControl, is kept
  // whole and becomes GuiControlProfile.
  const char *cut = dStrstr(className, "Ctrl");
  const S32 length = cut ? S32(cut - className) : S32(dStrlen(className));
  dSprintf(buffer, size, "%.*sProfile", length, className);
}

void GuiControl::awaken()
{
  if (mAwake)
    return;
  // Children wake before their parent, so by the time this control's onWake runs and looks for a
  // tabable control, awaken has been through its subtree.
  for (U32 i = 0; i < size(); i++) {
    GuiControl *child = getChildControl(i);
    if (!child->mAwake)
      child->awaken();
  }
  // A control that cannot wake stays asleep in its place: deleting it here
  // would leave the caller holding a freed child.
  if (!onWake()) {
    // A subclass that failed after the base woke: the control is not awake.
    if (mAwake) {
      // Undoes what the base onWake took, as onSleep would, but without the onSleep script
      // callback.
      if (mProfile)
        mProfile->decRefCount();
      clearFirstResponder();
      mouseUnlock();
      mAwake = false;
    }
    Con::errorf("GuiControl::awaken: failed onWake for obj: %s", getName() ? getName() : getIdText());
  }
}

void GuiControl::sleep()
{
  // Children sleep first, the same order as in awaken.
  for (U32 i = 0; i < size(); i++) {
    GuiControl *child = getChildControl(i);
    if (child->mAwake)
      child->sleep();
  }
  onSleep();
}

bool GuiControl::onWake()
{
  // Refusing a second wake keeps the profile from being counted twice.
  if (mAwake)
    return false;
  // The cached language table is dropped on each wake, so the next getLangTable looks it up again.
  mLangTable = nullptr;
  mLangTableLooked = false;

  if (!mProfile) {
    const char *className = getClassName();
    // A class name that begins with "Ctrl" would be cut to nothing and ask for an object called
    // just "Profile", so it goes straight to the default.
    if (className && dStrncmp(className, "Ctrl", 4) != 0) {
      char name[256];
      classProfileName(className, name, sizeof(name));
      mProfile = dynamic_cast<GuiControlProfile *>(Sim::findObject(name));
    }
    if (!mProfile)
      mProfile = findDefaultProfile();
  }

  // Set before the focus calls and the callback, and it lets awaken recognise a subclass that
  // fails after this base part has succeeded.
  mAwake = true;
  GuiControl *parent = getParent();
  // Controls directly on the canvas keep their own layer; deeper ones take their parent's,
  // overwriting any set earlier.
  if (parent && parent != getRoot())
    mLayer = parent->mLayer;
  if (!mFirstResponder)
    mFirstResponder = findFirstTabable();
  if (mProfile && mProfile->mTabable && mProfile->mCanKeyFocus)
    setFirstResponderSelf();
  if (mProfile)
    mProfile->incRefCount();
  scriptCallback(1, "onWake");
  return true;
}

void GuiControl::onSleep()
{
  if (!mAwake)
    return;
  if (mProfile)
    mProfile->decRefCount();
  clearFirstResponder();
  mouseUnlock();
  scriptCallback(1, "onSleep");
  // Cleared last, so the onSleep callback still sees the control as awake.
  mAwake = false;
}

void GuiControl::setControlProfile(GuiControlProfile *profile)
{
  if (!profile || profile == mProfile)
    return;
  // The count moves from the old profile to the new one only while awake, since a sleeping control
  // holds none. A null profile is ignored.
  if (mAwake && mProfile)
    mProfile->decRefCount();
  mProfile = profile;
  if (mAwake)
    mProfile->incRefCount();
}

void GuiControl::inspectPreApply()
{
  if (mAwake && !dynamic_cast<GuiCanvas *>(this)) {
    // Releases the current profile before the fields are edited, as an edit may replace it. The
    // flag is then put back only to tell inspectPostApply that the control was awake. Children are
    // not put to sleep.
    onSleep();
    mAwake = true;
  }
}

void GuiControl::inspectPostApply()
{
  if (mAwake && !dynamic_cast<GuiCanvas *>(this)) {
    // Cleared first because onWake refuses a control that is marked awake; the wake then counts
    // whichever profile the edit left.
    mAwake = false;
    onWake();
  }
}

void GuiControl::preRender()
{
  if (!mAwake)
    return;
  // A control deleted while the pass is in it goes after the pass.
  SimDeletionHold hold(this);
  for (U32 i = 0; i < size(); i++)
    getChildControl(i)->preRender();
  // The hold keeps the object valid during the loop, but a child's handler may have asked for its
  // deletion, in which case its own step is skipped.
  if (!isDeletePending())
    onPreRender();
}

// ---- rendering ---------------------------------------------------------------------------------

void GuiControl::onRender(Point2I offset, const RectI &updateRect)
{
  // The offset is this control's position on screen, not in its parent. Fill, border and children
  // are drawn in that order, so children cover both.
  const RectI bounds(offset, mBounds.extent);
  if (mProfile && mProfile->mOpaque)
    dglDrawRectFill(bounds, mProfile->mFillColor);
  if (mProfile && mProfile->mBorder)
    renderBorder(bounds, mProfile);
  renderChildControls(offset, updateRect);
}

void GuiControl::renderChildControls(Point2I offset, const RectI &updateRect)
{
  for (U32 i = 0; i < size(); i++) {
    GuiControl *child = getChildControl(i);
    if (!child->mVisible)
      continue;
    const Point2I childPosition = offset + child->getPosition();
    RectI childClip(childPosition, child->getExtent());
    // The intersection narrows childClip to the visible part, and the child receives it as its own
    // update rectangle, so clipping nests. A 64 by 64 child at (80,10) in a 100 by 100 area is
    // clipped to 20 by 64.
    if (!childClip.intersect(updateRect))
      continue;
    // Clip rectangle and culling are set again for each child, since drawing the previous one may
    // have changed them.
    dglSetClipRect(childClip);
    glDisable(GL_CULL_FACE);
    // A child deleted while it draws goes after the frame's pass over it.
    SimDeletionHold hold(child);
    child->onRender(childPosition, childClip);
  }
}

// ---- hit testing -------------------------------------------------------------------------------

GuiControl *GuiControl::findHitControl(const Point2I &pt, S32 initialLayer)
{
  // Searches from the last child back, because the last is drawn on top.
  for (S32 i = S32(size()) - 1; i >= 0; i--) {
    GuiControl *child = getChildControl(U32(i));
    // The layer limit applies to direct children only; the recursive call below passes none.
    if (initialLayer >= 0 && child->mLayer > initialLayer)
      continue;
    if (!child->mVisible)
      continue;
    if (!child->pointInControl(pt))
      continue;
    // The point moves into the child's coordinates: (50,50) over a child at (40,40) is tested
    // there as (10,10). The result is never null, so whether the child takes the hit is decided by
    // the modal flag of the profile found.
    GuiControl *hit = child->findHitControl(pt - child->getPosition());
    // A control that hits nothing of its own leaves the search to those below.
    if (hit && hit->mProfile && hit->mProfile->mModal)
      return hit;
  }
  // Returned whatever this control's own profile says; the caller applies the modal test.
  return this;
}

// ---- state -------------------------------------------------------------------------------------

void GuiControl::setActive(bool value)
{
  mActive = value;
  if (!mActive)
    clearFirstResponder();
  if (mVisible && mAwake)
    setUpdate();
}

void GuiControl::setVisible(bool value)
{
  mVisible = value;
  setUpdate();
  for (U32 i = 0; i < size(); i++)
    getChildControl(i)->clearFirstResponder();
  // The parent is told through childResized although no size changed, so a container that arranges
  // its children can react to visibility too.
  if (GuiControl *parent = getParent())
    parent->childResized(this);
}

void GuiControl::onAction()
{
  if (!mActive)
    return;
  if (isSet(mConsoleCommand)) {
    // Set just before the command runs, so its text can refer to the control that triggered it.
    // The onAction method is called only when there is no command text.
    Con::setVariable("$ThisControl", getIdText());
    scriptCommand(mConsoleCommand);
  } else {
    scriptCallback(1, "onAction");
  }
}

const char *GuiControl::scriptCommand(const char *command)
{
  if (isDeletePending() || !command || !*command)
    return "";
  // The command may delete this control; the hold delays that until evaluation has returned.
  SimDeletionHold hold(this);
  return Con::evaluate(command, false);
}

void GuiControl::onDialogPush() { scriptCallback(1, "onDialogPush"); }
void GuiControl::onDialogPop() { scriptCallback(1, "onDialogPop"); }

void GuiControl::onMouseMove(const GuiEvent &event)
{
  if (!mVisible || !mAwake)
    return;
  // Unhandled moves climb from parent to parent until an override takes them or a hidden or
  // sleeping control stops them.
  if (GuiControl *parent = getParent())
    parent->onMouseMove(event);
}

bool GuiControl::onMouseWheelUp(const GuiEvent &event)
{
  // Returning true ends the climb at a hidden or sleeping control; false comes back only when the
  // top is reached with no taker.
  if (!mVisible || !mAwake)
    return true;
  GuiControl *parent = getParent();
  return parent ? parent->onMouseWheelUp(event) : false;
}

bool GuiControl::onMouseWheelDown(const GuiEvent &event)
{
  if (!mVisible || !mAwake)
    return true;
  GuiControl *parent = getParent();
  return parent ? parent->onMouseWheelDown(event) : false;
}

// ---- the bound variable and the language table --------------------------------------------------

void GuiControl::setVariable(const char *value)
{
  if (isSet(mConsoleVariable))
    Con::setVariable(mConsoleVariable, value);
}

void GuiControl::setIntVariable(S32 value)
{
  if (isSet(mConsoleVariable))
    Con::setIntVariable(mConsoleVariable, value);
}

void GuiControl::setFloatVariable(F32 value)
{
  if (isSet(mConsoleVariable))
    Con::setFloatVariable(mConsoleVariable, value);
}

const char *GuiControl::getVariable() const
{
  // Null means that no variable is bound, which differs from a bound variable with an empty value.
  return isSet(mConsoleVariable) ? Con::getVariable(mConsoleVariable) : nullptr;
}

LangTable *GuiControl::getLangTable()
{
  if (mLangTableLooked)
    return mLangTable;
  if (isSet(mLangTableName)) {
    mLangTable = getLangTableForName(mLangTableName);
    // The flag is kept apart from the pointer so that a failed lookup is remembered too. A table
    // inherited from an ancestor is not cached here; it is asked for on each call.
    mLangTableLooked = true;
    return mLangTable;
  }
  GuiControl *parent = getParent();
  return parent ? parent->getLangTable() : nullptr;
}

const char *GuiControl::getLangTableString(const char *id)
{
  const LangTable *table = getLangTable();
  // A null id is treated as -1, and a negative number gives null just as a missing table does.
  const S32 n = id ? dAtoi(id) : -1;
  return table && n >= 0 ? table->getStringById(U32(n)) : nullptr;
}

// ---- writing -----------------------------------------------------------------------------------

void GuiControl::write(Stream &stream, U32 tabStop, U32 flags)
{
  // One control with canSave off, here or anywhere above, keeps this control and its subtree out
  // of the output.
  for (const GuiControl *walk = this; walk; walk = walk->getParent()) {
    if (!walk->mCanSave)
      return;
  }
  Parent::write(stream, tabStop, flags);
}
