/*
 * Shows the fields of one object as editable rows in collapsible groups. The inspector makes a
 * "General" group, one group per field group the class declares, and a last group for dynamic
 * fields; each group, once registered, fills a stack with rows. A row builds its edit control in
 * onAdd and gives it a script command that calls back into the row by id, which writes the value
 * to the target. Rows therefore need their target, parent and field before they are registered.
 * Targets are held through handles and fetched again on each use, since the object can go away
 * while it is being inspected.
 */
#include "gui/editor/guiInspector.h"

#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/dynamicTypes.h"
#include "console/core/escapeSequences.h"
#include "console/sim/simBase.h"
#include "console/sim/simDatablock.h"
#include "console/sim/simSet.h"
#include "core/stringTable.h"
#include "dgl/dgl.h"
#include "dgl/gFont.h"
#include "gui/containers/guiScrollCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiDefaultControlRender.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstdarg>
#include <cstring>

IMPLEMENT_CONOBJECT(GuiInspector);
IMPLEMENT_CONOBJECT(GuiInspectorGroup);
IMPLEMENT_CONOBJECT(GuiInspectorDynamicGroup);
IMPLEMENT_CONOBJECT(GuiInspectorField);
IMPLEMENT_CONOBJECT(GuiInspectorDynamicField);
IMPLEMENT_CONOBJECT(GuiInspectorDatablockField);

namespace {

// 35 per cent, computed once in single precision as the rows' layout uses it.
const F32 gCaptionShare = F32(35) * 0.01f;

// Sets a field by name as script would, interning the name first because setDataField takes a
// string table entry.
void setField(SimObject *object, const char *name, const char *value)
{
  object->setDataField(StringTable->insert(name), nullptr, value);
}

// Results longer than 1023 characters are cut, so long or user-typed values do not belong in it.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
  char buffer[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof(buffer), fmt, args);
  va_end(args);
  return buffer;
}

} // namespace

// Makes text fit between double quotes in script: a quote or backslash gets a backslash before it,
// and a control character becomes a hex code, so a newline turns into \x0a. Null gives an empty
// string. Working on unsigned char keeps bytes of 128 and up from testing as below 32.
std::string inspectorQuoted(const char *value)
{
  std::string out;
  for (const char *s = value ? value : ""; *s; s++) {
    const unsigned char c = static_cast<unsigned char>(*s);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 32) {
      char code[8];
      std::snprintf(code, sizeof(code), "\\x%02x", c);
      out += code;
    } else {
      out += char(c);
    }
  }
  return out;
}

// Accepts a letter or underscore followed by letters, digits or underscores: "_hp2" passes, while
// "2hp", "a b", an empty string and null fail. The casts are needed because the ctype functions
// are undefined for negative values.
bool inspectorIsIdentifier(const char *name)
{
  if (!name || !(std::isalpha(static_cast<unsigned char>(*name)) || *name == '_'))
    return false;
  for (const char *s = name; *s; s++)
    if (!(std::isalnum(static_cast<unsigned char>(*s)) || *s == '_'))
      return false;
  return true;
}

// ---------------------------------------------------------------- inspector

GuiInspector::GuiInspector() { setField(this, "padding", "1"); }

// Inside a scroll control the width follows the parent, less the scroll bar and 4 pixels, while
// position and height stay: a parent 300 wide with a 16 pixel bar gives 280. Under another kind of
// parent the normal sizing rules apply.
void GuiInspector::parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent)
{
  if (GuiScrollCtrl *scroll = dynamic_cast<GuiScrollCtrl *>(getParent())) {
    Point2I extent = getExtent();
    extent.x = newParentExtent.x - scroll->getScrollBarThickness() - 4;
    resize(getPosition(), extent);
    return;
  }
  Parent::parentResized(oldParentExtent, newParentExtent);
}

void GuiInspector::clearGroups()
{
  for (GuiInspectorGroup *group : mGroups)
    if (group && group->isProperlyAdded())
      group->deleteObject();
  // The list is emptied along with the groups, because findExistingGroup and inspectObject use its
  // entries without a null check.
  mGroups.clear();
}

bool GuiInspector::findExistingGroup(const char *name)
{
  for (GuiInspectorGroup *group : mGroups)
    if (group->mCaption && !dStricmp(group->mCaption, name))
      return true;
  return false;
}

void GuiInspector::uninspect()
{
  clearGroups();
  mTarget = nullptr;
}

