// Client of the two-process rows: the server's terrain names a file outside
// the game folders, which is never read; the connection ends with an error.
enableWinConsole(true);
setNetPort(0);
function GameConnection::onConnectionAccepted(%this)
{
   echo("C: accepted");
}
function GameConnection::onConnectionError(%this, %text)
{
   echo("C: error " @ %text);
   schedule(100, 0, quit);
}
function GameConnection::onConnectionDropped(%this, %reason)
{
   echo("C: dropped " @ %reason);
   schedule(100, 0, quit);
}
%c = new GameConnection(Link);
%c.setConnectArgs("bob");
%c.connect("IP:127.0.0.1:" @ $Game::argv2);
schedule(30000, 0, quit);
