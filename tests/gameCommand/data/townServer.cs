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
   $T::storehousePing = 1;
   townPing(Storehouse, 1);
}
// The storehouse's ping stands while the case looks at it: the town's own
// ping tick would otherwise take it away as soon as it next runs.
package T_StandingPing {
function townPingOf(%obj)
{
   if (%obj == Storehouse.getId() && $T::storehousePing)
      return $T::storehousePing;
   return Parent::townPingOf(%obj);
}
};
activatePackage(T_StandingPing);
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
// Ground the ring rule finds clear, where a house's footprint would stand,
// taken by a footprint the ring rule does not see (no object of the town):
// the client is told the point and orders a house there.
function serverCmdT_Hold(%client)
{
   for (%r = 0; %r <= 90 && %p $= ""; %r += 6)
      for (%a = 0; %a < 24 && %p $= ""; %a++)
      {
         %at = (-256 + %r * mCos(%a * 0.2618)) SPC (-236 + %r * mSin(%a * 0.2618));
         if (townGroundClear(%at, 10) && townFootprintClear(HouseData, %at))
            %p = %at SPC getTerrainHeight(%at);
      }
   new KVGameObj(T_Held) { dataBlock = HouseData; position = %p; teamNumber = 1; placeFootprint = true; };
   echo("S: held " @ %p);
   // And ground a house may stand on, for the client's preview, with no
   // building's footprint beside it (28 units from any centre: a house's
   // ground is 16 units, the hall's 24), so that where a building under
   // construction stands on the client by then does not decide the colour.
   for (%r = 0; %r <= 90 && %clear $= ""; %r += 6)
      for (%a = 0; %a < 24 && %clear $= ""; %a++)
      {
         %at = (-256 + %r * mCos(%a * 0.2618)) SPC (-236 + %r * mSin(%a * 0.2618));
         if (townGroundClear(%at, 28) && townFootprintClear(HouseData, %at))
            %clear = %at SPC getTerrainHeight(%at);
      }
   echo("S: clear " @ %clear);
   commandToClient(%client, 'T_Held', %p, %clear);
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