// Inspecting the current target again refreshes the existing groups; another target tears them
// down and builds new ones; null just clears. Without a canvas it returns before changing
// anything.
void GuiInspector::inspectObject(SimObject *object)
{
  GuiCanvas *root = getRoot();
  if (!root)
    return;
  // A rebuild can delete the control that has keyboard focus, so the focus is kept in a handle,
  // not a raw pointer, and handed back on each way out.
  SimObjectPtr<GuiControl> responder = root->getFirstResponder();
  // The same object keeps its groups, so their expanded state survives. The dynamic group still
  // replaces its rows here, which deleteField counts on.
  if (object && object == mTarget.getObject()) {
    object->inspectPreApply();
    object->inspectPostApply();
    for (GuiInspectorGroup *group : mGroups)
      group->inspectGroup();
    root->setFirstResponder(responder);
    return;
  }
  clearGroups();
  mTarget = object;
  if (!object) {
    root->setFirstResponder(responder);
    return;
  }
  // Registering runs the group's onAdd, which already creates its rows. A group that fails is
  // deleted and neither listed nor added, and the caller gets null.
  auto addGroup = [this](GuiInspectorGroup *group) {
    if (!group->registerObject()) {
      delete group;
      return (GuiInspectorGroup *)nullptr;
    }
    mGroups.push_back(group);
    addObject(group);
    return group;
  };
  GuiInspectorGroup *general = addGroup(new GuiInspectorGroup(object, "General", this));
  // A class and its parents can open the same group more than once, so a name already present is
  // skipped. "General" is in the list by then, so a declared group of that name gets no second
  // panel.
  if (AbstractClassRep *rep = object->getClassRep())
    for (const AbstractClassRep::Field &field : rep->mFieldList)
      if (field.type == AbstractClassRep::StartGroupFieldType && field.pGroupname &&
          !findExistingGroup(field.pGroupname))
        addGroup(new GuiInspectorGroup(object, field.pGroupname, this));
  addGroup(new GuiInspectorDynamicGroup(object, "Dynamic Fields", this));
  // An object whose fields all sit in named groups leaves General without rows. It must leave
  // mGroups before it is deleted, or later walks over the list would reach a dead group; the
  // remaining panes are then laid out again.
  if (general && general->mStack && general->mStack->empty()) {
    mGroups.erase(std::find(mGroups.begin(), mGroups.end(), general));
    general->deleteObject();
    updatePanes();
  }
  root->setFirstResponder(responder);
}

ConsoleMethod(GuiInspector, inspect, void, 3, 3, "(object)")
{
  SimObject *target = Sim::findObject(argv[2]);
  if (!target) {
    // Only an argument that reads as a positive number is reported, so passing "" or 0 to clear
    // the inspector stays quiet. The panel is cleared in either case.
    if (dAtoi(argv[2]) > 0)
      Con::warnf("%s::inspect(): invalid object: %s", argv[0], argv[2]);
    object->uninspect();
    return;
  }
  object->inspectObject(target);
}

ConsoleMethod(GuiInspector, uninspect, void, 2, 2, "") { object->uninspect(); }

ConsoleMethod(GuiInspector, getInspectObject, const char *, 2, 2, "")
{
  SimObject *target = object->mTarget.getObject();
  if (!target)
    return "";
  // The id goes into a console return buffer because a local array would be gone when script reads
  // it. Sixteen bytes hold the ten digits of the largest 32-bit id.
  char *buffer = Con::getReturnBuffer(16);
  std::snprintf(buffer, 16, "%u", target->getId());
  return buffer;
}

ConsoleMethod(GuiInspector, setName, void, 3, 3, "(name)")
{
  if (SimObject *target = object->mTarget.getObject())
    target->assignName(StringTable->insert(argv[2]));
}

// -------------------------------------------------------------------- group

GuiInspectorGroup::GuiInspectorGroup()
{
  mCaption = StringTable->insert("");
  setExtent(Point2I(200, 20));
  // Collapsing and expanding run on the ticks.
  setProcessTicks(true);
}

GuiInspectorGroup::GuiInspectorGroup(SimObject *target, const char *caption, GuiInspector *inspector)
    : GuiInspectorGroup()
{
  mTarget = target;
  mCaption = StringTable->insert(caption);
  mParentInspector = inspector;
}

void GuiInspectorGroup::initPersistFields()
{
  Parent::initPersistFields();
  addField("Caption", TypeString, Offset(mCaption, GuiInspectorGroup));
}

// The stack must be registered and added before inspectGroup, which returns at once without one.
// On failure mStack goes back to null, so the checks elsewhere see that there is no stack.
bool GuiInspectorGroup::onAdd()
{
  if (!Parent::onAdd())
    return false;
  mStack = new GuiStackControl;
  setField(mStack, "padding", "1.0");
  if (!mStack->registerObject()) {
    delete mStack;
    mStack = nullptr;
    return false;
  }
  addObject(mStack);
  // The stack sits 19 pixels in and 19 down and gets the rest of the extent, with the height held
  // at zero or more: the default 200 by 20 gives 181 by 1.
  mStack->resize(Point2I(19, 19), Point2I(getExtent().x - 19, std::max(getExtent().y - 19, 0)));
  inspectGroup();
  return true;
}

void GuiInspectorGroup::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  Parent::resize(newPosition, newExtent);
  // A collapsed or moving group leaves its stack alone. getExpandedHeight reads the stack's
  // height, so squeezing it along with the group would lose the height to open to.
  if (mStack && mExpanded && !mAnimating)
    mStack->resize(mStack->getPosition(), Point2I(newExtent.x - 19, std::max(newExtent.y - 19, 0)));
}

