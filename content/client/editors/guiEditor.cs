// The GUI editor (F10): the screen that is up, edited where it is shown:
// it keeps the canvas's size and place (so nothing of it is moved or
// resized by the editor), a GuiEditCtrl lies over the whole of it and the
// tools over that: pixel rulers along the screen's top and left edges and a
// palette whose creator tree picks the screen to edit and adds controls,
// and whose control list adds a control of any placeable class. "Hide
// tools" (or Ctrl+T) clears them and the menu bar off the screen; Ctrl+T
// brings them back.
// The palette's graph plots the frame rate while the editor is open.
// Save writes the screen's ".gui" into the user data folder (loaded in
// preference at the next start).

// The screens with a file of their own. The play view is not saved: in a
// town it holds the HUD's panels, which townHud.gui makes.
$GuiEditor::fileOf["MainMenuGui"] = "client/ui/mainMenu.gui";
$GuiEditor::fileOf["OptionsDlg"] = "client/ui/optionsDlg.gui";
$GuiEditor::fileOf["LoadingGui"] = "client/ui/loadingGui.gui";
$GuiEditor::screens = "MainMenuGui OptionsDlg LoadingGui PlayGui TownHud";
// The creator tree's controls: group, then class names.
$GuiEditor::classes[0] = "Buttons GuiButtonCtrl GuiCheckBoxCtrl GuiRadioCtrl";
$GuiEditor::classes[1] = "Text GuiTextCtrl GuiTextEditCtrl GuiMLTextCtrl";
$GuiEditor::classes[2] = "Containers GuiControl GuiScrollCtrl GuiWindowCtrl";
$GuiEditor::classes[3] = "Pictures GuiBitmapCtrl GuiProgressCtrl";
$GuiEditor::classCount = 4;

new GuiControlProfile(GuiEditorEditProfile : EditorLayerProfile) {
   modal = true;
   canKeyFocus = true;
};

function guiEditorBuild()
{
   if (isObject(GuiEditorGui))
      return;
   %s = new GuiControl(GuiEditorGui) { profile = "EditorLayerProfile"; position = "0 0"; extent = "800 600";
      horizSizing = "width"; vertSizing = "height"; };
   %s.add(new GuiEditCtrl(GuiEditor) { profile = "GuiEditorEditProfile"; position = "0 0"; extent = "800 600";
      horizSizing = "width"; vertSizing = "height"; });
   // The tools' layer lets every click off them through to the editor.
   %tools = new GuiControl(GuiEditorTools) { profile = "EditorLayerProfile"; position = "0 0"; extent = "800 600";
      horizSizing = "width"; vertSizing = "height"; };
   %s.add(%tools);
   // Each ruler's pixel 0 is the screen's edge (the menu bar covers the
   // vertical one's first 20).
   %tools.add(new GuiEditorRuler(GuiEditorVRuler) { profile = "EditorListProfile"; position = "180 0"; extent = "16 600";
      vertSizing = "height"; });
   %tools.add(new GuiEditorRuler(GuiEditorHRuler) { profile = "EditorListProfile"; position = "0 20"; extent = "800 16";
      horizSizing = "width"; });
   %p = editorPanel(%tools, GuiEditorPalette, 0, 36, 180, 564);
   %p.vertSizing = "height";
   editorText(%p, "", 6, 4, 168, "Screens and controls");
   %tree = new CreatorTree(GuiEditorTree) { profile = "EditorListProfile"; position = "0 0"; extent = "168 300";
      command = "GuiEditorTree.onPick();"; };
   editorScroll(%p, GuiEditorTreeScroll, 4, 24, 172, 300, %tree);
   editorText(%p, "", 6, 332, 168, "New control");
   %list = new GuiControlListPopUp(GuiEditorClassList) { profile = "EditorListProfile"; position = "4 352";
      extent = "172 20"; maxPopupHeight = "400"; };
   %p.add(%list);
   editorButton(%p, GuiEditorAddButton, 4, 378, 172, "Add", "guiEditorAddClass(GuiEditorClassList.getText());");
   editorText(%p, GuiEditorStatus, 6, 414, 168, "");
   editorText(%p, GuiEditorPlace, 6, 434, 168, "");
   editorButton(%p, GuiEditorHideTools, 4, 462, 172, "Hide tools (Ctrl+T)", "guiEditorShowTools(false);");
   // What the edited screen costs: the frame rate twice a second, newest at
   // the left, over a dark ground that its half-white fill lets through.
   editorText(%p, "", 6, 492, 168, "Frames a second");
   %ground = new GuiControl() { profile = "GuiMenuBackProfile"; position = "4 512"; extent = "172 48"; };
   %p.add(%ground);
   %ground.add(new GuiGraphCtrl(GuiEditorGraph) { profile = "GuiDefaultProfile"; position = "0 0"; extent = "172 48"; });
   guiEditorFillTree();
   new ActionMap(GuiEditorMap);
   GuiEditorMap.bindCmd(keyboard, "ctrl t", "guiEditorShowTools(!GuiEditorTools.isVisible());", "");
}

