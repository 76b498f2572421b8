// The inspector: the editors' property sheet. A GuiInspector shows every
// persistent field of one object, grouped as its class registered them, and
// its dynamic fields, and writes edited values back through the object's
// setDataField with the pre- and post-apply notifications. No script text it
// writes into its controls carries a field name or value: deleting, renaming
// and the browse and colour buttons go through native methods or escaped
// texts.
#pragma once

#include "console/core/consoleObject.h"
#include "console/sim/simFieldDictionary.h"
#include "gui/containers/guiStackCtrl.h"
#include "gui/core/guiControl.h"
#include "gui/shiny/guiTickCtrl.h"

#include <string>
#include <vector>

class GuiInspector;
class GuiInspectorField;

class GuiInspectorGroup : public GuiTickCtrl {
  typedef GuiTickCtrl Parent;

public:
  GuiInspectorGroup();
  GuiInspectorGroup(SimObject *target, const char *caption, GuiInspector *inspector);
  DECLARE_CONOBJECT(GuiInspectorGroup);
  static void initPersistFields();

  bool onAdd() override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  void onMouseDown(const GuiEvent &event) override;
  void processTick() override;

  virtual S32 getExpandedHeight();
  virtual GuiInspectorField *constructField(S32 fieldType);
  virtual GuiInspectorField *findField(const char *name);
  virtual bool inspectGroup();
  void animateTo(S32 height);

  StringTableEntry mCaption = nullptr;
  S32 mIndentWidth = 18;
  S32 mHeaderHeight = 18;
  bool mExpanded = true;
  bool mAnimating = false;
  bool mCollapsing = true;
  S32 mTargetHeight = 18;
  S32 mAnimationStep = 1;
  SimObjectPtr<SimObject> mTarget;
  SimObjectPtr<GuiInspector> mParentInspector;
  std::vector<GuiInspectorField *> mFields;
  GuiStackControl *mStack = nullptr;

protected:
  // Deletes the registered rows and empties the list.
  void clearFields();
};

class GuiInspectorDynamicGroup : public GuiInspectorGroup {
  typedef GuiInspectorGroup Parent;

public:
  GuiInspectorDynamicGroup() = default;
  GuiInspectorDynamicGroup(SimObject *target, const char *caption, GuiInspector *inspector)
      : GuiInspectorGroup(target, caption, inspector)
  {
  }
  DECLARE_CONOBJECT(GuiInspectorDynamicGroup);
  void onRender(Point2I offset, const RectI &updateRect) override;
  void onMouseDown(const GuiEvent &event) override;
  S32 getExpandedHeight() override;
  bool inspectGroup() override;

  SimFieldDictionary::Entry *findDynamicFieldData(const char *name);
  GuiInspectorField *findDynamicField(const char *name);
  void addDynamicField();
};

class GuiInspector : public GuiStackControl {
  typedef GuiStackControl Parent;

public:
  GuiInspector();
  DECLARE_CONOBJECT(GuiInspector);
  void parentResized(const Point2I &oldParentExtent, const Point2I &newParentExtent) override;

  void inspectObject(SimObject *object);
  void clearGroups();
  bool findExistingGroup(const char *name);
  void uninspect();

  std::vector<GuiInspectorGroup *> mGroups;
  SimObjectPtr<SimObject> mTarget;
};

class GuiInspectorField : public GuiControl {
  typedef GuiControl Parent;

public:
  GuiInspectorField();
  GuiInspectorField(GuiInspectorGroup *parent, SimObject *target, AbstractClassRep::Field *field);
  DECLARE_CONOBJECT(GuiInspectorField);

  bool onAdd() override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;

  virtual void setTarget(SimObject *object) { mTarget = object; }
  virtual void setParentGroup(GuiInspectorGroup *group) { mParent = group; }
  virtual void setInspectorField(AbstractClassRep::Field *field, const char *arrayIndex = nullptr);
  virtual GuiControl *constructEditControl();
  virtual void updateValue(const char *newValue);
  virtual StringTableEntry getFieldName();
  virtual void setData(const char *data);
  virtual const char *getData();

  void registerEditControl(GuiControl *control);
  S32 captionWidth() const;
  // The value cell: the edit control's default rectangle.
  RectI valueRect() const;

  StringTableEntry mCaption = nullptr;
  GuiInspectorGroup *mParent = nullptr;
  SimObjectPtr<SimObject> mTarget;
  AbstractClassRep::Field *mField = nullptr;
  StringTableEntry mFieldArrayIndex = nullptr;
  GuiControl *mEdit = nullptr;
};

class GuiInspectorDynamicField : public GuiInspectorField {
  typedef GuiInspectorField Parent;

public:
  GuiInspectorDynamicField() = default;
  GuiInspectorDynamicField(GuiInspectorGroup *parent, SimObject *target, SimFieldDictionary::Entry *entry);
  DECLARE_CONOBJECT(GuiInspectorDynamicField);

  bool onAdd() override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  StringTableEntry getFieldName() override;
  void setData(const char *data) override;
  const char *getData() override;

  void renameField(const char *newName);
  // Removes the field from the target and inspects it again.
  void deleteField();
  GuiControl *constructRenameControl();

  // The entry's name, kept apart from the entry so that a deleted field
  // leaves no dangling name.
  StringTableEntry mEntryName = nullptr;
  SimObjectPtr<GuiControl> mRenameCtrl;
};

class GuiInspectorDatablockField : public GuiInspectorField {
  typedef GuiInspectorField Parent;

public:
  GuiInspectorDatablockField() = default;
  explicit GuiInspectorDatablockField(const char *className);
  DECLARE_CONOBJECT(GuiInspectorDatablockField);

  GuiControl *constructEditControl() override;
  void setClassName(const char *name);

  AbstractClassRep *mDesiredClass = nullptr;
};

// A script text for a double-quoted argument: the value with its quotes,
// backslashes and control characters escaped.
std::string inspectorQuoted(const char *value);
// A field name scripts can write as a member: a letter or underscore, then
// letters, digits and underscores.
bool inspectorIsIdentifier(const char *name);
