// A player of a hosted town without a window, over the same wire as the
// game's own:
//   kvgame headlessPlayer.cs <port> [rounds] [seconds]
// joins the town at 127.0.0.1:<port> and plays rounds (1 unless given), each
// a move of up to three of its team's settlers, a move of an object of
// another team (which the server must refuse) and a house at the next point
// of a ring round the town hall; a round starts once the last one's answers
// are in. It stops after the rounds or the seconds (real time), whichever
// come first, and leaves. Lines "P: ..." tell what it does; "P: done ..."
// gives the counts.
enableWinConsole(true);
exec("client/defaults.cs");
exec("server/init.cs");
exec("client/town.cs");

$P::port = $Game::argv2;
$P::rounds = $Game::argc > 3 ? $Game::argv3 : 1;
$P::seconds = $Game::argc > 4 ? $Game::argv4 : 600;
$P::round = 0;
$P::moves = 0;
$P::movesTaken = 0;
$P::foreign = 0;
$P::foreignTaken = 0;
$P::builds = 0;
$P::buildsTaken = 0;
$P::dropped = false;

function onExit()
{
   if (isObject(ServerConnection))
      ServerConnection.delete("done");
}

// The join of joinTown, less the screens.
function P_join()
{
   echo("P: joining 127.0.0.1:" @ $P::port);
   $Client::town = true;
   $Client::remoteTown = true;
   $Pref::Net::BindAddress = "127.0.0.1";
   setNetPort(0);
   townLoadXML();
   kvgBuildObjectSystem();
   kvgBuildMessageRouter();
   kvgRegisterObjectMsgs();
   kvgBuildObjectDatabase();
   kvgBuildCommandSystem(false);
   kvgStartCommandSystem();
   %conn = new GameConnection(ServerConnection);
   %conn.setConnectArgs("headless");
   %conn.connect("IP:127.0.0.1:" @ $P::port);
}

// The settlers of the player's team among the ghosts, and one object of
// another team.
function P_ghosts()
{
   $P::own = "";
   $P::stranger = 0;
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %g = ServerConnection.getObject(%i);
      if (!%g.isMemberOfClass("KVGameObj"))
         continue;
      if (%g.teamNumber == 1 && %g.getDataBlock().getName() $= "SettlerData")
         $P::own = trim($P::own SPC %g.getId());
      else if (%g.teamNumber > 1 && !$P::stranger)
         $P::stranger = %g.getId();
   }
}

package HeadlessPlayer {
// The server hands the camera over once the ghosts are in.
function GameConnection::initialControlSet(%this)
{
   if ($P::started)
      return;
   $P::started = true;
   $P::start = getRealTime();
   $P::hall = newestLabelledGhost(ServerConnection, "TownHall");
   P_ghosts();
   $P::houses = P_houses();
   echo("P: joined with " @ getWordCount($P::own) @ " own settlers, camera " @
      (isObject(%this.getControlObject()) ? %this.getControlObject().getClassName() : "none"));
   P_round();
}
function GameConnection::onConnectionDropped(%this, %reason)
{
   echo("P: dropped: " @ %reason);
   $P::dropped = true;
   quit();
}
function GameConnection::onConnectRequestRejected(%this, %reason)
{
   echo("P: refused: " @ %reason);
   quit();
}
function GameConnection::onConnectRequestTimedOut(%this)
{
   echo("P: no answer from the server");
   quit();
}
function CmdStateTracker::onCmdResponse(%this, %success)
{
   %what = getWord($Town::ordersWaiting, 0);
   Parent::onCmdResponse(%this, %success);
   switch$ (%what)
   {
      case "move":
         if ($P::step $= "foreign")
            $P::foreignTaken += %success;
         else
            $P::movesTaken += %success;
      default:
         $P::buildsTaken += %success;
   }
   P_step();
}
// A refusal said on screen and heard, without either.
function townRefused(%text) { }
function townOrderRefused() { }
};
activatePackage(HeadlessPlayer);

function P_round()
{
   if ($P::round >= $P::rounds || getRealTime() - $P::start >= $P::seconds * 1000)
   {
      P_leave();
      return;
   }
   $P::round++;
   $P::step = "";
   P_step();
}

// The round's orders one after another, each once the last is answered.
function P_step()
{
   switch$ ($P::step)
   {
      case "":
         $P::step = "move";
         P_ghosts();
         %centre = isObject($P::hall) ? $P::hall.getPosition() : "-256 -256 0";
         %a = getRandom() * 6.2832;
         %r = 15 + getRandom() * 25;
         %to = (getWord(%centre, 0) + %r * mCos(%a)) SPC (getWord(%centre, 1) + %r * mSin(%a)) SPC 0;
         if ($P::own $= "")
         {
            P_step();
            return;
         }
         $P::moves++;
         townOrderMove(getWords($P::own, 0, 2), %to);
      case "move":
         $P::step = "foreign";
         if (!isObject($P::stranger))
         {
            P_step();
            return;
         }
         $P::foreign++;
         townOrderMove($P::stranger, "-200 -200 0");
      case "foreign":
         $P::step = "build";
         // A ring of points round the hall; some are blocked, which the
         // server answers as well.
         %centre = isObject($P::hall) ? $P::hall.getPosition() : "-256 -256 0";
         %a = $P::round * 0.7;
         %r = 40 + ($P::round % 5) * 12;
         $P::builds++;
         townOrderBuild(HouseData, (getWord(%centre, 0) + %r * mCos(%a)) SPC (getWord(%centre, 1) + %r * mSin(%a)) SPC 0);
      default:
         // The next round a game second on.
         schedule(1000, 0, P_round);
   }
}

// The town's houses among the ghosts.
function P_houses()
{
   %houses = "";
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %g = ServerConnection.getObject(%i);
      if (%g.isMemberOfClass("KVGameObj") && %g.teamNumber == 1 && %g.getDataBlock().getName() $= "HouseData")
         %houses = trim(%houses SPC %g.getId());
   }
   return %houses;
}

function P_leave()
{
   // The panel's repair and upgrade lines of the houses there at the join,
   // as this player reads them.
   for (%i = 0; %i < getWordCount($P::houses); %i++)
   {
      %g = getWord($P::houses, %i);
      if (isObject(%g))
         echo("P: panel " @ strreplace(trim(townRepairText(%g) @ townUpgradeText(%g)), "\n", "|"));
   }
   echo("P: done rounds " @ $P::round @ " moves " @ $P::movesTaken @ "/" @ $P::moves @ " foreign " @
      $P::foreignTaken @ "/" @ $P::foreign @ " builds " @ $P::buildsTaken @ "/" @ $P::builds);
   ServerConnection.delete("done");
   quit();
}

P_join();
// A safety net: a player that never got in stops.
schedule(($P::seconds + 300) * 1000, 0, quit);
