// Client of the two-process case: a refused connection, then one that gets
// its control object's ghost from the server, then leaves.
enableWinConsole(true);
setNetPort(0);
$server = "IP:127.0.0.1:" @ $Game::argv2;

function GameConnection::onConnectRequestRejected(%this, %reason)
{
   echo("C: rejected " @ %reason);
   %good = new GameConnection(Good);
   %good.setConnectArgs("bob");
   %good.connect($server);
}
function GameConnection::onConnectionAccepted(%this)
{
   echo("C: accepted");
}
function GameConnection::initialControlSet(%this)
{
   %control = %this.getControlObject();
   echo("C: control " @ (%control != 0) @ " data " @ %control.getDataBlock().getClassName());
   schedule(200, 0, leave, %this);
}
function leave(%connection)
{
   %connection.delete("client done");
   quit();
}

%bad = new GameConnection(Bad);
%bad.setConnectArgs("eve");
%bad.connect($server);
schedule(60000, 0, quit);
