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
