// Entry script of the bundled demo content. The console window shows every
// console line on standard output.
//
// Words on the command line (after an optional entry script):
//   -demo   start the demo mission at once instead of waiting on the menu
//   -quit   end once the menu (or, with -demo, the mission) is up
//   -prefs <file>   read and write the preferences there
//   -jSave <file>   record this session as a journal
//   -jPlay <file>   play a recorded journal back (the game ends with it)
enableWinConsole(true);
echo("kvgame demo content");
echo("Build " @ $BuildVersion @ ", " @ getVersionString() @ " (" @ getCompileTimeString() @ ")");

$Demo::autoStart = false;
$Demo::quitWhenReady = false;
$Demo::prefsFile = "client/prefs.cs";
for (%i = 1; %i < $Game::argc; %i++)
{
   %word = $Game::argv[%i];
   if (%word $= "-demo")
      $Demo::autoStart = true;
   else if (%word $= "-quit")
      $Demo::quitWhenReady = true;
   else if (%word $= "-prefs" && %i + 1 < $Game::argc)
      $Demo::prefsFile = $Game::argv[%i++];
   else if (%word $= "-jSave" && %i + 1 < $Game::argc)
      saveJournal($Game::argv[%i++]);
   else if (%word $= "-jPlay" && %i + 1 < $Game::argc)
      playJournal($Game::argv[%i++], true);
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
if (isFile($Demo::prefsFile))
   exec($Demo::prefsFile);
exec("server/init.cs");
exec("client/init.cs");

// Called by the engine when it shuts the game down.
function onExit()
{
   if (isFunction("destroyServer"))
      destroyServer();
   if (isObject(moveMap))
      moveMap.delete();
   if ($Client::haveAudio && isFunction("OpenALShutdownDriver"))
      OpenALShutdownDriver();
   export("$pref::*", $Demo::prefsFile, false);
   echo("kvgame demo content: goodbye");
}

initClient();
