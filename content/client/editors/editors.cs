// The editors: the main menu's "Editors" list, the keys that open them in
// any screen, the File/Edit/Window menu bar every editor gets, and the user
// data copies the editors save into (the shipped files stay as shipped).
//
// An editor's own script (a ".cs" file of this folder, executed by
// initEditors) registers itself:
//   registerEditor(id, title, key, open command)
// and may give the menu bar its commands:
//   registerEditorCommand(id, "save" | "undo" | "redo" | "cut" | "copy" |
//                         "paste" | "delete" | "selectAll" | "close", command)
// Each open or close prints "Editors: open <id>" or "Editors: close <id>".

$Editors::count = 0;
$Editors::current = "";

// ---- user data copies -----------------------------------------------------

// Where the user's copy of a shipped file lives: the user data folder with
// the shipped file's relative path.
function editorUserCopy(%shippedPath)
{
   if (isFunction("editorUserFile"))
      return editorUserFile(%shippedPath);
   %folder = getUserDataDirectory();
   return %folder $= "" ? "" : %folder @ "/" @ %shippedPath;
}

// The file to load for a shipped file: its user copy when there is one.
function editorLoadPath(%shippedPath)
{
   %copy = editorUserCopy(%shippedPath);
   return %copy !$= "" && isFile(%copy) ? %copy : %shippedPath;
}

// What a screen's file must make to be usable: objects by name, and
// functions as "name()".
$Editors::guiNeeds["client/ui/mainMenu.gui"] = "MainMenuGui MainMenuNewTown MainMenuEditors MainMenuQuit";
$Editors::guiNeeds["client/ui/optionsDlg.gui"] = "OptionsDlg";
$Editors::guiNeeds["client/ui/loadingGui.gui"] = "LoadingGui LoadingProgress";
$Editors::guiNeeds["client/ui/playGui.gui"] = "PlayGui";
$Editors::guiNeeds["client/ui/townHud.gui"] = "TownResourceBar TownBuildMenu townHudShow()";
$Editors::guiNeeds["client/ui/townGui.gui"] = "TownHud TownMenuDlg";

// The first thing of a file's list that is missing; "" when all are there.
function editorMissing(%shippedPath)
{
   %needs = $Editors::guiNeeds[%shippedPath];
   for (%i = 0; %i < getWordCount(%needs); %i++)
   {
      %need = getWord(%needs, %i);
      if (getSubStr(%need, strlen(%need) - 2, 2) $= "()")
      {
         if (!isFunction(getSubStr(%need, 0, strlen(%need) - 2)))
            return %need;
      }
      else if (!isObject(%need))
         return %need;
   }
   return "";
}

// Runs a shipped script or GUI, or the user's copy of it. A copy that does
// not run or lacks what the screen needs is set aside and the shipped file
// runs.
function execEdited(%shippedPath)
{
   %path = editorLoadPath(%shippedPath);
   if (%path $= %shippedPath)
      return exec(%path);
   echo("Editors: loading the user copy " @ %path);
   %ran = exec(%path);
   %missing = %ran ? editorMissing(%shippedPath) : "";
   if (%ran && %missing $= "")
      return true;
   // What the copy made of the list goes, so that the shipped file's names
   // are its own.
   %needs = $Editors::guiNeeds[%shippedPath];
   for (%i = 0; %i < getWordCount(%needs); %i++)
   {
      %made = getWord(%needs, %i);
      if (isObject(%made))
         %made.delete();
   }
   userCopySetAside(%path, %ran ? "makes no " @ %missing : "did not run");
   echo("Editors: the user copy " @ %path @ (%ran ? " makes no " @ %missing : " did not run") @ "; loading " @
      %shippedPath);
   return exec(%shippedPath);
}