S32 GuiInspectorGroup::getExpandedHeight()
{
  if (mStack && !mStack->empty())
    return mStack->getExtent().y + mHeaderHeight + 1;
  return mHeaderHeight;
}

void GuiInspectorGroup::clearFields()
{
  for (GuiInspectorField *field : mFields)
    if (field->isProperlyAdded())
      field->deleteObject();
  // findField calls into each entry unchecked, so deleted rows must not stay in the list.
  mFields.clear();
}

// Picks the row class from the console type: a pop-up row for data-block types, otherwise the
// class the type names. Null tells inspectGroup to fall back to a plain text row. A named class
// that turns out not to be an inspector field is deleted again.
GuiInspectorField *GuiInspectorGroup::constructField(S32 fieldType)
{
  ConsoleBaseType *type = ConsoleBaseType::getTypeById(fieldType);
  if (!type)
    return nullptr;
  if (type->isDatablockType())
    return new GuiInspectorDatablockField(type->getTypeClassName());
  if (!type->getInspectorFieldType())
    return nullptr;
  ConsoleObject *made = AbstractClassRep::createByName(type->getInspectorFieldType());
  if (GuiInspectorField *field = dynamic_cast<GuiInspectorField *>(made))
    return field;
  delete made;
  return nullptr;
}

GuiInspectorField *GuiInspectorGroup::findField(const char *name)
{
  for (GuiInspectorField *field : mFields)
    if (!dStricmp(field->getFieldName(), name))
      return field;
  return nullptr;
}

// Walks the target's flat field list, where start and end markers enclose the grouped fields. A
// field that already has a row gets its value refreshed; the others get a new row. Returns false
// without a target or stack.
bool GuiInspectorGroup::inspectGroup()
{
  SimObject *target = mTarget.getObject();
  if (!target || !mStack)
    return false;
  const bool isGeneral = !dStricmp(mCaption, "General");
  bool inGroup = false, madeNew = false;
  AbstractClassRep *rep = target->getClassRep();
  auto addRow = [&](AbstractClassRep::Field *field, const char *index) {
    GuiInspectorField *row = constructField(field->type);
    if (!row)
      row = new GuiInspectorField(this, target, field);
    // Rows from constructField know nothing yet. Registering runs onAdd, which refuses a row
    // without a target, may look up the inspector through the parent, and reads the first value
    // through the field, so all three are set first.
    row->setTarget(target);
    row->setParentGroup(this);
    row->setInspectorField(field, index);
    if (!row->registerObject()) {
      delete row;
      return;
    }
    madeNew = true;
    mFields.push_back(row);
    mStack->addObject(row);
  };
  for (S32 i = 0; rep && i < S32(rep->mFieldList.size()); i++) {
    AbstractClassRep::Field *field = &rep->mFieldList[i];
    if (field->type == AbstractClassRep::StartGroupFieldType) {
      // For General every marker counts, so its flag means "inside some group"; for a named group
      // only markers with its own name count.
      if (isGeneral || (field->pGroupname && !dStricmp(field->pGroupname, mCaption)))
        inGroup = true;
      continue;
    }
    if (field->type == AbstractClassRep::EndGroupFieldType) {
      if (isGeneral || (field->pGroupname && !dStricmp(field->pGroupname, mCaption)))
        inGroup = false;
      continue;
    }
    if (field->type == AbstractClassRep::DeprecatedFieldType)
      continue;
    // General takes fields outside the markers, a named group those inside its own.
    if (!((!isGeneral && inGroup) || (isGeneral && !inGroup)))
      continue;
    if (field->elementCount < 2) {
      if (GuiInspectorField *row = findField(field->pFieldname))
        row->updateValue(row->getData());
      else
        addRow(field, nullptr);
      continue;
    }
    // An array field gets one row per element: "skin" with 3 elements gives skin0, skin1 and
    // skin2, each reading and writing through its own index. The joined name is what findField
    // compares.
    for (S32 e = 0; e < field->elementCount; e++) {
      char index[16];
      std::snprintf(index, sizeof(index), "%d", e);
      const std::string name = format("%s%d", field->pFieldname, e);
      if (GuiInspectorField *row = findField(name.c_str()))
        row->updateValue(row->getData());
      else
        addRow(field, StringTable->insert(index));
    }
  }
  // When only values were refreshed the rows take the same room, so the height is left as it is.
  if (!madeNew && !mFields.empty())
    return true;
  if (mExpanded && getExtent().y != getExpandedHeight())
    setHeight(getExpandedHeight());
  if (mFields.empty() && getExtent().y != mHeaderHeight)
    setHeight(mHeaderHeight);
  setUpdate();
  return true;
}

// Starts a move towards the given height in steps of half the distance; processTick does the
// moving. A call during a running move, or at the height already reached, does nothing. From 20 to
// 120 the step is 50: the ticks give 70, then 120, and a third one ends the move.
void GuiInspectorGroup::animateTo(S32 height)
{
  if (mAnimating || getExtent().y == height)
    return;
  mTargetHeight = height;
  mCollapsing = getExtent().y > height;
  mAnimationStep = std::abs(getExtent().y - height) / 2;
  mAnimating = true;
}

