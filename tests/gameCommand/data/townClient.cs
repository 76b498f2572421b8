// A player of the town over UDP, with the town's own client scripts: once
// the town is up its goal dialog comes onto the town hall's ghost with the
// goal building's portrait, the task button over the hall brings it again,
// a ping reaches the storehouse's ghost (one naming another object at its
// index does not) and the settlers throw their shadows; as team 2 its
// orders and its dialog are refused, and a met goal's dialog is dropped. Then it picks a settler, orders settlers and builds
// through townOrderMove and townOrderBuild; each answer comes to the town's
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
function T_labelled(%label)
{
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %g = ServerConnection.getObject(%i);
      if (%g.isMemberOfClass("KVGameObj") && %g.getServerLabel() $= %label)
         return %g;
   }
   return 0;
}
function T_onHall(%dialog)
{
   %hall = T_labelled("TownHall");
   for (%i = 0; isObject(%hall) && %i < %hall.NumTaskDialog(); %i++)
      if (%hall.GetTaskDialog(%i) == %dialog)
         return true;
   return false;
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
   // The start's goal dialog comes first (T_pre).
   $T::pre = 0;
}
function TaskListener::HandleTaskDlgMsg(%this, %data, %obj)
{
   %name = isObject(%data) && %data.dlgDataId <= 0 ? %data.GetTaskName() : "";
   %open = $Town::goalDlg;
   Parent::HandleTaskDlgMsg(%this, %data, %obj);
   if (%name $= "" || $T::pre $= "done")
      return;
   // The met goal's dialog is dropped: the open one stays.
   if ($T::metAwaited)
   {
      $T::metAwaited = false;
      echo("C: met dialog " @ %name @ " dropped " @ (!isObject(%data) && $Town::goalDlg $= %open));
      T_pre();
      return;
   }
   %image = $Town::goalDlg.image;
   echo("C: dialog " @ %name @ ": " @ TownGoalText.getValue() @ " on the hall " @ T_onHall($Town::goalDlg) @
      " image " @ (isObject(%image) ? fileBase(%image.stateUp) : "none") @ " in the box " @
      (isObject(%image) && %image.getGroup() == TownGoalBox.getId()));
   T_pre();
}
function townPingArrived(%data, %index, %tries, %since, %serial)
{
   %stale = $T::staleAwaited;
   Parent::townPingArrived(%data, %index, %tries, %since, %serial);
   %g = T_labelled("Storehouse");
   // A ping of another label at the storehouse's index leaves its ping be.
   if (%stale)
   {
      $T::staleAwaited = false;
      echo("C: stale ping dropped " @ (!isObject(%data) && %g.NumTaskDialog() == 1));
      T_pre();
   }
   else if ($T::pingAwaited && %g.NumTaskDialog() > 0 && %g.GetTaskDialog(0).alertType == 1)
   {
      $T::pingAwaited = false;
      echo("C: ping 1 on the storehouse");
      T_pre();
   }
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
   if ($T::pre !$= "done")
   {
      echo("C: team 2 answer " @ %success);
      Parent::onCmdResponse(%this, %success);
      T_pre();
      return;
   }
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

// Before the orders: the goal dialog with its image, the task button, a
// ping, a stale ping, the shadows; then as team 2 a move of its own
// settler, a house and the goal dialog are refused; back in team 1 the
// dialog comes again, and once its goal is met it is dropped.
function T_pre()
{
   $T::pre++;
   switch ($T::pre)
   {
      case 1:
         %over = isObject(TownTaskButton) && TownTaskButton.target == T_labelled("TownHall");
         echo("C: task button over the hall " @ %over);
         TownTaskButton.buttonSelect();
      case 2:
         $T::pingAwaited = true;
         commandToServer('T_Ping');
      case 3:
         $T::staleAwaited = true;
         commandToServer('T_StalePing');
      case 4: T_watchShadows();
      case 5:
         commandToServer('T_Team', 2);
         townAskGoalDialog();
         townOrderMove($T::own1, "-200 -300 0");
      case 6: townOrderBuild(HouseData, "-226 -216 0");
      case 7:
         commandToServer('T_Team', 1);
         townAskGoalDialog();
      // The goal is met before the player asks for its dialog again.
      case 8:
         $T::metAwaited = true;
         commandToServer('T_MeetGoal');
         townAskGoalDialog();
      default:
         $T::pre = "done";
         $T::step = 0;
         T_next();
   }
}

// Every settler's ghost throws its shadow.
function T_watchShadows()
{
   %all = 0;
   %shadows = 0;
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %g = ServerConnection.getObject(%i);
      if (%g.isMemberOfClass("KVGameObj") && %g.getDataBlock().getName() $= "SettlerData")
      {
         %all++;
         %shadows += %g.hasShadow();
      }
   }
   if (%all == 0 || %shadows < %all)
   {
      schedule(100, 0, T_watchShadows);
      return;
   }
   echo("C: settler shadows " @ %shadows @ " of " @ %all);
   // The zoom key: the server zooms this player's own camera.
   %cmp = ServerConnection.getControlObject().getCameraCmp();
   $T::zoom = %cmp.getZoomPos();
   zoomOut(1);
   T_watchZoom(%cmp);
}
function T_watchZoom(%cmp)
{
   if (%cmp.getZoomPos() == $T::zoom)
   {
      schedule(100, 0, T_watchZoom, %cmp);
      return;
   }
   echo("C: zoomed out from " @ $T::zoom @ " to " @ %cmp.getZoomPos());
   T_pre();
}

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
      // Clear ground by the ring rule, its cells held by a footprint.
      case 8: commandToServer('T_Hold');
      case 9: townOrderBuild(StonecutterData, "-250 -310 0");
      // 10 wood left.
      case 10: townOrderBuild(FarmData, "-200 -250 0");
      case 11: $T::woodAwaited = 10;
      default: T_watchSettlers();
   }
}

