// Client of the two-process download case. The first connection may not
// download: its data block cannot load and the connection ends with the
// block's reason. The second fetches the missing shape from the server,
// loads the block, gets its control object and leaves.
enableWinConsole(true);
setModPaths("dl");
setNetPort(0);
$server = "IP:127.0.0.1:" @ $Game::argv2;

function join(%name, %download)
{
   $NetConnection::neverDownloadFiles = !%download;
   %connection = new GameConnection();
   %connection.setConnectArgs(%name);
   %connection.connect($server);
}
function GameConnection::onConnectionError(%this, %text)
{
   echo("C: error " @ %text);
   schedule(100, 0, join, "second", true);
}
function onFileChunkReceived(%name, %position, %size)
{
   $chunks++;
}
function GameConnection::initialControlSet(%this)
{
   %data = %this.getControlObject().getDataBlock();
   echo("C: control shape " @ %data.shapeFile @ " chunks " @ ($chunks > 0));
   schedule(200, 0, leave, %this);
}
function leave(%connection)
{
   %connection.delete("client done");
   quit();
}

join("first", false);
schedule(60000, 0, quit);