void GuiInspectorGroup::processTick()
{
  if (!mAnimating)
    return;
  // A distance of 1 halves to a step of 0, which would never arrive, so at least one pixel is
  // moved.
  const S32 step = mAnimationStep > 0 ? mAnimationStep : 1;
  Point2I extent = getExtent();
  if (mCollapsing) {
    // A step that would pass the target is cut to land on it, so an odd distance still ends
    // exactly there.
    if (extent.y < mTargetHeight || extent.y - step < mTargetHeight)
      extent.y = mTargetHeight;
    if (extent.y == mTargetHeight)
      mAnimating = false;
    else
      extent.y -= step;
    // mExpanded changes only when the move ends, so a collapsing group counts as expanded until
    // its last tick.
    if (!mAnimating)
      mExpanded = false;
  } else {
    if (extent.y > mTargetHeight || extent.y + step > mTargetHeight)
      extent.y = mTargetHeight;
    if (extent.y == mTargetHeight)
      mAnimating = false;
    else
      extent.y += step;
    if (!mAnimating)
      mExpanded = true;
  }
  setBoundsDirect(RectI(getPosition(), extent));
  // The parent hears of each step so that it can lay out its other children around the changed
  // height.
  if (GuiControl *parent = getParent())
    parent->childResized(this);
  setUpdate();
}

void GuiInspectorGroup::onMouseDown(const GuiEvent &event)
{
  // Only the header strip to the right of the indent toggles the group, and clicks during a move
  // are ignored.
  const Point2I local = globalToLocalCoord(event.mousePoint);
  if (local.x >= mIndentWidth && local.x < mIndentWidth + getExtent().x - 4 && local.y >= 0 &&
      local.y < mHeaderHeight && !mAnimating)
    animateTo(mExpanded ? mHeaderHeight : getExpandedHeight());
}

void GuiInspectorGroup::onRender(Point2I offset, const RectI &updateRect)
{
  GuiControlProfile *profile = mProfile;
  if (!profile) {
    renderChildControls(offset, updateRect);
    return;
  }
  renderProfileBorderFill(RectI(offset, getExtent()), profile);
  // The body is filled while open, opening or closing; the closing case is covered by mExpanded
  // staying true until the end.
  if (mExpanded || (mAnimating && !mCollapsing))
    dglDrawRectFill(RectI(offset.x + mIndentWidth, offset.y + mHeaderHeight, getExtent().x - mIndentWidth - 1,
                          getExtent().y - mHeaderHeight - 1),
                    ColorI(255, 255, 255, 255));
  if (profile->mFont) {
    const S32 fontHeight = S32(profile->mFont->getHeight());
    dglSetBitmapModulation(profile->fontColor().toColorF());
    dglDrawText(profile->mFont, Point2I(offset.x + mIndentWidth, offset.y + (mHeaderHeight - fontHeight) / 2),
                mCaption, profile->mFontColors);
    // Centres the state box in the indent, inset by half the space the font leaves free. For
    // example, header and indent of 18 with a font height of 12 give m = 6 and a 10 by 10 box at
    // 4, 4. Border and fill colours swap to tell open from closed.
    const S32 m = mHeaderHeight - fontHeight;
    const RectI box(offset.x + m / 2 + 1, offset.y + m / 2 + 1, mIndentWidth - 2 * (m / 2) - 2,
                    mHeaderHeight - 2 * (m / 2) - 2);
    if (mExpanded)
      renderFilledBorder(box, profile->mBorderColorNA, profile->mFillColorNA);
    else
      renderFilledBorder(box, profile->mFillColorNA, profile->mBorderColorNA);
  }
  renderChildControls(offset, updateRect);
}

// ------------------------------------------------------------ dynamic group

S32 GuiInspectorDynamicGroup::getExpandedHeight()
{
  if (mStack && mStack->empty())
    return mHeaderHeight + 60;
  return Parent::getExpandedHeight();
}

// Finds the entry by name, ignoring case. The entry belongs to the target's dictionary, so the
// pointer is for immediate use and not for keeping.
SimFieldDictionary::Entry *GuiInspectorDynamicGroup::findDynamicFieldData(const char *name)
{
  SimObject *target = mTarget.getObject();
  if (!target || !target->getFieldDictionary())
    return nullptr;
  for (SimFieldDictionaryIterator it(target->getFieldDictionary()); *it; it.advance())
    if (!dStricmp((*it)->slotName, name))
      return *it;
  return nullptr;
}

GuiInspectorField *GuiInspectorDynamicGroup::findDynamicField(const char *name)
{
  for (GuiInspectorField *field : mFields)
    if (dynamic_cast<GuiInspectorDynamicField *>(field) && !dStricmp(field->getFieldName(), name))
      return field;
  return nullptr;
}

