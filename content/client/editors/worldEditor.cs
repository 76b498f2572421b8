// The world editor over the town: F11 (or the main menu's "Editors" list)
// opens it, File > Save writes the mission into the user data folder (the
// shipped ".mis" stays as shipped), and the next start loads that copy until
// "Back to the shipped town" forgets it.

// The user data copy of a shipped file: the same relative path under the
// user data folder.
function editorUserFile(%shippedPath)
{
   return getUserDataDirectory() @ "/" @ %shippedPath;
}

// The pointers (content/hud/makeHud.py): a hand over what a click picks, a
// four-way arrow while moving, a turning arrow while rotating or scaling.
new GuiCursor(EditorHandCursor) { bitmapName = "hud/cursor_hand"; hotSpot = "9 3"; };
new GuiCursor(EditorRotateCursor) { bitmapName = "hud/cursor_rotate"; hotSpot = "12 12"; };
new GuiCursor(EditorMoveCursor) { bitmapName = "hud/cursor_move"; hotSpot = "12 12"; };
if (!isObject(EditorArrowCursor))
   new GuiCursor(EditorArrowCursor) { bitmapName = "hud/cursor"; hotSpot = "1 1"; };

// The bandits and train, the stock and its mood levels, the disasters, the
// tech tree and a passing shower's rain and storm are the town's run, not
// its mission: a saved mission leaves them out (the train and its cars are
// made again at every start). The settlers are the town's people and stay.
function worldEditorIsRunState(%obj)
{
   %name = %obj.getName();
   if (%name $= "TownStock" || %name $= "TownHappinessLevel" || %name $= "TownDisasters" || %name $= "TownTech" ||
       %name $= "TownShower" || %name $= "TownStorm")
      return true;
   if (%obj.isMemberOfClass("KVGameObj"))
   {
      %data = %obj.getDataBlock().getName();
      return %data $= "BanditData" || %data $= "TrainEngineData" ||
         %data $= "TrainCarData";
   }
   return false;
}

function worldEditorSave()
{
   if (!isObject(MissionGroup) || $Server::missionFile $= "")
      return false;
   %shipped = $WorldEditor::shippedMission !$= "" ? $WorldEditor::shippedMission : $Server::missionFile;
   // Run state leaves the groups while the mission is written, then returns.
   %held = new SimSet();
   for (%g = 0; %g < 2; %g++)
   {
      %group = %g == 0 ? MissionGroup : TownObjects;
      if (!isObject(%group))
         continue;
      for (%i = %group.getCount() - 1; %i >= 0; %i--)
      {
         %obj = %group.getObject(%i);
         if (worldEditorIsRunState(%obj))
         {
            %held.add(%obj);
            %heldFrom[%obj] = %group;
            %group.remove(%obj);
         }
      }
   }
   // A prop's filled pool is run state too: saved, the next start would
   // leave its pool empty.
   for (%i = 0; isObject(TownObjects) && %i < TownObjects.getCount(); %i++)
   {
      %obj = TownObjects.getObject(%i);
      %pooled[%i] = %obj.pooled;
      %obj.pooled = "";
   }
   %file = editorUserFile(%shipped);
   %ok = MissionGroup.save(%file);
   for (%i = 0; isObject(TownObjects) && %i < TownObjects.getCount(); %i++)
      TownObjects.getObject(%i).pooled = %pooled[%i];
   for (%i = 0; %i < %held.getCount(); %i++)
   {
      %obj = %held.getObject(%i);
      %heldFrom[%obj].add(%obj);
   }
   %held.delete();
   %ok = %ok && worldEditorKeepTerrainRule(%file);
   if (%ok)
   {
      EWorldEditor.isDirty = false;
      echo("World editor: saved " @ %file);
   }
   else
      error("World editor: could not save " @ %file);
   return %ok;
}

// The saved mission names its terrain by the town's rule, as the shipped one
// does, so that the next start takes the terrain the editors saved last (the
// writer would put down the file the terrain has now).
function worldEditorKeepTerrainRule(%file)
{
   %f = new FileObject();
   %n = 0;
   if (%f.openForRead(%file))
      while (!%f.isEOF())
      {
         %line[%n] = %f.readLine();
         %n++;
      }
   %f.close();
   %ok = %n > 0 && %f.openForWrite(%file);
   for (%i = 0; %ok && %i < %n; %i++)
   {
      %at = strstr(%line[%i], "terrainFile = ");
      if (%at >= 0)
         %line[%i] = getSubStr(%line[%i], 0, %at) @ "terrainFile = townTerrainFile(\"terrain/town.ter\");";
      %f.writeLine(%line[%i]);
   }
   %f.close();
   %f.delete();
   return %ok;
}