// The shipped files the editors may copy; the others add theirs.
function registerEditedFile(%shippedPath)
{
   for (%i = 0; %i < $Editors::fileCount; %i++)
      if ($Editors::file[%i] $= %shippedPath)
         return;
   $Editors::file[$Editors::fileCount] = %shippedPath;
   $Editors::fileCount++;
}
$Editors::fileCount = 0;
registerEditedFile("missions/town.mis");
registerEditedFile("terrain/town.ter");
// The screens the GUI editor edits, by the file each is saved to.
$Editors::guiFiles = "client/ui/mainMenu.gui client/ui/optionsDlg.gui client/ui/loadingGui.gui client/ui/playGui.gui "
   @ "client/ui/townHud.gui client/ui/townGui.gui";
for (%f = 0; %f < getWordCount($Editors::guiFiles); %f++)
   registerEditedFile(getWord($Editors::guiFiles, %f));

// Back to the shipped town: every user copy goes; the next start (and the
// next town) loads the shipped files.
function editorsBackToShipped()
{
   %removed = 0;
   for (%i = 0; %i < $Editors::fileCount; %i++)
   {
      %shipped = $Editors::file[%i];
      %copy = editorUserCopy(%shipped);
      if (%copy !$= "" && isFile(%copy))
      {
         %relative = getSubStr(%copy, strlen(getUserDataDirectory()) + 1, 1024);
         if (deleteUserDataFile(%relative))
            %removed++;
         // The compiled copy beside a script goes with it.
         deleteUserDataFile(%relative @ ".dso");
      }
   }
   echo("Editors: back to the shipped town (" @ %removed @ " user copies removed)");
   return %removed;
}

// ---- registration and keys -------------------------------------------------

function editorIndex(%id)
{
   for (%i = 0; %i < $Editors::count; %i++)
      if ($Editors::id[%i] $= %id)
         return %i;
   return -1;
}

function registerEditor(%id, %title, %key, %openCommand)
{
   %i = editorIndex(%id);
   if (%i < 0)
   {
      %i = $Editors::count;
      $Editors::count++;
   }
   $Editors::id[%i] = %id;
   $Editors::title[%i] = %title;
   $Editors::key[%i] = %key;
   $Editors::open[%i] = %openCommand;
   // The key opens the editor over any screen, and closes it again.
   if (%key !$= "" && isObject(GlobalActionMap))
      GlobalActionMap.bindCmd(keyboard, %key, "toggleEditor(\"" @ %id @ "\");", "");
   if (isObject(EditorsDlg))
      EditorsDlg.build();
   if (isObject(EditorMenuBar))
      EditorMenuBar.build();
}

function registerEditorCommand(%id, %action, %command)
{
   $Editors::command[%id, %action] = %command;
}

// The command an editor gave for an action; "" when none.
function editorCommand(%id, %action)
{
   return $Editors::command[%id, %action];
}

function toggleEditor(%id)
{
   if ($Editors::current $= %id)
      closeEditor();
   else
      openEditor(%id);
}

function openEditor(%id)
{
   %i = editorIndex(%id);
   if (%i < 0)
      return false;
   if ($Editors::current !$= "")
      closeEditor(true);
   else
   {
      // Where Close goes back to.
      $Editors::returnTo = Canvas.getContent();
      $Editors::returnScreen = $Client::screen;
   }
   if (isObject(EditorsDlg) && EditorsDlg.isAwake())
      Canvas.popDialog(EditorsDlg);
   $Editors::current = %id;
   eval($Editors::open[%i]);
   EditorMenuBar.build();
   Canvas.pushDialog(EditorBarDlg, 40);
   echo("Editors: open " @ %id);
   return true;
}

// Leaves the open editor: back to the screen it was opened over (or, when
// another editor follows at once, to nothing yet).
function closeEditor(%switching)
{
   %id = $Editors::current;
   if (%id $= "")
      return;
   %close = editorCommand(%id, "close");
   if (%close !$= "")
      eval(%close);
   $Editors::current = "";
   if (EditorBarDlg.isAwake())
      Canvas.popDialog(EditorBarDlg);
   echo("Editors: close " @ %id);
   if (%switching)
      return;
   if ($Editors::returnScreen $= "menu" || !isObject($Editors::returnTo))
      showMainMenu();
   else
   {
      Canvas.setContent($Editors::returnTo);
      $Client::screen = $Editors::returnScreen;
   }
}

