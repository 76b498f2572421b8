// Every hook slot the game's systems declare is filled once the game has
// started as the bundled content starts it (run by
// tests/support/runGameScript.cmake): the line names the slots still empty.
enableWinConsole(true);
for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
   kvgLoadXML();
kvgBuildObjectSystem();
kvgBuildMessageRouter();
kvgRegisterObjectMsgs();
kvgBuildObjectDatabase();
kvgLoadObjectStrings();
kvgBuildAISystem();
echo("H: " @ (kvgHookCount() > 100) @ " declared, empty: [" @ kvgUnsetHooks() @ "]");
quit();
