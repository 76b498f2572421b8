// The town's HUD (content/client/ui/townHud.gui) over the play view, with a
// town's resources and a selected object's panel filled in; writes a
// screenshot into the folder named by the second command word, raises the
// wood count and writes a second one, then quits.
enableWinConsole(true);
$pref::Video::displayDevice = "OpenGL";
$pref::Video::resolution = "800 600 32";
$pref::Video::fullScreen = 0;
$GUI::fontCacheDirectory = $Game::argv2;

datablock KVResourceData(HudTown) { woodCount = 40; woodMax = 500; stoneCount = 15; stoneMax = 500;
   foodCount = 22; foodMax = 500; goldCount = 300; goldMax = 9000; happinessCount = 120; };
new KVResourceStack(Town) { dataBlock = HudTown; };
Town.initialize();

function woodCap() { return Town.getResource().GetResource(2); }
function shoot(%name, %line) { screenShot($Game::argv2 @ "/" @ %name @ ".png", "PNG"); echo("T: " @ %line); }
function raiseWood()
{
   woodCap().increaseCount(8);
   schedule(1500, 0, shoot, "town_after", "after " @ woodCap().getCount());
   schedule(2000, 0, quit);
}

if (createCanvas("kvgame town hud")) {
   Canvas.renderFront(true);
   exec("client/ui/profiles.cs");
   exec("client/ui/playGui.gui");
   exec("client/ui/townHud.gui");
   townHudShow(true);
   TownSelectionPanel.visible = true;
   TownSelectionName.stateUp = "Woodcutter's hut";
   TownSelectionProduction.stateUp = "Wood: 2 a minute";
   TownSelectionPortrait.imagePath = "hud/portrait_woodcutter";
   Canvas.setContent(PlayGui);
   schedule(1500, 0, shoot, "town_before", "ready " @ woodCap().getCount());
   schedule(2000, 0, raiseWood);
} else {
   echo("T: no window");
   quit();
}
