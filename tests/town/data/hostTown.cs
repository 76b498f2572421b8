// The town hosted by a game without a window, for players over UDP:
//   kvgame hostTown.cs <players> [seconds]
// hosts on a port of the system's choice ("UDP initialized on port N"),
// says "H: clock <town s> real <ms since the start> players <n> orders <n>"
// every ten game seconds, and ends once <players> have joined and all have
// left, or after the seconds (real time) as a safety net.
enableWinConsole(true);
exec("client/defaults.cs");
exec("server/init.cs");
$H::players = $Game::argv2;
$H::seconds = $Game::argc > 3 ? $Game::argv3 : 900;
if (!createTownServer($pref::Town::mission))
   quit();
// Players come from this machine only.
$Pref::Net::BindAddress = "127.0.0.1";
townHost(0);
$H::start = getRealTime();
$H::joined = 0;
$H::left = 0;
$H::orders = 0;

package HostTown {
function GameConnection::onConnect(%this, %name)
{
   Parent::onConnect(%this, %name);
   if (%this.getAddress() !$= "local")
      $H::joined++;
}
function GameConnection::onDrop(%this, %reason)
{
   Parent::onDrop(%this, %reason);
   if (%this.getAddress() $= "local")
      return;
   $H::left++;
   if ($H::left >= $H::players)
   {
      H_stats();
      echo("H: all left");
      quit();
   }
}
function townMoveOrdered(%target, %list, %connection)
{
   $H::orders++;
   return Parent::townMoveOrdered(%target, %list, %connection);
}
function townBuildOrdered(%target, %list, %connection, %kind)
{
   $H::orders++;
   return Parent::townBuildOrdered(%target, %list, %connection, %kind);
}
};
activatePackage(HostTown);

function H_stats()
{
   echo("H: clock " @ mFloor($Town::elapsed) @ " real " @ (getRealTime() - $H::start) @ " players " @
      ($H::joined - $H::left) @ " orders " @ $H::orders);
}
function H_tick()
{
   H_stats();
   if (getRealTime() - $H::start > $H::seconds * 1000)
      quit();
   else
      schedule(10000, 0, H_tick);
}
H_tick();
function onExit()
{
   destroyServer();
}
