// The terraformer over the town: F9 (or the main menu's "Editors" list)
// opens it. Generate fills a register with fractal noise and previews it,
// Apply puts it into the town's terrain and paints its materials from
// height and slope masks, Save writes the terrain into the user data folder
// (the shipped terrain stays as shipped), and the next town loads that copy.

// The user data copy of a shipped file (the world editor's rule when it is
// there).
function terraformerUserFile(%shippedPath)
{
   if (isFunction("editorUserFile"))
      return editorUserFile(%shippedPath);
   return getUserDataDirectory() @ "/" @ %shippedPath;
}

// The town's terrain: the user copy when one was saved (the terrain
// editor's rule when it is there).
if (!isFunction("townTerrainFile"))
   eval("function townTerrainFile(%shipped) { %user = terraformerUserFile(%shipped);" @
        " if ($pref::TerrainEditor::useShipped || !isFile(%user)) return %shipped;" @
        " echo(\"Town: terrain \" @ %user); return %user; }");

$Terraformer::shippedTerrain = "terrain/town.ter";
// Heights from 12 to 36: the town's camera looks down on them, and the
// river's surface at 19 floods the hollows.
$Terraformer::baseHeight = 12;
$Terraformer::heightRange = 24;

if (!isObject(TerraformerEditProfile))
   new GuiControlProfile(TerraformerEditProfile : GuiDefaultProfile) {
      opaque = true;
      border = true;
      fillColor = "20 28 36 255";
      justify = "left";
      canKeyFocus = true;
   };

new GuiControl(TerraformerDlg) {
   profile = "TownBarProfile";
   position = "0 0";
   extent = "800 600";
   horizSizing = "width"; vertSizing = "height";
   new GuiControl(TerraformerWindow) {
      profile = "TownPanelProfile";
      position = "520 40";
      extent = "272 506";
      horizSizing = "left";
      new GuiTextCtrl() { profile = "GuiTextProfile"; position = "8 4"; extent = "256 20"; text = "Terraformer"; };
      new GuiTerrPreviewCtrl(TerraformerPreview) { profile = "GuiDefaultProfile"; position = "8 28"; extent = "256 256"; };
      new GuiTextCtrl() { profile = "GuiTextProfile"; position = "8 292"; extent = "90 20"; text = "Seed"; };
      new GuiTextEditCtrl(TerraformerSeed) { profile = "TerraformerEditProfile"; position = "100 292"; extent = "164 20"; text = "7"; };
      new GuiTextCtrl() { profile = "GuiTextProfile"; position = "8 316"; extent = "90 20"; text = "Frequency"; };
      new GuiTextEditCtrl(TerraformerFrequency) { profile = "TerraformerEditProfile"; position = "100 316"; extent = "164 20"; text = "3"; };
      new GuiTextCtrl() { profile = "GuiTextProfile"; position = "8 340"; extent = "90 20"; text = "Roughness"; };
      new GuiTextEditCtrl(TerraformerRoughness) { profile = "TerraformerEditProfile"; position = "100 340"; extent = "164 20"; text = "0.5"; };
      new GuiButtonCtrl(TerraformerGenerate) {
         profile = "GuiButtonProfile"; position = "8 372"; extent = "124 28";
         text = "Generate"; command = "terraformerGenerate();";
      };
      new GuiButtonCtrl(TerraformerApply) {
         profile = "GuiButtonProfile"; position = "140 372"; extent = "124 28";
         text = "Apply"; command = "terraformerApply();";
      };
      new GuiButtonCtrl(TerraformerSave) {
         profile = "GuiButtonProfile"; position = "8 408"; extent = "124 28";
         text = "Save"; command = "terraformerSave();";
      };
      new GuiButtonCtrl(TerraformerClose) {
         profile = "GuiButtonProfile"; position = "140 408"; extent = "124 28";
         text = "Close"; command = isFunction("registerEditor") ? "closeEditor();" : "terraformerClose();";
      };
      new GuiButtonCtrl(TerraformerShipped) {
         profile = "GuiButtonProfile"; position = "8 444"; extent = "256 28";
         text = "Shipped terrain"; command = "terraformerShippedTerrain();";
      };
      new GuiTextCtrl(TerraformerStatus) { profile = "GuiTextProfile"; position = "8 478"; extent = "256 20"; text = ""; };
   };
};