// Once the held house's ghost is here, the preview on the client's own grid
// is red over it and green on the clear ground; then the order goes past it.
function clientCmdT_Held(%point, %clear)
{
   if (!T_buildingAt("HouseData", %point))
   {
      schedule(100, 0, clientCmdT_Held, %point, %clear);
      return;
   }
   echo("C: preview over held ground " @ T_preview(%point) @ ", on clear ground " @ T_preview(%clear));
   townOrderBuild(HouseData, %point);
}
function T_preview(%point)
{
   %p = kvgNewClientObject("", HouseData, 1);
   %p.setTransform(%point SPC "0 0 1 0");
   %green = CanPlaceObject(%p);
   %p.delete();
   return %green ? "green" : "red";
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
// business, not to the point it was ordered to. Each arrival counts once seen: a settler back at its work may
// have left its point before the other reaches its own.
function T_watchSettlers()
{
   if (townDistance($T::own1.getPosition(), $T::target) <= 12)
      $T::own1Arrived = true;
   if (townDistance($T::own2.getPosition(), "-236 -250 0") <= 12)
      $T::own2Arrived = true;
   if (!$T::own1Arrived || !$T::own2Arrived)
   {
      schedule(100, 0, T_watchSettlers);
      return;
   }
   echo("C: own settlers arrived, stranger " @ (townDistance($T::stranger.getPosition(), "-200 -200 0") < 8 ? "went" : "stayed away"));
   // The minimap as shown now, with its icons (the case counts them).
   screenShot(getUserDataDirectory() @ "/joined.png", "PNG");
   echo("M: minimap " @ TownMinimap.getGlobalPosition() SPC TownMinimap.getExtent());
   ServerConnection.delete("client done");
   quit();
}

joinTown("IP:127.0.0.1:" @ $Game::argv2);
schedule(300000, 0, quit);