bool GuiInspectorDynamicGroup::inspectGroup()
{
  SimObject *target = mTarget.getObject();
  if (!target || !mStack)
    return false;
  // Dynamic fields come and go at run time, so the rows are rebuilt from the dictionary each time.
  // Pointers to earlier rows are dead after this call.
  clearFields();
  if (SimFieldDictionary *dictionary = target->getFieldDictionary())
    for (SimFieldDictionaryIterator it(dictionary); *it; it.advance()) {
      GuiInspectorDynamicField *row = new GuiInspectorDynamicField(this, target, *it);
      if (!row->registerObject()) {
        delete row;
        continue;
      }
      mFields.push_back(row);
      mStack->addObject(row);
    }
  if (mExpanded && getExtent().y != getExpandedHeight())
    setHeight(getExpandedHeight());
  setUpdate();
  return true;
}

void GuiInspectorDynamicGroup::addDynamicField()
{
  SimObject *target = mTarget.getObject();
  if (!target || !mStack) {
    Con::warnf("GuiInspectorDynamicGroup::addDynamicField - no target SimObject to add a dynamic field to.");
    return;
  }
  target->setDataField(StringTable->insert("NewDynamicField"), nullptr, "Default Value");
  // The entry is looked up after the write because the new row takes its name from it, and finding
  // it also proves that the field was created.
  SimFieldDictionary::Entry *entry = findDynamicFieldData("NewDynamicField");
  if (!entry) {
    Con::warnf("GuiInspectorDynamicGroup::addDynamicField - Unable to locate new dynamic field");
    return;
  }
  if (findDynamicField("NewDynamicField")) {
    Con::warnf("GuiInspectorDynamicGroup::addDynamicField - Dynamic Field already exists with name (%s)",
               "NewDynamicField");
  } else {
    GuiInspectorDynamicField *row = new GuiInspectorDynamicField(this, target, entry);
    if (row->registerObject()) {
      mFields.push_back(row);
      mStack->addObject(row);
    } else {
      delete row;
    }
  }
  // The height is asked for after the row is on the stack, since getExpandedHeight measures the
  // stack.
  animateTo(getExpandedHeight());
}

void GuiInspectorDynamicGroup::onMouseDown(const GuiEvent &event)
{
  GuiControlProfile *profile = mProfile;
  const Point2I local = globalToLocalCoord(event.mousePoint);
  const S32 fontHeight = profile && profile->mFont ? S32(profile->mFont->getHeight()) : 0;
  // The hit strip for the "Add Field" label starts where the label's centring starts: an indent of
  // 18 and a font height of 12 give x 3 up to, but not including, 21. It is tested before the
  // header toggle and only while the group is open.
  const S32 x0 = (mIndentWidth - fontHeight) / 2;
  if (mExpanded && local.x >= x0 && local.x < x0 + mIndentWidth && local.y >= mHeaderHeight + 4 &&
      local.y < mHeaderHeight + 4 + getExtent().y) {
    addDynamicField();
    return;
  }
  Parent::onMouseDown(event);
}

void GuiInspectorDynamicGroup::onRender(Point2I offset, const RectI &updateRect)
{
  Parent::onRender(offset, updateRect);
  GuiControlProfile *profile = mProfile;
  if (!mExpanded || !profile || !profile->mFont)
    return;
  const S32 fontHeight = S32(profile->mFont->getHeight());
  // Drawing the children can leave another clip rectangle behind, so it is set again before the
  // label. The label is turned by 90 degrees, which is why its x is moved right by a font height.
  dglSetClipRect(updateRect);
  dglSetBitmapModulation(profile->fontColor().toColorF());
  dglDrawText(profile->mFont,
              Point2I(offset.x + fontHeight + (mIndentWidth - fontHeight) / 2, offset.y + mHeaderHeight + 4),
              "Add Field", nullptr, 9, -90.0f);
}

ConsoleMethod(GuiInspectorDynamicGroup, addDynamicField, void, 2, 2, "") { object->addDynamicField(); }

// -------------------------------------------------------------------- field

GuiInspectorField::GuiInspectorField()
{
  mCaption = StringTable->insert("");
  setBoundsDirect(RectI(0, 0, 100, 20));
}

GuiInspectorField::GuiInspectorField(GuiInspectorGroup *parent, SimObject *target, AbstractClassRep::Field *field)
    : GuiInspectorField()
{
  mParent = parent;
  mTarget = target;
  setInspectorField(field);
}

// Rounds down, and the share in single precision is slightly under 0.35, so a width of 200 gives
// 69 rather than 70. Layout and drawing both call this so that they agree to the pixel.
S32 GuiInspectorField::captionWidth() const { return S32(std::floor(F64(getExtent().x) * F64(gCaptionShare))); }

// Leaves one pixel after the caption and four at the right: width 200 with caption 69 gives x 70
// and width 126. onRender repeats these sums with its offset, so the two must change together.
RectI GuiInspectorField::valueRect() const
{
  const S32 caption = captionWidth();
  return RectI(caption + 1, 0, getExtent().x - caption - 5, getExtent().y);
}