function terraformerStatus(%text)
{
   TerraformerStatus.setText(%text);
   echo("Terraformer: " @ %text);
}

function terraformerOpen()
{
   // From the menus the town is started first.
   if (!isObject(Terrain))
   {
      if ($Client::screen $= "menu" && isFunction("startTown"))
      {
         MainMenuGui::onNewTown();
         terraformerOpenWhenReady(0);
      }
      return;
   }
   if (TerraformerDlg.isAwake())
      return;
   if (!isObject(TF))
      new Terraformer(TF);
   if (isFunction("editorScreenBelowBar"))
      editorScreenBelowBar();
   Canvas.pushDialog(TerraformerDlg);
   // The preview starts from the town's own heights.
   TF.setTerrainInfo(256, Terrain.getSquareSize(), $Terraformer::baseHeight, $Terraformer::heightRange, 0);
   TF.terrainData(0);
   TF.previewScaled(TerraformerPreview, 0);
   terraformerStatus("open");
}

function terraformerOpenWhenReady(%tries)
{
   if (isObject(Terrain) && isObject(LocalClientConnection) && isObject(LocalClientConnection.getControlObject()))
      terraformerOpen();
   else if (%tries < 600)
      schedule(100, 0, terraformerOpenWhenReady, %tries + 1);
}

function terraformerClose()
{
   if (TerraformerDlg.isAwake())
      Canvas.popDialog(TerraformerDlg);
   if (isFunction("editorScreenBack"))
      editorScreenBack();
}

function terraformerToggle(%down)
{
   if (!%down)
      return;
   if (isObject(TerraformerDlg) && TerraformerDlg.isAwake())
      terraformerClose();
   else
      terraformerOpen();
}

// Register 0: fBm of the fields' seed, frequency and roughness.
function terraformerGenerate()
{
   if (!isObject(TF))
      return;
   %seed = mFloor(TerraformerSeed.getValue());
   TF.fBm(0, TerraformerFrequency.getValue(), TerraformerRoughness.getValue(), "Normal", %seed);
   TF.previewScaled(TerraformerPreview, 0);
   terraformerStatus("generated seed " @ %seed);
}

// Register 0 into the terrain; grass on the low and gentle ground, rock on
// the slopes and heights, sand by the water.
function terraformerApply()
{
   if (!isObject(TF) || !TF.setTerrain(0))
   {
      terraformerStatus("no terrain to apply to");
      return;
   }
   TF.maskSlope(0, 1, "0 0.2 1 1", false, 0);
   TF.maskHeight(0, 2, "1 1 0.6 0.2 0", false, 0);
   TF.maskHeight(0, 3, "1 0.2 0 0 0", false, 0);
   %painted = TF.setMaterials("2 1 3", "textures/grass textures/rock textures/sand");
   if (isFunction("placeOnTerrain") && isObject(MissionGroup))
      placeOnTerrain(MissionGroup);
   terraformerStatus(%painted ? "applied" : "applied, but the materials were not painted");
}

// The terrain into its user data copy; the mission's copy names it when the
// world editor keeps one.
function terraformerSave()
{
   if (!isObject(Terrain))
      return false;
   %file = terraformerUserFile($Terraformer::shippedTerrain);
   if (!Terrain.save(%file))
   {
      error("Terraformer: could not save " @ %file);
      return false;
   }
   Terrain.terrainFile = %file;
   $pref::TerrainEditor::useShipped = false;
   if (isFunction("worldEditorSave"))
      worldEditorSave();
   terraformerStatus("saved " @ %file);
   return true;
}

// The shipped terrain again: the user copy goes where scripts may delete
// it, else the town is told to pass it by (the terrain editor's rule).
function terraformerShippedTerrain()
{
   %file = terraformerUserFile($Terraformer::shippedTerrain);
   if (isFile(%file) && isFunction("deleteUserDataFile"))
      deleteUserDataFile($Terraformer::shippedTerrain);
   $pref::TerrainEditor::useShipped = isFile(%file);
   terraformerStatus("the next town has the shipped terrain");
}

if (isFunction("registerEditor"))
{
   registerEditor("terraformer", "Terraformer", "F9", "terraformerOpen();");
   registerEditorCommand("terraformer", "close", "terraformerClose();");
   registerEditorCommand("terraformer", "save", "terraformerSave();");
}
else
   GlobalActionMap.bind(keyboard, "F9", terraformerToggle);
