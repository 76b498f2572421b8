// The inspector's typed rows: a pop-up for enumerations and for profiles, a
// check box for booleans, a text box with a browse button for file names and
// with a picker button for colours. Each writes its class name into the
// console types it serves when the class records are initialised.
#pragma once

#include "gui/editor/guiInspector.h"

class GuiInspectorTypeEnum : public GuiInspectorField {
  typedef GuiInspectorField Parent;

public:
  DECLARE_CONOBJECT(GuiInspectorTypeEnum);
  static void initPersistFields();
  GuiControl *constructEditControl() override;
  void updateValue(const char *newValue) override;
  void setData(const char *data) override;
  const char *getData() override;
};

class GuiInspectorTypeGuiProfile : public GuiInspectorTypeEnum {
  typedef GuiInspectorTypeEnum Parent;

public:
  DECLARE_CONOBJECT(GuiInspectorTypeGuiProfile);
  static void initPersistFields();
  GuiControl *constructEditControl() override;
};

class GuiInspectorTypeCheckBox : public GuiInspectorField {
  typedef GuiInspectorField Parent;

public:
  DECLARE_CONOBJECT(GuiInspectorTypeCheckBox);
  static void initPersistFields();
  GuiControl *constructEditControl() override;
  void updateValue(const char *newValue) override;
};

class GuiInspectorTypeFileName : public GuiInspectorField {
  typedef GuiInspectorField Parent;

public:
  DECLARE_CONOBJECT(GuiInspectorTypeFileName);
  static void initPersistFields();
  GuiControl *constructEditControl() override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;

  SimObjectPtr<GuiControl> mBrowseButton;
};

class GuiInspectorTypeColor : public GuiInspectorField {
  typedef GuiInspectorField Parent;

public:
  DECLARE_CONOBJECT(GuiInspectorTypeColor);
  GuiControl *constructEditControl() override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;

  StringTableEntry mPickerCommand = nullptr;
  SimObjectPtr<GuiControl> mPickerButton;
};

class GuiInspectorTypeColorI : public GuiInspectorTypeColor {
  typedef GuiInspectorTypeColor Parent;

public:
  GuiInspectorTypeColorI();
  DECLARE_CONOBJECT(GuiInspectorTypeColorI);
  static void initPersistFields();
};

class GuiInspectorTypeColorF : public GuiInspectorTypeColor {
  typedef GuiInspectorTypeColor Parent;

public:
  GuiInspectorTypeColorF();
  DECLARE_CONOBJECT(GuiInspectorTypeColorF);
  static void initPersistFields();
};
