// Entry script of the bundled demo content. The console window shows every
// console line on standard output.
enableWinConsole(true);
echo("kvgame demo content");
echo("Build " @ $BuildVersion @ ", " @ getVersionString() @ " (" @ getCompileTimeString() @ ")");

// Called by the engine when it shuts the game down.
function onExit()
{
   echo("kvgame demo content: goodbye");
}

quit();
