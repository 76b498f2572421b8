// The terrain editor: the town's terrain edited in a 3-D view over the
// running town (F12 in the town, "Terrain editor" among the main menu's
// editors). Saved into the user data folder; the town takes that copy in
// preference to the shipped terrain until "Shipped terrain" is chosen.

if (!isObject(EditorArrowCursor))
   new GuiCursor(EditorArrowCursor) { bitmapName = "hud/cursor"; hotSpot = "1 1"; };

// The falloff panel's check box: dark text on the editors' light panel.
if (!isObject(TerrainEditorCheckProfile))
   new GuiControlProfile(TerrainEditorCheckProfile : GuiCheckBoxProfile) { fontColor = "20 20 20"; };

if (isObject(TerrainEditorGui))
   TerrainEditorGui.delete();
new GuiControl(TerrainEditorGui) {
   profile = "GuiDefaultProfile";
   position = "0 0";
   extent = "800 600";
   horizSizing = "width";
   vertSizing = "height";
   // The editors' shared menu bar takes the top 20 pixels.
   new TerrainEditor(ETerrainEditor) {
      profile = "GuiDefaultProfile";
      position = "0 52";
      extent = "800 524";
      horizSizing = "width";
      vertSizing = "height";
      renderMissionArea = false;
   };
   new GuiControl(TerrainEditorBar) {
      profile = "GuiMenuBackProfile";
      position = "0 20";
      extent = "800 32";
      horizSizing = "width";
   };
   new GuiControl(TerrainEditorStatusBar) {
      profile = "GuiMenuBackProfile";
      position = "0 576";
      extent = "800 24";
      horizSizing = "width";
      vertSizing = "top";
      new GuiTextCtrl(TerrainEditorStatus) {
         profile = "GuiTextProfile";
         position = "6 2";
         extent = "568 20";
         horizSizing = "width";
         text = "";
      };
      // Every action of the editor, the tool bar's and the rest (selection,
      // paint, set height, scale, flags, deep and free water, zones,
      // material groups).
      new GuiPopUpMenuCtrl(TerrainEditorActions) {
         profile = isObject(EditorListProfile) ? "EditorListProfile" : "GuiButtonProfile";
         position = "578 2";
         extent = "216 20";
         horizSizing = "left";
         maxPopupHeight = "420";
      };
   };
   // The brush's falloff: the weight from the brush's centre (left) to its
   // edge (right), dragged point by point; "Soft brush" applies it.
   new GuiControl(TerrainEditorFalloffPanel) {
      profile = isObject(EditorPanelProfile) ? "EditorPanelProfile" : "GuiMenuBackProfile";
      position = "652 56";
      extent = "144 124";
      horizSizing = "left";
      new GuiCheckBoxCtrl(TerrainEditorSoftBrush) {
         profile = "TerrainEditorCheckProfile";
         position = "4 2";
         extent = "136 20";
         text = "Soft brush";
         command = "terrainEditorFalloffChanged();";
      };
      new GuiFilterCtrl(TerrainEditorFalloff) {
         profile = "GuiDefaultProfile";
         position = "4 24";
         extent = "136 96";
         command = "terrainEditorFalloffChanged();";
      };
   };
};

// The falloff panel into the editor: the soft brushes and their curve.
function terrainEditorFalloffChanged()
{
   ETerrainEditor.softSelectFilter = TerrainEditorFalloff.getValue();
   ETerrainEditor.enableSoftBrushes = TerrainEditorSoftBrush.getValue();
   echo("TerrainEditor: falloff " @ (ETerrainEditor.enableSoftBrushes ? "soft " : "hard ") @
      ETerrainEditor.softSelectFilter);
}

