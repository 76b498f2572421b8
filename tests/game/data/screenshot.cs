// Opens the window, shows a canvas filled with one colour for a few frames
// and writes a screenshot of it to the file named by the second command-line
// word.
enableWinConsole(true);
$pref::Video::displayDevice = "OpenGL";
$pref::Video::resolution = "800 600 32";
$pref::Video::fullScreen = 0;

function shoot()
{
   screenShot($Game::argv2, "PNG");
   echo("S: shot " @ $Game::argv2);
   quit();
}

if (createCanvas("kvgame screenshot"))
{
   new GuiControlProfile(ShotProfile) { opaque = true; fillColor = "200 40 40"; };
   new GuiControl(ShotContent) { profile = ShotProfile; extent = "800 600"; };
   Canvas.setContent(ShotContent);
   schedule(100, 0, shoot);
}
else
{
   echo("S: no window");
   quit();
}