// A null index means a plain field; otherwise the caption joins name and index, as in skin2. The
// index itself is kept apart because the data field calls take it as a separate argument.
void GuiInspectorField::setInspectorField(AbstractClassRep::Field *field, const char *arrayIndex)
{
  mField = field;
  mFieldArrayIndex = arrayIndex ? StringTable->insert(arrayIndex) : nullptr;
  if (!field)
    return;
  mCaption = arrayIndex ? StringTable->insert(format("%s%s", field->pFieldname, arrayIndex).c_str())
                        : StringTable->insert(field->pFieldname);
}

StringTableEntry GuiInspectorField::getFieldName()
{
  if (!mField)
    return StringTable->insert("");
  if (mFieldArrayIndex)
    return StringTable->insert(format("%s%s", mField->pFieldname, mFieldArrayIndex).c_str());
  return mField->pFieldname;
}

const char *GuiInspectorField::getData()
{
  SimObject *target = mTarget.getObject();
  if (!target || !mField)
    return "";
  const char *value = target->getDataField(mField->pFieldname, mFieldArrayIndex);
  return value ? value : "";
}

void GuiInspectorField::setData(const char *data)
{
  SimObject *target = mTarget.getObject();
  if (!target || !mField)
    return;
  // The text is interned first because data may point into a buffer that the calls below reuse.
  const char *text = StringTable->insert(data ? data : "", true);
  // The target is told before and after the write, so the order of these calls must stay: prepare,
  // write, show the new text, then apply.
  target->inspectPreApply();
  target->setDataField(mField->pFieldname, mFieldArrayIndex, text);
  updateValue(text);
  // The target may be gone after its own notification ran script.
  if (SimObject *still = mTarget.getObject())
    still->inspectPostApply();
}

// Only text boxes are refreshed. A row with another kind of edit control, such as the data-block
// menu, is left as it is.
void GuiInspectorField::updateValue(const char *newValue)
{
  if (GuiTextEditCtrl *edit = dynamic_cast<GuiTextEditCtrl *>(mEdit))
    edit->setText(newValue ? newValue : "");
}

void GuiInspectorField::registerEditControl(GuiControl *control)
{
  SimObject *target = mTarget.getObject();
  // Rows of one target with the same kind of control share this name, so the commands address
  // controls by id instead.
  const std::string name = format("IE_%s_%u_Field", control->getClassName(), target ? target->getId() : 0u);
  control->registerObjectWithName(name.c_str());
}

GuiControl *GuiInspectorField::constructEditControl()
{
  GuiTextEditCtrl *edit = new GuiTextEditCtrl;
  setField(edit, "profile", "GuiInspectorTextEditProfile");
  // The box must be registered before the command is built, because the command needs its id. Row
  // 2001 with box 2002 gets "2001.apply(2002.getText());". The value is fetched when the command
  // runs, so quotes in it need no escaping.
  registerEditControl(edit);
  const std::string command = format("%u.apply(%u.getText());", getId(), edit->getId());
  setField(edit, "AltCommand", command.c_str());
  setField(edit, "Validate", command.c_str());
  return edit;
}

bool GuiInspectorField::onAdd()
{
  // Returning false makes registration fail, and the groups then delete the row.
  if (!Parent::onAdd() || !mTarget.getObject())
    return false;
  mEdit = constructEditControl();
  if (!mEdit)
    return false;
  addObject(mEdit);
  const RectI cell = valueRect();
  mEdit->resize(cell.point, cell.extent);
  if (Sim::findObject("GuiInspectorFieldProfile"))
    setField(this, "profile", "GuiInspectorFieldProfile");
  // Comes last because updateValue writes into mEdit, which has to exist by now.
  updateValue(getData());
  return true;
}

void GuiInspectorField::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  Parent::resize(newPosition, newExtent);
  // A resize can arrive before onAdd has made the edit control.
  if (mEdit) {
    const RectI cell = valueRect();
    mEdit->resize(cell.point, cell.extent);
  }
}

void GuiInspectorField::onRender(Point2I offset, const RectI &updateRect)
{
  GuiControlProfile *profile = mProfile;
  if (profile) {
    const S32 caption = captionWidth();
    const RectI captionCell(offset, Point2I(caption, getExtent().y));
    const RectI valueCell(offset.x + caption + 1, offset.y, getExtent().x - caption - 5, getExtent().y);
    renderFilledBorder(captionCell, profile->mBorderColor, profile->mFillColor);
    renderFilledBorder(valueCell, profile->mBorderColor, profile->mFillColor);
    // Dynamic rows draw no caption, since their rename box covers that cell.
    if (profile->mFont && !dynamic_cast<GuiInspectorDynamicField *>(this)) {
      // The caption is clipped to its own cell so that a long name cannot run into the value; the
      // full clip is put back for the children.
      RectI clip = captionCell;
      if (clip.intersect(updateRect)) {
        dglSetClipRect(clip);
        dglSetBitmapModulation(profile->fontColor().toColorF());
        dglDrawText(profile->mFont,
                    Point2I(offset.x + 6, offset.y + (getExtent().y - S32(profile->mFont->getHeight())) / 2),
                    mCaption);
        dglSetClipRect(updateRect);
      }
    }
  }
  renderChildControls(offset, updateRect);
}

// Entry point for the commands the edit controls run.
ConsoleMethod(GuiInspectorField, apply, void, 3, 3, "(text)") { object->setData(argv[2]); }