function guiEditorSampleFrames()
{
   cancel($GuiEditor::sampler);
   if (!isObject(GuiEditorGui) || !GuiEditorGui.isAwake())
      return;
   GuiEditorGraph.addDatum(0, $fps::real);
   $GuiEditor::sampler = schedule(500, 0, guiEditorSampleFrames);
}

// The menu bar goes with the tools (its keys still work), so that the
// whole screen can be reached.
function guiEditorShowTools(%show)
{
   GuiEditorTools.setVisible(%show);
   EditorMenuBar.setVisible(%show);
   echo("GuiEditor: tools " @ (%show ? "shown" : "hidden"));
}

function guiEditorFillTree()
{
   GuiEditorTree.clear();
   %screens = GuiEditorTree.addGroup(0, "Screens");
   for (%i = 0; %i < getWordCount($GuiEditor::screens); %i++)
      if (isObject(getWord($GuiEditor::screens, %i)))
         GuiEditorTree.addItem(%screens, getWord($GuiEditor::screens, %i), "screen " @ getWord($GuiEditor::screens, %i));
   %controls = GuiEditorTree.addGroup(0, "Controls");
   for (%g = 0; %g < $GuiEditor::classCount; %g++)
   {
      %line = $GuiEditor::classes[%g];
      %group = GuiEditorTree.addGroup(%controls, getWord(%line, 0));
      for (%i = 1; %i < getWordCount(%line); %i++)
         GuiEditorTree.addItem(%group, getWord(%line, %i), "class " @ getWord(%line, %i));
   }
}

// A click on a screen edits it; on a class adds a control of it.
function GuiEditorTree::onPick(%this)
{
   %id = %this.getSelected();
   if (%id < 0 || %this.isGroup(%id))
      return;
   %value = %this.getValue(%id);
   if (getWord(%value, 0) $= "screen")
      guiEditorEdit(getWord(%value, 1));
   else
      guiEditorAddClass(getWord(%value, 1));
}

// The open command: edits the screen that was up (the main menu when none
// can be).
function guiEditorOpen()
{
   guiEditorBuild();
   %gui = $Editors::returnTo;
   if (!isObject(%gui) || %gui.getId() == GuiEditorGui.getId())
      %gui = MainMenuGui;
   EditorOn();
   Canvas.setContent(GuiEditorGui);
   Canvas.cursorOn();
   $Client::screen = "editor";
   GuiEditorMap.push();
   GuiEditorTools.setVisible(true);
   guiEditorEdit(%gui);
   guiEditorSampleFrames();
}

// The edited screen goes under the editor where it is shown in the game: a
// panel of another screen at its place on the canvas, a screen that fills
// the canvas at the canvas's size, as the canvas gives it; any other keeps
// its own place and size. Nothing else moves or resizes it.
function guiEditorEdit(%gui)
{
   if (!isObject(%gui))
      return;
   guiEditorPutBack();
   %parent = %gui.getParent();
   %panelOf = isObject(%parent) && %parent.getId() != Canvas.getId() ? %parent.getId() : "";
   $GuiEditor::editing = %gui;
   $GuiEditor::editingParent = %panelOf;
   if (%panelOf !$= "")
   {
      %at = %gui.getGlobalPosition();
      GuiEditorGui.add(%gui);
      %gui.setPosition(getWord(%at, 0), getWord(%at, 1));
   }
   else
   {
      GuiEditorGui.add(%gui);
      if (%gui.horizSizing $= "width" && %gui.vertSizing $= "height")
         %gui.resize(0, 0, getWord(GuiEditorGui.getExtent(), 0), getWord(GuiEditorGui.getExtent(), 1));
   }
   // The editor and its tools above what it edits.
   GuiEditorGui.remove(GuiEditor);
   GuiEditorGui.add(GuiEditor);
   GuiEditorGui.remove(GuiEditorTools);
   GuiEditorGui.add(GuiEditorTools);
   GuiEditor.setRoot(%gui);
   GuiEditorStatus.setValue(%gui.getName());
   GuiEditorPlace.setValue("");
   echo("GuiEditor: editing " @ %gui.getName());
}

