// Opens the window, lets a few frames pass and writes a screenshot of it to
// the file named by the second command-line word.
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
   schedule(100, 0, shoot);
else
{
   echo("S: no window");
   quit();
}