// ---- free rotate ----------------------------------------------------------

// A right drag in an editor's 3-D view turns the camera: the editors call
// setFreeRotate(1) at the press and setFreeRotate(0) at the release; in
// between the pointer's sideways moves become the camera's yaw.
function setFreeRotate(%on)
{
   $Editors::freeRotate = %on;
   cancel($Editors::freeRotateStep);
   if (!%on)
      return;
   $Editors::freeRotateX = getWord(Canvas.getCursorPos(), 0);
   editorsFreeRotateStep();
}

function editorsFreeRotateStep()
{
   if (!$Editors::freeRotate)
      return;
   %x = getWord(Canvas.getCursorPos(), 0);
   $mvYaw += (%x - $Editors::freeRotateX) * 0.01;
   $Editors::freeRotateX = %x;
   $Editors::freeRotateStep = schedule(32, 0, editorsFreeRotateStep);
}

// ---- the editors' look ----------------------------------------------------

new GuiControlProfile(EditorPanelProfile : GuiDefaultProfile) {
   opaque = true;
   border = true;
   fillColor = "200 200 196 255";
   fillColorHL = "120 150 200 255";
   fontColor = "20 20 20";
   fontColorHL = "255 255 255";
   fontSize = 13;
   justify = "left";
};
// The menu bar, its titles and its open lists.
// Its bitmap array holds the tick of a checked item (content/hud/makeHud.py).
new GuiControlProfile(EditorMenuBarProfile : EditorPanelProfile) {
   border = false;
   bitmap = "hud/menu_check";
   fillColor = "222 222 218 255";
   fontColorHL = "20 20 140";
   fontColorNA = "140 140 140";
};
new GuiControlProfile(EditorTextProfile : EditorPanelProfile) {
   opaque = false;
   border = false;
};
new GuiControlProfile(EditorButtonProfile : GuiButtonProfile) {
   fontSize = 13;
   fillColor = "150 160 175 255";
   fillColorHL = "175 185 200 255";
   fontColor = "20 20 20";
};
// Its bitmap array holds the pieces of the scroll bars of the editors'
// scrolled areas and open lists (content/hud/makeHud.py).
new GuiControlProfile(EditorListProfile : EditorPanelProfile) {
   border = false;
   bitmap = "hud/scroll_bars";
   fillColor = "240 240 236 255";
   fontColorHL = "255 255 255";
   fillColorHL = "60 90 150 255";
};
// The inspector's rows: captions, edit boxes, check boxes and lists.
new GuiControlProfile(GuiInspectorFieldProfile : EditorListProfile) { fontSize = 12; };
new GuiControlProfile(GuiInspectorTextEditProfile : EditorListProfile) {
   opaque = true;
   border = true;
   fontSize = 12;
   canKeyFocus = true;
};
new GuiControlProfile(InspectorTypeEnumProfile : EditorListProfile) { border = true; fontSize = 12; };
new GuiControlProfile(GuiInspectorTypeFileNameProfile : EditorButtonProfile) { fontSize = 12; };
new GuiControlProfile(InspectorTypeCheckboxProfile : GuiCheckBoxProfile) { };
// Lets clicks through where it draws nothing.
new GuiControlProfile(EditorLayerProfile : GuiDefaultProfile) {
   modal = false;
   opaque = false;
};

// Small builders the editor screens share. Each returns the control made.
function editorText(%parent, %name, %x, %y, %w, %text)
{
   %c = new GuiTextCtrl(%name) { profile = "EditorTextProfile"; position = %x SPC %y; extent = %w SPC 18; text = %text; };
   %parent.add(%c);
   return %c;
}

function editorButton(%parent, %name, %x, %y, %w, %text, %command)
{
   %c = new GuiButtonCtrl(%name) { profile = "EditorButtonProfile"; position = %x SPC %y; extent = %w SPC 22;
      text = %text; command = %command; };
   %parent.add(%c);
   return %c;
}

