// The mission-area editor over the town: F8 (or the main menu's "Editors"
// list) opens it. The map shows the terrain's heights, the placed objects,
// the camera and the mission area, whose handles resize it and whose inside
// moves it; a click outside editing moves the camera there. "Centre the
// world" moves the whole mission so that the area's middle is the origin.

// The editor's pointers (the world editor's when it made them), each with
// its picture of content/hud/makeHud.py and the point it shows.
$MissionAreaEditor::cursors = "EditorHandCursor hand 9 3 EditorMoveCursor move 12 12 EditorUpDownCursor updown 12 12 "
   @ "EditorLeftRightCursor leftright 12 12 EditorDiagRightCursor diagright 12 12 EditorDiagLeftCursor diagleft 12 12";
for ($MissionAreaEditor::i = 0; $MissionAreaEditor::i < getWordCount($MissionAreaEditor::cursors); $MissionAreaEditor::i += 4)
   if (!isObject(getWord($MissionAreaEditor::cursors, $MissionAreaEditor::i)))
      eval("new GuiCursor(" @ getWord($MissionAreaEditor::cursors, $MissionAreaEditor::i) @ ") { bitmapName = \"hud/cursor_"
         @ getWord($MissionAreaEditor::cursors, $MissionAreaEditor::i + 1) @ "\"; hotSpot = \""
         @ getWords($MissionAreaEditor::cursors, $MissionAreaEditor::i + 2, $MissionAreaEditor::i + 3) @ "\"; };");

new GuiControl(MissionAreaEditorDlg) {
   profile = "TownBarProfile";
   position = "0 0";
   extent = "800 600";
   horizSizing = "width"; vertSizing = "height";
   new GuiControl(MissionAreaEditorWindow) {
      profile = "TownPanelProfile";
      position = "476 40";
      extent = "316 400";
      horizSizing = "left";
      new GuiTextCtrl() { profile = "GuiTextProfile"; position = "8 4"; extent = "300 20"; text = "Mission area"; };
      new MissionAreaEditor(MissionAreaEditorMap) {
         profile = "GuiDefaultProfile"; position = "8 28"; extent = "300 300";
         squareBitmap = true; enableEditing = true; renderCamera = true;
      };
      new GuiTextCtrl(MissionAreaEditorText) { profile = "GuiTextProfile"; position = "8 332"; extent = "300 20"; text = ""; };
      new GuiButtonCtrl(MissionAreaEditorCentre) {
         profile = "GuiButtonProfile"; position = "8 360"; extent = "180 30";
         text = "Centre the world"; command = "MissionAreaEditorMap.centerWorld();";
      };
      new GuiButtonCtrl(MissionAreaEditorClose) {
         profile = "GuiButtonProfile"; position = "196 360"; extent = "112 30";
         text = "Close"; command = isFunction("registerEditor") ? "closeEditor();" : "missionAreaEditorClose();";
      };
   };
};

function MissionAreaEditorMap::onUpdate(%this, %area)
{
   MissionAreaEditorText.setText("Area " @ %area);
   echo("Mission area: " @ %area);
}

function MissionAreaEditorMap::onWorldOffset(%this, %offset)
{
   echo("Mission area: world moved by " @ %offset);
}

function missionAreaEditorOpen()
{
   if (!isObject(Terrain) || !isObject(MissionArea))
   {
      if ($Client::screen $= "menu" && isFunction("startTown"))
      {
         MainMenuGui::onNewTown();
         missionAreaEditorOpenWhenReady(0);
      }
      return;
   }
   if (MissionAreaEditorDlg.isAwake())
      return;
   if (isFunction("editorScreenBelowBar"))
      editorScreenBelowBar();
   Canvas.pushDialog(MissionAreaEditorDlg);
}

function missionAreaEditorOpenWhenReady(%tries)
{
   if (isObject(Terrain) && isObject(LocalClientConnection) && isObject(LocalClientConnection.getControlObject()))
      missionAreaEditorOpen();
   else if (%tries < 600)
      schedule(100, 0, missionAreaEditorOpenWhenReady, %tries + 1);
}

function missionAreaEditorClose()
{
   if (MissionAreaEditorDlg.isAwake())
      Canvas.popDialog(MissionAreaEditorDlg);
   if (isFunction("editorScreenBack"))
      editorScreenBack();
}

function missionAreaEditorToggle(%down)
{
   if (!%down)
      return;
   if (MissionAreaEditorDlg.isAwake())
      missionAreaEditorClose();
   else
      missionAreaEditorOpen();
}

if (isFunction("registerEditor"))
{
   registerEditor("missionArea", "Mission area", "F8", "missionAreaEditorOpen();");
   registerEditorCommand("missionArea", "close", "missionAreaEditorClose();");
}
else
   GlobalActionMap.bind(keyboard, "F8", missionAreaEditorToggle);