// The shipped town again: the user copy is removed.
function worldEditorShippedTown()
{
   %shipped = $WorldEditor::shippedMission !$= "" ? $WorldEditor::shippedMission : $pref::Town::mission;
   // The copy and its compiled form.
   deleteUserDataFile(%shipped);
   deleteUserDataFile(%shipped @ ".dso");
   echo("World editor: back to the shipped town");
}

package WorldEditorTown {
   function townClientStarted()
   {
      Parent::townClientStarted();
      if ($WorldEditor::openWhenReady)
      {
         $WorldEditor::openWhenReady = false;
         if (isFunction("registerEditor"))
            openEditor("world");
         else
            worldEditorOpen();
      }
   }
   function townClientStopped()
   {
      $WorldEditor::openWhenReady = false;
      Parent::townClientStopped();
   }
};
activatePackage(WorldEditorTown);

package WorldEditorUserMission {
   function createTownServer(%missionFile)
   {
      $WorldEditor::shippedMission = %missionFile;
      %user = editorUserFile(%missionFile);
      if (isFile(%user))
      {
         echo("World editor: loading the edited town " @ %user);
         if (Parent::createTownServer(%user))
            return true;
         // A copy that makes no town (or no ground) gives way to the shipped one.
         userCopySetAside(%user, "made no town");
      }
      return Parent::createTownServer(%missionFile);
   }
};
activatePackage(WorldEditorUserMission);

new GuiControl(WorldEditorGui) {
   profile = "GuiDefaultProfile";
   extent = "800 600";
   horizSizing = "width";
   vertSizing = "height";
   // The view starts below the editors' menu bar.
   new WorldEditor(EWorldEditor) {
      profile = "GuiDefaultProfile";
      position = "0 20";
      extent = "800 580";
      horizSizing = "width";
      vertSizing = "height";
      axisGizmoActive = true;
      renderPlane = false;
      renderPlaneHashes = false;
      dropType = "toGround";
      objTextFormat = "$name$";
      selectHandle = "hud/select_ring";
      defaultHandle = "hud/order_move";
      lockedHandle = "hud/order_deny";
   };
};

// The creator: one button for each kind of the town's objects.
$WorldEditor::creatorKinds = "HouseData WoodcutterData StonecutterData FarmData WellData RoadData PineData OakData RockData";
new GuiControl(WorldEditorCreator) {
   profile = "TownPanelProfile";
   position = "680 40";
   extent = "116 " @ (getWordCount($WorldEditor::creatorKinds) * 26 + 64);
   horizSizing = "left";
};
WorldEditorGui.add(WorldEditorCreator);
for (%i = 0; %i < getWordCount($WorldEditor::creatorKinds); %i++)
{
   %kind = getWord($WorldEditor::creatorKinds, %i);
   %button = new GuiButtonCtrl("WorldEditorCreate" @ %kind) {
      profile = "GuiButtonProfile";
      position = "4 " @ (4 + %i * 26);
      extent = "108 24";
      text = strreplace(%kind, "Data", "");
      command = "worldEditorCreate(" @ %kind @ ");";
   };
   WorldEditorCreator.add(%button);
}
%y = 8 + getWordCount($WorldEditor::creatorKinds) * 26;
WorldEditorCreator.add(new GuiButtonCtrl(WorldEditorSaveButton) {
   profile = "GuiButtonProfile"; position = "4 " @ %y; extent = "108 24"; text = "Save"; command = "worldEditorSave();"; });
WorldEditorCreator.add(new GuiButtonCtrl(WorldEditorShippedButton) {
   profile = "GuiButtonProfile"; position = "4 " @ (%y + 26); extent = "108 24"; text = "Shipped town";
   command = "worldEditorShippedTown();"; });

// The ground and the river are under every click: a press on them starts
// a rectangle selection, and they are never picked or dragged.
EWorldEditor.ignoreObjClass("TerrainBlock", "WaterBlock");

// The inspector: a double click on an object shows its fields, edited in
// place; it follows the selection until a click on bare ground hides it.
WorldEditorGui.add(new GuiScrollCtrl(WorldEditorInspectorPanel) {
   profile = "EditorListProfile";
   position = "546 342";
   extent = "250 254";
   horizSizing = "left";
   vertSizing = "top";
   visible = false;
   hScrollBar = "alwaysOff";
   vScrollBar = "dynamic";
   new GuiInspector(WorldEditorInspector) {
      profile = "EditorListProfile";
      position = "0 0";
      extent = "234 254";
   };
});

