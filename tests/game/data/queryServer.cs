// The second process of the server query case: a server on the port in
// argv2 that answers pings and info queries, and, half a second after it is
// up, asks the first process (port argv3) for its details in turn.
enableWinConsole(true);
$Server::ServerType = "MultiPlayer";
$Pref::Server::Name = "Second process";
$Pref::Server::Info = "Started by the test";
$Pref::Server::MaxPlayers = 4;
$Server::GameType = "Town";
$Server::MissionType = "Build";
$Server::MissionName = "valley.mis";
$Server::PlayerCount = 1;
setNetPort($Game::argv2);
allowConnections(true);

function onServerInfoQuery() { return "Ready"; }
function onServerQueryStatus(%status, %message, %value)
{
   if (%status !$= "done")
      return;
   if (getServerCount() > 0 && setServerInfo(0))
      echo("Q: found " @ $ServerInfo::Name @ " / " @ $ServerInfo::State);
   else
      echo("Q: none " @ %message);
}
function askBack() { querySingleServer("IP:127.0.0.1:" @ $Game::argv3, 0); }

echo("Q: up");
schedule(500, 0, askBack);
schedule(60000, 0, quit);
