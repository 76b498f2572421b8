/*
 * Builds and lays out the edit controls of the typed inspector rows and links them back to the
 * row. The initPersistFields functions store row class names in console types through serve. When
 * a row is built, constructEditControl fills a pop-up, check box or text box from getData and
 * gives it, or the button beside it, a Command script that calls the row's apply by object id. The
 * enum row also reads and writes its target field itself, and the profile row inherits that. Rows
 * with a button lay out again after each parent resize.
 */
#include "gui/editor/guiInspectorTypes.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/dynamicTypes.h"
#include "console/sim/simBase.h"
#include "console/sim/simSet.h"
#include "core/stringTable.h"
#include "gui/controls/guiButtonBaseCtrl.h"
#include "gui/controls/guiPopUpCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/core/guiTypes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

IMPLEMENT_CONOBJECT(GuiInspectorTypeEnum);
IMPLEMENT_CONOBJECT(GuiInspectorTypeGuiProfile);
IMPLEMENT_CONOBJECT(GuiInspectorTypeCheckBox);
IMPLEMENT_CONOBJECT(GuiInspectorTypeFileName);
IMPLEMENT_CONOBJECT(GuiInspectorTypeColor);
IMPLEMENT_CONOBJECT(GuiInspectorTypeColorI);
IMPLEMENT_CONOBJECT(GuiInspectorTypeColorF);

namespace {

// Interns the name because setDataField takes a string table entry; the null index addresses the
// field as a whole, not an array element.
void setField(SimObject *object, const char *name, const char *value)
{
  object->setDataField(StringTable->insert(name), nullptr, value);
}

// A type id without a registered console type is skipped, so a row class can be initialised
// whether or not its type exists.
void serve(S32 typeId, const char *rowClass)
{
  if (ConsoleBaseType *type = ConsoleBaseType::getTypeById(typeId))
    type->setInspectorFieldType(rowClass);
}

// The format attribute lets the compiler check the arguments against the printf format at each
// call.
std::string text(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char *fmt, ...)
{
  // The result holds at most 1023 characters; vsnprintf cuts longer output and still ends it with
  // a zero.
  char buffer[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof(buffer), fmt, args);
  va_end(args);
  return buffer;
}

// The text box of the file-name and colour rows with its button beside it.
GuiControl *editWithButton(GuiInspectorField *row, SimObjectPtr<GuiControl> &button, const std::string &command)
{
  // The qualified call bypasses virtual dispatch. A plain call would enter the row's own override,
  // which calls this function again without end.
  GuiControl *edit = row->GuiInspectorField::constructEditControl();
  // If the button class cannot be created or registered, the row still works with its text box
  // alone.
  GuiControl *made = dynamic_cast<GuiControl *>(AbstractClassRep::createByName("GuiButtonCtrl"));
  if (!made)
    return edit;
  setField(made, "Command", command.c_str());
  setField(made, "text", "...");
  setField(made, "Profile", "GuiInspectorTypeFileNameProfile");
  if (!made->registerObject()) {
    // An object that failed to register has no owner yet, so it is deleted directly here.
    delete made;
    return edit;
  }
  row->addObject(made);
  // In a row 200 wide and 18 high the button starts at x 174 and measures 20 by 14. The max keeps
  // the height from going negative in rows lower than 4.
  made->resize(Point2I(row->getExtent().x - 26, 2), Point2I(20, std::max(row->getExtent().y - 4, 0)));
  button = made;
  return edit;
}

void placeWithButton(GuiInspectorField *row, GuiControl *button)
{
  // With a row 200 wide and a caption of 80, the edit box starts at 79 and is 97 wide, and the
  // button starts at 174. Either control may be absent, since a resize can come before they are
  // built or after the button is gone.
  const S32 caption = row->captionWidth();
  const Point2I extent = row->getExtent();
  if (row->mEdit)
    row->mEdit->resize(Point2I(caption - 1, 0), Point2I(extent.x - caption - 23, extent.y));
  if (button)
    button->resize(Point2I(extent.x - 26, 2), Point2I(20, std::max(extent.y - 4, 0)));
}

} // namespace

