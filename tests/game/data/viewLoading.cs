// Puts the game's 3-D view on the canvas before any connection, control
// object or camera exists (as while a mission loads), lets frames pass and
// writes a screenshot to the file named by the second command-line word.
enableWinConsole(true);
$pref::Video::displayDevice = "OpenGL";
$pref::Video::resolution = "800 600 32";
$pref::Video::fullScreen = 0;

function shoot()
{
   screenShot($Game::argv2, "PNG");
   echo("V: shot after " @ $TSControl::frameCount @ " views");
   quit();
}

if (createCanvas("kvgame view"))
{
   new GuiControlProfile(ViewProfile) { opaque = false; };
   new GuiNoMouseCtrl(ViewRoot) { profile = ViewProfile; extent = "800 600"; };
   %view = new GameTSCtrl(PlayView) { profile = ViewProfile; extent = "800 600"; };
   ViewRoot.add(%view);
   echo("V: " @ %view.getClassName());
   Canvas.setContent(ViewRoot);
   schedule(1500, 0, shoot);
}
else
{
   echo("V: no window");
   quit();
}
