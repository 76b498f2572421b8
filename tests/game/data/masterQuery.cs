// The game of the "master-query" case: asks the master on 127.0.0.1 at the
// port in its last argument for servers of game type "Town", mission type
// "Build", from arguments in locals, as the browser's scripts call it. The
// "start" status call makes texts longer than any before, so that the
// script's string stack grows (and moves) while the query needs them.
enableWinConsole(true);
setNetPort(0);
$Pref::Master0 = "2:IP:127.0.0.1:" @ $Game::argv[$Game::argc - 1];
function onServerQueryStatus(%status, %message, %value)
{
   if (%status $= "start")
   {
      %b = "x";
      for (%i = 0; %i < 20; %i++)
         %b = %b @ %b;
   }
   echo("Q: status " @ %status);
}
function askMaster(%game, %mission)
{
   %min = 0;
   %max = 255;
   queryMasterServer(0, %game, %mission, %min, %max, 16, -1, 0, 0, 0);
}
askMaster("Town", "Build");
