// Writes seed saved games of the saved-game fuzz target with the game's own
// save functions (the sections of subsystems not built yet are empty). From
// the repository's root, with the game built:
//   build/run/kvgame $PWD/tests/gameProfiles/fuzz/makeSaveSeeds.cs
//   mv build/run/saveSeeds/*.sav tests/gameProfiles/fuzz/savedgame_corpus/
enableWinConsole(true);
createPath("saveSeeds/");
// The disaster manager is not built: its section is empty.
function SaveDisasterManager() { return true; }
function saveSeed(%name, %sandbox)
{
   kvgSetSandbox(%sandbox);
   kvgStartSaveGame("saveSeeds/" @ %name @ ".sav");
   kvgSaveGame();
   kvgSaveInt(42);
   kvgSaveFloat(1.5);
   kvgSaveBool(true);
   kvgSaveString("the mill by the river");
   echo("seed " @ %name @ ": " @ kvgStopSaveGame());
}
saveSeed("town", 0);
saveSeed("sandbox", 1);
quit();