// The tool bar: the actions, then undo, redo, save, the shipped terrain and
// the way back to the town.
$TerrainEditor::toolCount = 0;
function terrainEditorTool(%name, %text, %width, %command)
{
   %x = $TerrainEditor::toolX;
   TerrainEditorBar.add(new GuiButtonCtrl("TerrainEditorTool" @ %name) {
      profile = "GuiButtonProfile";
      position = %x SPC 3;
      extent = %width SPC 26;
      text = %text;
      command = %command;
   });
   $TerrainEditor::toolX = %x + %width + 2;
}
$TerrainEditor::toolX = 2;
terrainEditorTool("Raise", "Raise", 52, "terrainEditorSetAction(raiseHeight);");
terrainEditorTool("Lower", "Lower", 52, "terrainEditorSetAction(lowerHeight);");
terrainEditorTool("Smooth", "Smooth", 58, "terrainEditorSetAction(smoothHeight);");
terrainEditorTool("Flatten", "Flatten", 58, "terrainEditorSetAction(flattenHeight);");
terrainEditorTool("CliffUp", "Cliff+", 52, "terrainEditorSetAction(raiseCliff);");
terrainEditorTool("CliffDown", "Cliff-", 52, "terrainEditorSetAction(lowerCliff);");
terrainEditorTool("Ramp", "Ramp", 48, "terrainEditorSetAction(paintRamp);");
terrainEditorTool("Pool", "Pool", 48, "terrainEditorSetAction(paintShallowWater);");
terrainEditorTool("Dry", "Dry", 40, "terrainEditorSetAction(deleteWater);");
terrainEditorTool("Undo", "Undo", 48, "ETerrainEditor.undo();");
terrainEditorTool("Redo", "Redo", 48, "ETerrainEditor.redo();");
terrainEditorTool("Save", "Save", 48, "terrainEditorSave();");
terrainEditorTool("Shipped", "Shipped", 64, "terrainEditorShipped();");
terrainEditorTool("Close", "Close", 52, isFunction("registerEditor") ? "closeEditor();" : "closeTerrainEditor();");

// The editor's keys, above the town's.
if (isObject(TerrainEditorMap))
   TerrainEditorMap.delete();
// Under the editors' shared menu bar these are its File and Edit items' keys.
new ActionMap(TerrainEditorMap);
if (!isFunction("registerEditor"))
{
   TerrainEditorMap.bindCmd(keyboard, "escape", "closeTerrainEditor();", "");
   TerrainEditorMap.bindCmd(keyboard, "ctrl z", "ETerrainEditor.undo();", "");
   TerrainEditorMap.bindCmd(keyboard, "ctrl y", "ETerrainEditor.redo();", "");
}

// Where the edited terrain is kept: the user data copy of the shipped file.
function terrainEditorUserFile(%shipped)
{
   if (isFunction("editorUserFile"))
      return editorUserFile(%shipped);
   return getUserDataDirectory() @ "/" @ %shipped;
}

function terrainEditorSetAction(%name)
{
   ETerrainEditor.setAction(%name);
   echo("TerrainEditor: action " @ ETerrainEditor.getCurrentAction());
   TerrainEditorActions.setText(ETerrainEditor.getCurrentAction());
}

TerrainEditorActions.clear();
for (%i = 0; %i < ETerrainEditor.getNumActions(); %i++)
   TerrainEditorActions.add(ETerrainEditor.getActionName(%i), %i);
function TerrainEditorActions::onSelect(%this, %id, %text)
{
   if (ETerrainEditor.getCurrentAction() !$= %text)
      terrainEditorSetAction(%text);
}

// Once a frame: the brush's and the selection's counts and heights, and the
// number of frames that gave them (a script waits on it for fresh values).
function ETerrainEditor::onGuiUpdate(%this, %text)
{
   $TerrainEditor::guiInfo = %text;
   $TerrainEditor::guiUpdates++;
   TerrainEditorStatus.setValue(%this.getCurrentAction() @ "   brush " @ getWord(%text, 0) @ " points, height " @
      mFloor(getWord(%text, 1)) @ ($TerrainEditor::dirty ? "   (not saved)" : ""));
   if (%this.isDirty)
      $TerrainEditor::dirty = true;
}

// The right button turns the camera while held; the town's camera turns
// with its keys, so nothing is done here.

