// The GUI editor (F10): the screen that is up, moved under a GuiEditCtrl
// in a scrolled area with pixel rulers along it. The creator tree on the
// left picks the screen to edit and adds controls; the control list below it
// adds a control of any placeable class. Save writes the screen's ".gui" into
// the user data folder (loaded in preference at the next start).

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
   %s = editorScreen(GuiEditorGui);
   %p = editorPanel(%s, GuiEditorPalette, 0, 20, 180, 580);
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
   // The rulers follow the area's scroll position.
   %s.add(new GuiEditorRuler(GuiEditorHRuler) { profile = "EditorListProfile"; position = "196 20"; extent = "604 16";
      horizSizing = "width"; refCtrl = "GuiEditorScroll"; });
   %s.add(new GuiEditorRuler(GuiEditorVRuler) { profile = "EditorListProfile"; position = "180 36"; extent = "16 564";
      vertSizing = "height"; refCtrl = "GuiEditorScroll"; });
   %area = new GuiControl(GuiEditorArea) { profile = "EditorLayerProfile"; position = "0 0"; extent = "800 600"; };
   %area.add(new GuiEditCtrl(GuiEditor) { profile = "GuiEditorEditProfile"; position = "0 0"; extent = "800 600"; });
   %scroll = editorScroll(%s, GuiEditorScroll, 196, 36, 604, 564, %area);
   %scroll.horizSizing = "width";
   %scroll.vertSizing = "height";
   guiEditorFillTree();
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
   guiEditorEdit(%gui);
}

function guiEditorEdit(%gui)
{
   if (!isObject(%gui))
      return;
   guiEditorPutBack();
   $GuiEditor::editing = %gui;
   GuiEditorArea.add(%gui);
   // The editor above what it edits.
   GuiEditorArea.remove(GuiEditor);
   GuiEditorArea.add(GuiEditor);
   GuiEditor.setRoot(%gui);
   GuiEditorStatus.setValue(%gui.getName());
   GuiEditorPlace.setValue("");
   echo("GuiEditor: editing " @ %gui.getName());
}

// The edited screen leaves the editor's area.
function guiEditorPutBack()
{
   %gui = $GuiEditor::editing;
   $GuiEditor::editing = "";
   if (isObject(%gui) && %gui.getParent() == GuiEditorArea.getId())
      GuiGroup.add(%gui);
}

function guiEditorClose()
{
   guiEditorPutBack();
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