// ----------------------------------------------------------------- enum row

void GuiInspectorTypeEnum::initPersistFields()
{
  Parent::initPersistFields();
  serve(TypeEnum, "GuiInspectorTypeEnum");
}

// The profile and text are set before registration. The Command has to wait until after it,
// because it contains the menu's id.
GuiControl *GuiInspectorTypeEnum::constructEditControl()
{
  GuiPopUpMenuCtrl *menu = new GuiPopUpMenuCtrl;
  setField(menu, "profile", "InspectorTypeEnumProfile");
  setField(menu, "text", getData());
  registerEditControl(menu);
  // Row 12 with menu 13, inspector 10 and target 9 gets the command
  // "12.apply(13.getText());10.inspect(9);".
  GuiInspector *inspector = mParent ? mParent->mParentInspector.getObject() : nullptr;
  SimObject *target = mTarget.getObject();
  // The row writes the choice natively, into its own element; then the
  // object is inspected again.
  setField(menu, "Command",
           text("%u.apply(%u.getText());%u.inspect(%u);", getId(), menu->getId(), inspector ? inspector->getId() : 0u,
                target ? target->getId() : 0u)
               .c_str());
  // A field without an enumeration table leaves the menu empty. Each label is added with the index
  // its table gives it.
  if (mField && mField->table)
    for (S32 i = 0; i < mField->table->size; i++)
      menu->addEntry(mField->table->table[i].label, mField->table->table[i].index);
  return menu;
}

void GuiInspectorTypeEnum::updateValue(const char *newValue)
{
  // The cast yields null before the menu is built, and the call then does nothing.
  if (GuiPopUpMenuCtrl *menu = dynamic_cast<GuiPopUpMenuCtrl *>(mEdit))
    menu->setText(newValue ? newValue : "");
}

void GuiInspectorTypeEnum::setData(const char *data)
{
  // The target is a weak pointer, so an object deleted while its row is still shown turns the
  // write into a no-op.
  SimObject *target = mTarget.getObject();
  if (!target || !mField)
    return;
  // Null is written as an empty string. The menu then shows the text passed in, not a value read
  // back from the target.
  target->setDataField(mField->pFieldname, mFieldArrayIndex, data ? data : "");
  updateValue(data);
}

const char *GuiInspectorTypeEnum::getData()
{
  // Returns an empty string, not null, when target, field or value is missing, so the
  // constructEditControl functions can pass the result on unchecked.
  SimObject *target = mTarget.getObject();
  if (!target || !mField)
    return "";
  const char *value = target->getDataField(mField->pFieldname, mFieldArrayIndex);
  return value ? value : "";
}

// -------------------------------------------------------------- profile row

void GuiInspectorTypeGuiProfile::initPersistFields()
{
  // The parent is the enum row, so its registration for TypeEnum runs here as well.
  Parent::initPersistFields();
  serve(TypeGuiProfile, "GuiInspectorTypeGuiProfile");
  serve(TypeEnum, "GuiInspectorTypeEnum");
}

GuiControl *GuiInspectorTypeGuiProfile::constructEditControl()
{
  GuiPopUpMenuCtrl *menu = new GuiPopUpMenuCtrl;
  setField(menu, "profile", "InspectorTypeEnumProfile");
  setField(menu, "text", getData());
  registerEditControl(menu);
  // Unlike the enum row's command, this one only applies the choice and does not inspect the
  // object again.
  setField(menu, "Command", text("%u.apply(%u.getText());", getId(), menu->getId()).c_str());
  std::vector<const char *> names;
  // Only named profiles are offered, because the menu's text, and so the name, is what gets
  // applied.
  if (SimSet *group = Sim::getGuiDataGroup())
    for (SimObject *object : *group)
      if (dynamic_cast<GuiControlProfile *>(object) && object->getName())
        names.push_back(object->getName());
  // The comparator puts the greater name first and ignores case: Alpha and beta are added as beta,
  // then Alpha. The shared id 0 does no harm to the choice, since the command reads the text.
  std::sort(names.begin(), names.end(), [](const char *a, const char *b) { return dStricmp(a, b) > 0; });
  for (const char *name : names)
    menu->addEntry(name, 0);
  return menu;
}

