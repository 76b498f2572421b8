// A player of the town over UDP, with the town's own client scripts: once
// the town is up it picks a settler, orders settlers and builds through
// townOrderMove and townOrderBuild; each answer comes to the town's
// onCmdResponse and starts the next step. The HUD and the build menu show
// the counts the server sends. Lines "C: ..." tell what the client sees.
exec("main.cs");
// This player writes no preferences.
function onExit()
{
   if (isObject(ServerConnection))
      ServerConnection.delete();
}

// Ghosts of the town: the settlers of a team, and the buildings of a kind
// near a point.
function T_settlers(%team)
{
   %list = "";
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %g = ServerConnection.getObject(%i);
      if (%g.isMemberOfClass("KVGameObj") && %g.getDataBlock().getName() $= "SettlerData" && %g.teamNumber == %team)
         %list = trim(%list SPC %g.getId());
   }
   return %list;
}
function T_buildingAt(%kind, %point)
{
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %g = ServerConnection.getObject(%i);
      if (%g.isMemberOfClass("KVGameObj") && %g.getDataBlock().getName() $= %kind &&
         townDistance(%g.getPosition(), %point) < 2)
         return %g;
   }
   return 0;
}

package TownPlayer {
function townClientStarted()
{
   Parent::townClientStarted();
   %own = T_settlers(1);
   $T::own1 = getWord(%own, 0);
   $T::own2 = getWord(%own, 1);
   $T::stranger = getWord(T_settlers(2), 0);
   echo("C: town with " @ getWordCount(%own) @ " own settlers and " @ getWordCount(T_settlers(2)) @ " stranger");
   // The play view's pick finds a settler's ghost, which is the selection.
   $T::picked = townPick($T::own1.getPosition());
   echo("C: picked own settler " @ ($T::picked == $T::own1));
   T_hud();
   $T::step = 0;
   T_next();
}
// The counts and the build menu come from the server's state messages.
function clientCmdTownState(%state)
{
   Parent::clientCmdTownState(%state);
   if ($T::woodAwaited !$= "" && $Town::wood == $T::woodAwaited)
   {
      $T::woodAwaited = "";
      T_hud();
      T_next();
   }
}
function CmdStateTracker::onCmdResponse(%this, %success)
{
   echo("C: answer " @ $T::step @ " " @ %success);
   Parent::onCmdResponse(%this, %success);
   T_next();
}
function townAlert(%text)
{
   Parent::townAlert(%text);
   if (%text !$= "")
      echo("C: alert " @ %text);
}
};
activatePackage(TownPlayer);

$T::target = "-240 -250 0";
function T_next()
{
   $T::step++;
   switch ($T::step)
   {
      case 1: townOrderMove($T::picked SPC $T::own2, $T::target);
      case 2: townOrderMove($T::stranger, "-200 -200 0");
      case 3: townOrderMove($T::own2 SPC $T::stranger, "-236 -250 0");
      // The town hall is no kind of the build menu.
      case 4: townOrderBuild(TownHallData, "-200 -250 0");
      case 5: townOrderBuild(HouseData, "-226 -216 0");
      // On the town hall's ground.
      case 6: townOrderBuild(HouseData, "-256 -256 0");
      case 7: T_watchHouse();
      case 8: townOrderBuild(StonecutterData, "-250 -310 0");
      // 10 wood left.
      case 9: townOrderBuild(FarmData, "-200 -250 0");
      case 10: $T::woodAwaited = 10;
      default: T_watchSettlers();
   }
}

// The HUD's wood and the farm's button.
function T_hud()
{
   echo("C: hud wood " @ TownHudStock.getResource().GetResource(2).getCount() @ ", " @ TownBuildFarm.tooltip @
      " greyed " @ TownBuildFarm.disabled);
}

// The house's ghost comes once the server has placed it.
function T_watchHouse()
{
   if (!T_buildingAt("HouseData", "-226 -216 0"))
   {
      schedule(100, 0, T_watchHouse);
      return;
   }
   echo("C: house at -226 -216");
   T_next();
}

// The own settlers walk to their points (they stop near where others stand); the stranger goes about its own
// business, not to the point it was ordered to.
function T_watchSettlers()
{
   if (townDistance($T::own1.getPosition(), $T::target) > 12 || townDistance($T::own2.getPosition(), "-236 -250 0") > 12)
   {
      schedule(100, 0, T_watchSettlers);
      return;
   }
   echo("C: own settlers arrived, stranger " @ (townDistance($T::stranger.getPosition(), "-200 -200 0") < 8 ? "went" : "stayed away"));
   ServerConnection.delete("client done");
   quit();
}

joinTown("IP:127.0.0.1:" @ $Game::argv2);
schedule(300000, 0, quit);
