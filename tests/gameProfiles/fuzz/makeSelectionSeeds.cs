// Makes the game write a seed selection file of the selection fuzz target
// with its own profile functions: two profiles, the second one current.
// From the repository's root, with the game built:
//   rm -rf /tmp/kvSelectionSeeds
//   XDG_DATA_HOME=/tmp/kvSelectionSeeds build/run/kvgame $PWD/tests/gameProfiles/fuzz/makeSelectionSeeds.cs
//   cp "/tmp/kvSelectionSeeds/kvgame/Saved Games/Brookfen Tarrowin/Profiles/profiles.dat" \
//      tests/gameProfiles/fuzz/selection_corpus/second.dat
enableWinConsole(true);
function initializeProfile() {}
function kvgGetSaveProfilePath() { return ""; }
// The settings first: the profile manager reads its own from them.
for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
   kvgLoadXML();
kvgInitSaveRootDir();
kvgBuildProfileManager();
kvgCreateProfile("Alice");
kvgCreateProfile("Bob");
echo("current profile: " @ kvgSetCurrentProfile(1) SPC kvgGetCurrentProfileName());
quit();