function openTerrainEditor()
{
   if ($TerrainEditor::open)
      return;
   // From the menu: the town first, then the editor over it.
   if ($Client::screen !$= "mission" || !isObject(Terrain))
   {
      if ($Client::screen $= "menu")
      {
         $TerrainEditor::openWhenReady = true;
         MainMenuGui::onNewTown();
      }
      return;
   }
   ETerrainEditor.attachTerrain(Terrain);
   ETerrainEditor.setBrushType("ellipse");
   ETerrainEditor.setBrushSize(7, 7);
   TerrainEditorFalloff.setValue(ETerrainEditor.softSelectFilter);
   TerrainEditorSoftBrush.setValue(ETerrainEditor.enableSoftBrushes);
   terrainEditorSetAction("raiseHeight");
   ETerrainEditor.isDirty = false;
   $TerrainEditor::dirty = false;
   $TerrainEditor::open = true;
   setCanvasContent(TerrainEditorGui);
   if (Canvas.isMethod("cursorOn"))
      Canvas.cursorOn();
   TerrainEditorMap.push();
   echo("TerrainEditor: open " @ Terrain.terrainFile);
}

function closeTerrainEditor()
{
   if (!$TerrainEditor::open)
      return;
   $TerrainEditor::open = false;
   TerrainEditorMap.pop();
   setCanvasContent(PlayGui);
   if (isObject(DefaultCursor) && Canvas.isMethod("setCursor"))
      Canvas.setCursor(DefaultCursor);
   echo("TerrainEditor: closed");
}

function toggleTerrainEditor()
{
   if ($TerrainEditor::open)
      closeTerrainEditor();
   else
      openTerrainEditor();
}

// Writes the terrain into the user data folder; the next town loads it.
function terrainEditorSave()
{
   %file = terrainEditorUserFile("terrain/town.ter");
   createPath(%file);
   if (!Terrain.save(%file))
   {
      error("TerrainEditor: could not save " @ %file);
      return;
   }
   $pref::TerrainEditor::useShipped = false;
   // Cliff pieces and water tiles are objects of the mission: after a cliff,
   // ramp or water stroke the mission's user copy is written too.
   if (ETerrainEditor.isMissionDirty && isFunction("worldEditorSave") && worldEditorSave())
      ETerrainEditor.isMissionDirty = false;
   ETerrainEditor.isDirty = false;
   $TerrainEditor::dirty = false;
   echo("TerrainEditor: saved " @ %file);
}

// The shipped terrain from the next town on; the saved copy stays.
function terrainEditorShipped()
{
   $pref::TerrainEditor::useShipped = true;
   echo("TerrainEditor: the next town takes the shipped terrain");
}

package TerrainEditorTown
{
   function townClientStarted()
   {
      Parent::townClientStarted();
      if ($TerrainEditor::openWhenReady)
      {
         $TerrainEditor::openWhenReady = false;
         openTerrainEditor();
      }
   }
   function townClientStopped()
   {
      closeTerrainEditor();
      Parent::townClientStopped();
   }
};
activatePackage(TerrainEditorTown);

function terrainEditorKey(%down)
{
   if (%down && $Client::screen $= "mission")
      toggleTerrainEditor();
}

if (isFunction("registerEditor"))
{
   registerEditor("terrain", "Terrain editor", "F12", "openTerrainEditor();");
   registerEditorCommand("terrain", "close", "closeTerrainEditor();");
   registerEditorCommand("terrain", "save", "terrainEditorSave();");
   registerEditorCommand("terrain", "undo", "ETerrainEditor.undo();");
   registerEditorCommand("terrain", "redo", "ETerrainEditor.redo();");
}
else
{
   if (isObject(townMap))
      townMap.bind(keyboard, "F12", terrainEditorKey);
   TerrainEditorMap.bind(keyboard, "F12", terrainEditorKey);
   // Reached from the main menu beside "New town".
   if (isObject(MainMenuBox) && !isObject(MainMenuTerrainEditor))
      MainMenuBox.add(new GuiButtonCtrl(MainMenuTerrainEditor) {
         profile = "GuiButtonProfile";
         position = "305 180";
         extent = "95 40";
         text = "Edit terrain";
         command = "openTerrainEditor();";
      });
}
