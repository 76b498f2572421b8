// The town's own server in a process of its own, for players over UDP: the
// bundled town with one stranger, a settler of team 2 near the others.
enableWinConsole(true);
exec("client/defaults.cs");
exec("server/init.cs");
if (!createTownServer($pref::Town::mission))
   quit();
TownObjects.add(new KVGameObj(Stranger) { dataBlock = "SettlerData"; position = "-250 -280 0"; teamNumber = 2; });
placeOnTerrain(TownObjects);
townReadyObject(Stranger);
townHost($Game::argv2);
// The test player's own levers: a ping of the storehouse, one at its index
// that names another object (as one whose ghost went and whose index was
// taken again would), its team, and the current goal met.
function serverCmdT_Ping(%client)
{
   townPing(Storehouse, 1);
}
function serverCmdT_StalePing(%client)
{
   %data = new KVTaskDlgData() { alertType = 0; dlgDataId = %client.getGhostID(Storehouse) + 1; objectLabel = "Gone"; };
   MsgSender.postMsgTo(%client, $MSG_TASKDLG, %data.getId(), 0);
   %data.delete();
}
function serverCmdT_MeetGoal(%client)
{
   KVGCompleteTask($Town::goal[$Town::goalStep]);
   echo("S: goal met " @ $Town::goal[$Town::goalStep]);
}
function serverCmdT_Team(%client, %team)
{
   kvgSetConnectionTeam(%client, %team);
   echo("S: team " @ %team);
}
// The pair ends with its client.
package TownPair {
function GameConnection::onDrop(%this, %reason)
{
   Parent::onDrop(%this, %reason);
   if (%this.getAddress() !$= "local")
      quit();
}
};
activatePackage(TownPair);
schedule(300000, 0, quit);
function onExit()
{
   destroyServer();
}