// ------------------------------------------------------------ check box row

void GuiInspectorTypeCheckBox::initPersistFields()
{
  Parent::initPersistFields();
  serve(TypeBool, "GuiInspectorTypeCheckBox");
}

GuiControl *GuiInspectorTypeCheckBox::constructEditControl()
{
  GuiCheckBoxCtrl *box = new GuiCheckBoxCtrl;
  setField(box, "profile", "InspectorTypeCheckboxProfile");
  setField(box, "text", "");
  box->mIndent = 4;
  // The box takes its value before it has a Command, so filling it cannot apply anything to the
  // target.
  box->setScriptValue(getData());
  registerEditControl(box);
  setField(box, "Command", text("%u.apply(%u.getValue());", getId(), box->getId()).c_str());
  return box;
}

void GuiInspectorTypeCheckBox::updateValue(const char *newValue)
{
  if (GuiCheckBoxCtrl *box = dynamic_cast<GuiCheckBoxCtrl *>(mEdit))
    box->setScriptValue(newValue ? newValue : "");
}

// ------------------------------------------------------------ file name row

void GuiInspectorTypeFileName::initPersistFields()
{
  Parent::initPersistFields();
  serve(TypeFilename, "GuiInspectorTypeFileName");
}

// For row 12 holding a.png the button runs getLoadFilename("*.*", "12.apply", "a.png").
GuiControl *GuiInspectorTypeFileName::constructEditControl()
{
  // The current value is quoted as script text: a crafted file name stays
  // one argument.
  return editWithButton(this, mBrowseButton,
                        text("getLoadFilename(\"*.*\", \"%u.apply\", \"%s\");", getId(),
                             inspectorQuoted(getData()).c_str()));
}

void GuiInspectorTypeFileName::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  // The parent lays out first, so that the narrower box placed afterwards, which leaves room for
  // the button, is the one that stands.
  Parent::resize(newPosition, newExtent);
  placeWithButton(this, mBrowseButton.getObject());
}

// --------------------------------------------------------------- colour rows

GuiControl *GuiInspectorTypeColor::constructEditControl()
{
  // The picker's name is written into the command as bare script, so it must be a plain
  // identifier. A row without one gets the ordinary text box.
  if (!mPickerCommand || !inspectorIsIdentifier(mPickerCommand))
    return GuiInspectorField::constructEditControl();
  // For row 12 in the integer colour class the command reads getColorI("255 0 0 255", "12.apply").
  return editWithButton(this, mPickerButton,
                        text("%s(\"%s\", \"%u.apply\");", mPickerCommand, inspectorQuoted(getData()).c_str(), getId()));
}

void GuiInspectorTypeColor::resize(const Point2I &newPosition, const Point2I &newExtent)
{
  Parent::resize(newPosition, newExtent);
  placeWithButton(this, mPickerButton.getObject());
}

// The name has to be set before constructEditControl reads it; the two colour classes differ only
// in this function and the type they serve.
GuiInspectorTypeColorI::GuiInspectorTypeColorI() { mPickerCommand = StringTable->insert("getColorI"); }

void GuiInspectorTypeColorI::initPersistFields()
{
  Parent::initPersistFields();
  serve(TypeColorI, "GuiInspectorTypeColorI");
}

GuiInspectorTypeColorF::GuiInspectorTypeColorF() { mPickerCommand = StringTable->insert("getColorF"); }

void GuiInspectorTypeColorF::initPersistFields()
{
  Parent::initPersistFields();
  serve(TypeColorF, "GuiInspectorTypeColorF");
}