function editorPanel(%parent, %name, %x, %y, %w, %h)
{
   %c = new GuiControl(%name) { profile = "EditorPanelProfile"; position = %x SPC %y; extent = %w SPC %h; };
   %parent.add(%c);
   return %c;
}

// A scrolled area whose first child is the control given.
function editorScroll(%parent, %name, %x, %y, %w, %h, %child)
{
   %c = new GuiScrollCtrl(%name) { profile = "EditorListProfile"; position = %x SPC %y; extent = %w SPC %h;
      hScrollBar = "dynamic"; vScrollBar = "dynamic"; };
   %parent.add(%c);
   %c.add(%child);
   return %c;
}

// A full screen of the editors' colour below the menu bar's row.
function editorScreen(%name)
{
   return new GuiControl(%name) { profile = "EditorPanelProfile"; position = "0 0"; extent = "800 600";
      horizSizing = "width"; vertSizing = "height"; };
}

// ---- the menu bar ---------------------------------------------------------

// File, Edit and Window menus over every open editor; a layer of its own
// above the editor's screen, letting the rest of the screen's clicks through.
new GuiControl(EditorBarDlg) {
   profile = "EditorLayerProfile";
   position = "0 0";
   extent = "800 600";
   horizSizing = "width";
   vertSizing = "height";
   new GuiMenuBar(EditorMenuBar) {
      profile = "EditorMenuBarProfile";
      position = "0 0";
      extent = "800 20";
      horizSizing = "width";
   };
   // Awake while any editor is open: the mission's markers, paths,
   // triggers, lights and emitters show, and every object hears of it.
   new EditManager(EditorManager) {
      profile = "EditorLayerProfile";
      position = "0 0";
      extent = "0 0";
   };
};

// An editor that opens over the screen that is up puts that screen below
// the menu bar, so that nothing of it is covered: the screen goes into a
// frame that holds it from the bar's bottom edge down, and back over the
// whole window when the editor closes.
new GuiControl(EditorFrameGui) {
   profile = "GuiDefaultProfile";
   position = "0 0";
   extent = "800 600";
   horizSizing = "width";
   vertSizing = "height";
};

function editorScreenBelowBar()
{
   %screen = Canvas.getContent();
   if (!isObject(%screen) || %screen.getId() == EditorFrameGui.getId())
      return;
   Canvas.setContent(EditorFrameGui);
   EditorFrameGui.add(%screen);
   %top = getWord(EditorMenuBar.getExtent(), 1);
   %size = EditorFrameGui.getExtent();
   %screen.resize(0, %top, getWord(%size, 0), getWord(%size, 1) - %top);
}

function editorScreenBack()
{
   if (!EditorFrameGui.isAwake() || EditorFrameGui.getCount() == 0)
      return;
   Canvas.setContent(EditorFrameGui.getObject(0));
}

$Editors::editAction[0] = "undo Undo ctrl z";
$Editors::editAction[1] = "redo Redo ctrl y";
$Editors::editAction[2] = "cut Cut ctrl x";
$Editors::editAction[3] = "copy Copy ctrl c";
$Editors::editAction[4] = "paste Paste ctrl v";
$Editors::editAction[5] = "delete Delete";
$Editors::editAction[6] = "selectAll Select_all ctrl a";
$Editors::editActionCount = 7;

function EditorMenuBar::build(%this)
{
   %this.clearMenus();
   %id = $Editors::current;
   %this.addMenu("File", 1);
   %this.addMenuItem("File", "Save", 1, "ctrl s");
   %this.addMenuItem("File", "Back to the shipped town", 2);
   %this.addMenuItem("File", "Close", 3, "escape");
   %this.setMenuItemEnable("File", "Save", editorCommand(%id, "save") !$= "");
   %this.addMenu("Edit", 2);
   for (%i = 0; %i < $Editors::editActionCount; %i++)
   {
      %a = $Editors::editAction[%i];
      %text = strreplace(getWord(%a, 1), "_", " ");
      %this.addMenuItem("Edit", %text, %i + 1, getWords(%a, 2));
      %this.setMenuItemEnable("Edit", %text, editorCommand(%id, getWord(%a, 0)) !$= "");
   }
   // One check group: the open editor is ticked. Its keys are bound for the
   // whole game (registerEditor), so the items carry no accelerator of their
   // own: a key would toggle the editor twice.
   %this.addMenu("Window", 3);
   for (%i = 0; %i < $Editors::count; %i++)
   {
      %this.addMenuItem("Window", $Editors::title[%i], %i + 1, "", 1);
      if ($Editors::id[%i] $= %id)
         %this.setMenuItemChecked("Window", $Editors::title[%i], true);
   }
}

