// A HUD over a stand-in play view: a panel with a build button (text, focus
// look, tooltip, command) and the wood count of the town's resources, and a
// panel whose bitmap (the wood icon, transparent at its corners) lets a
// click through to the view. Reports what it sees with "H: " lines and
// writes screenshots into the folder named by the second command word.
enableWinConsole(true);
$pref::Video::displayDevice = "OpenGL";
$pref::Video::resolution = "800 600 32";
$pref::Video::fullScreen = 0;
$GUI::fontCacheDirectory = $Game::argv2;
$Scripts::ignoreDSOs = true;

new GuiControlProfile(GuiDefaultProfile) { fontType = "DejaVu Sans"; fontSize = 16; fontColor = "0 0 0";
   modal = true; };
new GuiControlProfile(GuiToolTipProfile) { fontType = "DejaVu Sans"; fontSize = 14; fontColor = "0 0 0";
   opaque = true; fillColor = "255 255 200"; border = 1; borderColor = "0 0 0"; };
new GuiControlProfile(ViewProfile) { opaque = true; fillColor = "40 90 40"; };
new GuiControlProfile(HudButtonProfile) { fontType = "DejaVu Sans"; fontSize = 20; justify = "center";
   fontColor = "20 20 20"; fontColorHL = "200 30 30"; };
new GuiControlProfile(HudCountProfile) { fontType = "DejaVu Sans"; fontSize = 20; justify = "center";
   fontColor = "255 255 255"; };

datablock KVResourceData(HudTown) { woodCount = 12; woodMax = 500; };
new KVResourceStack(Town) { dataBlock = HudTown; };
Town.initialize();

new KVResourceState(WoodCount) { resourceType = 2; showCurrent = true; imagePath = "hud/res_wood"; };

// Made once the window is up, so that the panels' textures are made in its
// OpenGL context.
function makeHud()
{
   new GuiMouseEventCtrl(HudView) {
      profile = "ViewProfile"; position = "0 0"; extent = "800 600";
      new KVHud(BuildPanel) {
         position = "100 100"; extent = "300 120"; color = "0.2 0.2 0.5 1"; colorFill = true;
         new KVText(BuildButton) {
            profile = "HudButtonProfile"; position = "20 20"; extent = "160 40";
            stateUp = "Build"; stateFocus = "Build!"; renderColor = true; color = "1 1 1 1";
            tooltip = "Build a house"; tooltipProfile = "GuiToolTipProfile"; hovertime = 0; tippanel = true;
            command = "buildPressed();";
         };
         new KVSpecial(WoodItem) {
            profile = "HudCountProfile"; position = "200 20"; extent = "80 80"; stateUp = "WoodCount";
         };
      };
      // Under the icon's right half: a panel whose plain child reports clicks.
      new KVHud(BackPanel) {
         position = "564 80"; extent = "96 170"; color = "0.6 0.3 0.1 1"; colorFill = true;
         new GuiMouseEventCtrl(BackPanelArea) { position = "0 0"; extent = "96 170"; };
      };
      new KVHud(IconPanel) {
         position = "500 100"; extent = "128 128"; bitmap = "hud/res_wood"; transparentInput = false;
      };
   };
}

function woodCap() { return Town.getResource().GetResource(2); }
function BuildButton::onToolTipBegin(%this)
{
   echo("H: tooltip");
   schedule(1500, 0, shoot, "hover", "hovered");
}
function BackPanelArea::onMouseDown(%this, %mod, %pos, %clicks) { echo("H: back panel " @ %pos); }
function buildPressed() { $presses++; echo("H: command " @ $presses); }
// A click that reaches the view: the town gains wood; a later frame shows it.
function HudView::onMouseDown(%this, %mod, %pos, %clicks)
{
   echo("H: view " @ %pos);
   woodCap().increaseCount(25);
   schedule(1500, 0, shoot, "wood", "wood shot " @ woodCap().getCount());
}
function shoot(%name, %line) { screenShot($Game::argv2 @ "/" @ %name @ ".png", "PNG"); echo("H: " @ %line); }

if (createCanvas("kvgame hud window")) {
   Canvas.renderFront(true);
   makeHud();
   Canvas.setContent(HudView);
   schedule(1500, 0, shoot, "before", "ready");
} else {
   echo("H: no window");
   quit();
}