// ------------------------------------------------------------ dynamic field

GuiInspectorDynamicField::GuiInspectorDynamicField(GuiInspectorGroup *parent, SimObject *target,
                                                   SimFieldDictionary::Entry *entry)
{
  mParent = parent;
  mTarget = target;
  // Keeps the name and not the entry, which may vanish with the field; getData looks the value up
  // afresh each time.
  mEntryName = entry ? entry->slotName : nullptr;
  mCaption = mEntryName ? mEntryName : StringTable->insert("");
}

StringTableEntry GuiInspectorDynamicField::getFieldName() { return mEntryName ? mEntryName : StringTable->insert(""); }

const char *GuiInspectorDynamicField::getData()
{
  SimObject *target = mTarget.getObject();
  if (!target || !mEntryName || !target->getFieldDictionary())
    return "";
  const char *value = target->getFieldDictionary()->getFieldValue(mEntryName);
  return value ? value : "";
}

// The edit box's own text is stored, and data is used for the write only when there is no text
// box. Escapes are collapsed in a local copy, so a typed \n is stored as a newline while the box
// goes on showing data as given.
void GuiInspectorDynamicField::setData(const char *data)
{
  SimObject *target = mTarget.getObject();
  if (!target || !mEntryName)
    return;
  GuiTextEditCtrl *edit = dynamic_cast<GuiTextEditCtrl *>(mEdit);
  // At most 1023 characters of the box's text.
  const char *source = edit ? edit->getText() : (data ? data : "");
  char value[1024];
  const size_t length = std::min(std::strlen(source), sizeof(value) - 1);
  std::memcpy(value, source, length);
  value[length] = 0;
  collapseEscapeSequences(value);
  target->setDataField(mEntryName, nullptr, value);
  updateValue(data);
}

bool GuiInspectorDynamicField::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // The base class must have succeeded first, since the rename box depends on the row's id and
  // target.
  mRenameCtrl = constructRenameControl();
  return true;
}

GuiControl *GuiInspectorDynamicField::constructRenameControl()
{
  SimObject *target = mTarget.getObject();
  GuiTextEditCtrl *rename = new GuiTextEditCtrl;
  setField(rename, "profile", "GuiInspectorTextEditProfile");
  // The object name carries the field name only where it is an identifier.
  const char *fieldName = getFieldName();
  const std::string name = format("IE_%s_%u_%s_Rename", rename->getClassName(), target ? target->getId() : 0u,
                                  inspectorIsIdentifier(fieldName) ? fieldName : "Field");
  // If the name is already taken the box is registered without one, which is harmless to the
  // commands because they use ids.
  if (!(Sim::findObject(name.c_str()) ? rename->registerObject() : rename->registerObjectWithName(name.c_str()))) {
    delete rename;
    return nullptr;
  }
  // An emptied box runs nothing, so clearing the name leaves the field alone instead of ending in
  // the warning of renameField.
  const std::string command =
      format("if( %u.getText() !$= \"\" ) %u.renameField(%u.getText());", rename->getId(), getId(), rename->getId());
  setField(rename, "AltCommand", command.c_str());
  setField(rename, "Validate", command.c_str());
  rename->setText(fieldName);
  addObject(rename);
  // The first 16 pixels of the caption cell are left for the delete button: a row 200 wide has a
  // caption of 69 and so a rename box of 53.
  rename->resize(Point2I(getPosition().x + 16, 0), Point2I(captionWidth() - 16, getExtent().y));

  GuiControl *remove = dynamic_cast<GuiControl *>(AbstractClassRep::createByName("GuiBitmapButtonCtrl"));
  // The button is optional: if it cannot be made or registered, the row works without it.
  if (remove) {
    setField(remove, "Bitmap", "common/ui/inspector_delete");
    setField(remove, "Text", "X");
    // The row removes its own field natively: no script names the field.
    setField(remove, "Command", format("%u.deleteField();", getId()).c_str());
    if (remove->registerObject()) {
      addObject(remove);
      remove->resize(Point2I(getPosition().x, 2), Point2I(16, std::max(getExtent().y - 4, 0)));
    } else {
      delete remove;
    }
  }
  return rename;
}

void GuiInspectorDynamicField::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  Parent::resize(newPosition, newExtent);
  // The base class has placed the value box; this keeps the rename box in step. The handle is null
  // until onAdd has finished.
  if (GuiControl *rename = mRenameCtrl.getObject())
    rename->resize(Point2I(getPosition().x + 16, 0), Point2I(captionWidth() - 16, getExtent().y));
}

void GuiInspectorDynamicField::onRender(Point2I offset, const RectI &updateRect)
{
  Parent::onRender(offset, updateRect);
}