function EditorMenuBar::onMenuSelect(%this, %menuId, %menu)
{
   echo("Editors: menu open " @ %menu);
}

function EditorMenuBar::onMenuItemSelect(%this, %menuId, %menu, %itemId, %item)
{
   %id = $Editors::current;
   echo("Editors: menu " @ %menu @ " / " @ %item);
   if (%menu $= "File")
   {
      if (%item $= "Save")
         eval(editorCommand(%id, "save"));
      else if (%item $= "Back to the shipped town")
         editorsBackToShipped();
      else if (%item $= "Close")
         closeEditor();
   }
   else if (%menu $= "Edit")
   {
      %command = editorCommand(%id, getWord($Editors::editAction[%itemId - 1], 0));
      if (%command !$= "")
         eval(%command);
   }
   else if (%menu $= "Window")
      toggleEditor($Editors::id[%itemId - 1]);
}

// ---- the main menu's list -------------------------------------------------

new GuiControl(EditorsDlg) {
   profile = "GuiDefaultProfile";
   position = "0 0";
   extent = "800 600";
   horizSizing = "width";
   vertSizing = "height";
   new GuiControl(EditorsBox) {
      profile = "EditorPanelProfile";
      position = "250 110";
      extent = "300 380";
      horizSizing = "center";
      vertSizing = "center";
   };
};

function EditorsDlg::build(%this)
{
   EditorsBox.clear();
   editorText(EditorsBox, "", 10, 8, 280, "Editors");
   for (%i = 0; %i < $Editors::count; %i++)
      editorButton(EditorsBox, "EditorsOpen" @ $Editors::id[%i], 20, 36 + %i * 34, 260,
         $Editors::title[%i] @ ($Editors::key[%i] $= "" ? "" : " (" @ strupr($Editors::key[%i]) @ ")"),
         "openEditor(\"" @ $Editors::id[%i] @ "\");");
   editorButton(EditorsBox, "EditorsShipped", 20, 300, 260, "Back to the shipped town", "editorsBackToShipped();");
   editorButton(EditorsBox, "EditorsClose", 20, 340, 260, "Close", "Canvas.popDialog(EditorsDlg);");
}

function MainMenuGui::onEditors()
{
   if ($Client::screen !$= "menu")
      return;
   EditorsDlg.build();
   Canvas.pushDialog(EditorsDlg);
   echo("Editors: list");
}

// Runs every other editor's script of this folder, once the screens exist.
// The catalogue holds only files already looked for, so the known ones are
// named; a search adds any other.
function initEditors()
{
   %list = "";
   %known = "guiEditor.cs debugger.cs terrainEditor.cs worldEditor.cs terraformer.cs missionAreaEditor.cs";
   for (%i = 0; %i < getWordCount(%known); %i++)
      if (isFile("client/editors/" @ getWord(%known, %i)))
         %list = trim(%list SPC "client/editors/" @ getWord(%known, %i));
   for (%file = findFirstFile("client/editors/*.cs"); %file !$= ""; %file = findNextFile("client/editors/*.cs"))
      if (fileName(%file) !$= "editors.cs" && strstr(" " @ %list @ " ", " " @ %file @ " ") < 0)
         %list = trim(%list SPC %file);
   for (%i = 0; %i < getWordCount(%list); %i++)
      editorExec(getWord(%list, %i));
   EditorsDlg.build();
}
// A script's top-level code runs in the frame of the function that executes
// it: each runs from a frame of its own, so its locals leave ours alone.
function editorExec(%file)
{
   exec(%file);
}