function EWorldEditor::onSelect(%this, %obj)
{
   echo("World editor: select " @ %obj.getName());
   if (WorldEditorInspectorPanel.isVisible())
      WorldEditorInspector.inspect(%obj);
}
function EWorldEditor::onDblClick(%this, %obj)
{
   WorldEditorInspectorPanel.setVisible(true);
   WorldEditorInspector.inspect(%obj);
   echo("World editor: inspecting " @ %obj.getId());
}
function EWorldEditor::onClearSelection(%this)
{
   WorldEditorInspector.uninspect();
   WorldEditorInspectorPanel.setVisible(false);
}
function EWorldEditor::onEndDrag(%this, %obj) { echo("World editor: moved " @ %obj.getName() @ " to " @ %obj.getPosition()); }

// The town's data blocks that can be dropped from the creator. The new
// object starts on the ground under the view's centre, then follows the
// mouse over the terrain until a click sets it down (onPlaceMyObj).
function worldEditorCreate(%dataName)
{
   if (!isObject(%dataName) || !isObject(TownObjects))
      return 0;
   %obj = new KVGameObj() { dataBlock = %dataName; teamNumber = 1; health = %dataName.healthMax; placeFootprint = true; };
   if (!isObject(%obj))
      return 0;
   TownObjects.add(%obj);
   EWorldEditor.clearSelection();
   EWorldEditor.selectObject(%obj);
   %type = EWorldEditor.dropType;
   EWorldEditor.dropType = "screenCenter";
   EWorldEditor.dropSelection();
   EWorldEditor.dropType = "toGround";
   EWorldEditor.dropSelection();
   EWorldEditor.dropType = %type;
   EWorldEditor.onCreateMyObj(%obj);
   EWorldEditor.isDirty = true;
   echo("World editor: placing " @ %dataName);
   return %obj.getId();
}

function EWorldEditor::onPlaceMyObj(%this, %obj)
{
   %this.isDirty = true;
   echo("World editor: created " @ %obj.getDataBlock().getName() @ " at " @ %obj.getPosition());
}

// The editor's keys while it is open: undo, redo, save, delete. Under the
// editors' shared menu bar, Ctrl+Z, Ctrl+Y and Ctrl+S are its File and Edit
// items' own keys.
new ActionMap(WorldEditorMap);
if (!isFunction("registerEditor"))
{
   WorldEditorMap.bindCmd(keyboard, "ctrl z", "EWorldEditor.undo();", "");
   WorldEditorMap.bindCmd(keyboard, "ctrl y", "EWorldEditor.redo();", "");
   WorldEditorMap.bindCmd(keyboard, "ctrl s", "worldEditorSave();", "");
}
WorldEditorMap.bindCmd(keyboard, "delete", "EWorldEditor.deleteSelection();", "");

function toggleWorldEditor(%make)
{
   if (!%make)
      return;
   if (WorldEditorGui.isAwake())
   {
      WorldEditorMap.pop();
      Canvas.setContent($WorldEditor::previousContent);
      echo("World editor: closed");
      return;
   }
   worldEditorOpen();
}
function worldEditorOpen()
{
   // From the menu: the town first, then the editor over it.
   if (!isObject(MissionGroup) || $Client::screen !$= "mission")
   {
      if ($Client::screen $= "menu")
      {
         $WorldEditor::openWhenReady = true;
         // The menu bar leaves with the menu; the editor opens again over
         // the town.
         if (isFunction("registerEditor"))
            schedule(0, 0, closeEditor, true);
         MainMenuGui::onNewTown();
      }
      return;
   }
   $WorldEditor::previousContent = Canvas.getContent();
   Canvas.setContent(WorldEditorGui);
   WorldEditorMap.push();
   echo("World editor: open");
}

// Closed through the shared menu, the editors put the screen back.
function worldEditorClosed()
{
   WorldEditorMap.pop();
   echo("World editor: closed");
}

if (isFunction("registerEditor"))
{
   registerEditor("world", "World editor", "F11", "worldEditorOpen();");
   registerEditorCommand("world", "close", "worldEditorClosed();");
   registerEditorCommand("world", "save", "worldEditorSave();");
   registerEditorCommand("world", "undo", "EWorldEditor.undo();");
   registerEditorCommand("world", "redo", "EWorldEditor.redo();");
   registerEditorCommand("world", "copy", "EWorldEditor.copySelection();");
   registerEditorCommand("world", "paste", "EWorldEditor.pasteSelection();");
   registerEditorCommand("world", "delete", "EWorldEditor.deleteSelection();");
}
else
   GlobalActionMap.bind(keyboard, "F11", toggleWorldEditor);