// Copies the value to the new name, checks that the field exists, and only then clears the old
// one, so a failed rename keeps the old field and its value.
void GuiInspectorDynamicField::renameField(const char *newName)
{
  SimObject *target = mTarget.getObject();
  if (!target || !mEntryName || !mParent || !mEdit) {
    Con::warnf("GuiInspectorDynamicField::renameField - No target object or dynamic field data found!");
    return;
  }
  if (!newName || !*newName) {
    Con::warnf("GuiInspectorDynamicField::renameField - Invalid field name specified!");
    return;
  }
  // Names compare without case, so "Speed" to "speed" counts as no change. Going on would write
  // the field and then clear it under its old name.
  if (!dStricmp(newName, mEntryName))
    return;
  GuiInspectorDynamicGroup *group = dynamic_cast<GuiInspectorDynamicGroup *>(mParent);
  if (!group) {
    Con::warnf("GuiInspectorDynamicField::renameField - Unable to locate GuiInspectorDynamicGroup parent!");
    return;
  }
  // A field scripts could not name as a member is refused: the saved mission
  // would write it as a line of script.
  if (!inspectorIsIdentifier(newName)) {
    Con::warnf("GuiInspectorDynamicField::renameField - Invalid field name specified!");
    return;
  }
  // A copy is needed because getData may return a pointer into the dictionary that is about to
  // change.
  const std::string value = getData();
  const StringTableEntry name = StringTable->insert(newName);
  target->setDataField(name, nullptr, value.c_str());
  if (!group->findDynamicFieldData(newName)) {
    Con::warnf("GuiInspectorDynamicField::renameField - Unable to find new field!");
    return;
  }
  target->setDataField(mEntryName, nullptr, "");
  mEntryName = group->findDynamicFieldData(newName)->slotName;
  mCaption = mEntryName;
  // The value box keeps writing through the row, not through a script text
  // that would carry the name.
  const std::string command = format("%u.apply(%u.getText());", getId(), mEdit->getId());
  setField(mEdit, "AltCommand", command.c_str());
  setField(mEdit, "Validate", command.c_str());
}

// Clears the field by storing an empty value and has the inspector look at the target again. For a
// target already shown that takes the refresh path, where the dynamic group rebuilds its rows
// without this one.
void GuiInspectorDynamicField::deleteField()
{
  SimObject *target = mTarget.getObject();
  if (!target || !mEntryName)
    return;
  target->setDataField(mEntryName, nullptr, "");
  GuiInspector *inspector = mParent ? mParent->mParentInspector.getObject() : nullptr;
  // Inspecting again deletes this row: nothing of it is touched after.
  if (inspector)
    inspector->inspectObject(target);
}

ConsoleMethod(GuiInspectorDynamicField, renameField, void, 3, 3, "(newName)") { object->renameField(argv[2]); }

ConsoleMethod(GuiInspectorDynamicField, deleteField, void, 2, 2, "") { object->deleteField(); }

// ---------------------------------------------------------- data-block field

GuiInspectorDatablockField::GuiInspectorDatablockField(const char *className) { setClassName(className); }

// Searches the registered classes by name, ignoring case. An unknown name is reported and
// mDesiredClass stays as it was.
void GuiInspectorDatablockField::setClassName(const char *name)
{
  for (AbstractClassRep *rep = AbstractClassRep::getClassList(); rep; rep = rep->nextClass)
    if (rep->mClassName && !dStricmp(rep->mClassName, name)) {
      mDesiredClass = rep;
      return;
    }
  Con::warnf("GuiInspectorDatablockField::setClassName - no class '%s' found!", name);
}

GuiControl *GuiInspectorDatablockField::constructEditControl()
{
  GuiPopUpMenuCtrl *menu = new GuiPopUpMenuCtrl;
  setField(menu, "profile", "InspectorTypeEnumProfile");
  // The current value is set as the menu's text here, because updateValue does not reach a menu.
  setField(menu, "text", getData());
  registerEditControl(menu);
  GuiInspector *inspector = mParent ? mParent->mParentInspector.getObject() : nullptr;
  SimObject *target = mTarget.getObject();
  // After applying the choice the command inspects the target again, so the other rows show
  // whatever the change altered. With row 2001, menu 2002, inspector 1500 and target 1234 it reads
  // "2001.apply(2002.getText());1500.inspect(1234);".
  const std::string command = format("%u.apply(%u.getText());%u.inspect(%u);", getId(), menu->getId(),
                                     inspector ? inspector->getId() : 0u, target ? target->getId() : 0u);
  setField(menu, "Command", command.c_str());
  std::vector<const char *> names;
  if (SimSet *group = Sim::getDataBlockGroup())
    for (SimObject *block : *group) {
      // The menu stores its choice by name, so a block without one cannot be offered.
      if (!block->getName())
        continue;
      // Climbing the parent classes also lets in blocks of classes derived from the desired one;
      // the break stops the climb once it has matched.
      for (AbstractClassRep *rep = block->getClassRep(); rep; rep = rep->getParentClass())
        if (rep == mDesiredClass) {
          names.push_back(block->getName());
          break;
        }
    }
  // Sorts in descending order without regard to case, so "beta" is added before "Alpha".
  std::sort(names.begin(), names.end(), [](const char *a, const char *b) { return dStricmp(a, b) > 0; });
  for (const char *name : names)
    menu->addEntry(name, 0);
  return menu;
}