// The edited screen leaves the editor: a panel back into its screen at the
// place it has now, a screen back among the screens not shown.
function guiEditorPutBack()
{
   %gui = $GuiEditor::editing;
   %parent = $GuiEditor::editingParent;
   $GuiEditor::editing = "";
   $GuiEditor::editingParent = "";
   if (!isObject(%gui) || %gui.getParent() != GuiEditorGui.getId())
      return;
   if (isObject(%parent))
   {
      %at = %gui.getPosition();
      %base = %parent.getGlobalPosition();
      %parent.add(%gui);
      %gui.setPosition(getWord(%at, 0) - getWord(%base, 0), getWord(%at, 1) - getWord(%base, 1));
   }
   else
      GuiGroup.add(%gui);
}

function guiEditorClose()
{
   EditorMenuBar.setVisible(true);
   guiEditorPutBack();
   GuiEditorMap.pop();
   EditorOff();
}

// Class names come from the list and the tree; nothing else is made.
function guiEditorAddClass(%class)
{
   if (%class $= "" || stripChars(%class, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !$= "")
      return;
   %ctrl = eval("return new " @ %class @ "();");
   if (!isObject(%ctrl))
      return;
   if (!%ctrl.isMemberOfClass("GuiControl"))
   {
      %ctrl.delete();
      return;
   }
   %ctrl.setProfile(%class $= "GuiButtonCtrl" ? GuiButtonProfile : GuiTextProfile);
   if (%ctrl.isMemberOfClass("GuiTextCtrl") || %ctrl.isMemberOfClass("GuiButtonBaseCtrl"))
      %ctrl.text = "New text";
   %ctrl.resize(20, 20, 120, 24);
   GuiEditor.addNewCtrl(%ctrl);
   GuiEditor.select(%ctrl);
   GuiEditor.onSelect(%ctrl);
   echo("GuiEditor: added " @ %class);
}

function GuiEditor::onSelect(%this, %ctrl)
{
   GuiEditorStatus.setValue(%ctrl.getName() $= "" ? %ctrl.getClassName() : %ctrl.getName());
   GuiEditorPlace.setValue(%ctrl.getPosition() SPC %ctrl.getExtent());
   echo("GuiEditor: selected " @ GuiEditorStatus.getValue() SPC %ctrl.getPosition() SPC %ctrl.getExtent());
}

function GuiEditor::onClearSelected(%this)
{
   GuiEditorPlace.setValue("");
}

function guiEditorSave()
{
   %gui = $GuiEditor::editing;
   if (!isObject(%gui))
      return false;
   %shipped = $GuiEditor::fileOf[%gui.getName()];
   if (%shipped $= "")
   {
      echo("GuiEditor: " @ %gui.getName() @ " has no file of its own; not saved");
      return false;
   }
   %file = editorUserCopy(%shipped);
   if (%file $= "" || !%gui.save(%file))
   {
      echo("GuiEditor: could not save " @ %file);
      return false;
   }
   echo("GuiEditor: saved " @ %gui.getName() @ " to " @ %file);
   return true;
}

// The clipboard: a file of the user data folder.
function guiEditorClipboard() { return getUserDataDirectory() @ "/guiClipboard.gui"; }

registerEditor("gui", "GUI editor", "f10", "guiEditorOpen();");
registerEditorCommand("gui", "save", "guiEditorSave();");
registerEditorCommand("gui", "close", "guiEditorClose();");
registerEditorCommand("gui", "delete", "GuiEditor.deleteSelection();");
registerEditorCommand("gui", "selectAll", "GuiEditor.selectAll();");
registerEditorCommand("gui", "copy", "GuiEditor.saveSelection(guiEditorClipboard());");
registerEditorCommand("gui", "cut", "GuiEditor.saveSelection(guiEditorClipboard()); GuiEditor.deleteSelection();");
registerEditorCommand("gui", "paste", "GuiEditor.loadSelection(guiEditorClipboard());");
