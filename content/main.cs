// Entry script of the bundled demo content. The console window shows every
// console line on standard output.
//
// Words on the command line (after an optional entry script):
//   -demo   start the demo mission at once instead of waiting on the menu
//   -quit   end once the menu (or, with -demo, the mission) is up
enableWinConsole(true);
echo("kvgame demo content");
echo("Build " @ $BuildVersion @ ", " @ getVersionString() @ " (" @ getCompileTimeString() @ ")");

$Demo::autoStart = false;
$Demo::quitWhenReady = false;
for (%i = 1; %i < $Game::argc; %i++)
{
   %word = $Game::argv[%i];
   if (%word $= "-demo")
      $Demo::autoStart = true;
   else if (%word $= "-quit")
      $Demo::quitWhenReady = true;
}

// True when the engine has the class: makes (and drops) one object of it.
function classExists(%class)
{
   %obj = eval("return new " @ %class @ "();");
   if (!isObject(%obj))
      return false;
   %obj.delete();
   return true;
}

exec("client/defaults.cs");
if (isFile("client/prefs.cs"))
   exec("client/prefs.cs");
exec("server/init.cs");
exec("client/init.cs");

// Called by the engine when it shuts the game down.
function onExit()
{
   if (isFunction("destroyServer"))
      destroyServer();
   if (isObject(moveMap))
      moveMap.delete();
   export("$pref::*", "client/prefs.cs", false);
   echo("kvgame demo content: goodbye");
}

initClient();
