// Server of the two-process case: takes one game connection over UDP, sends
// its data blocks (as events: the client is another process), gives it a
// control object and ghosts it, refuses a second client by the script's own
// reason, and ends when the first leaves.
enableWinConsole(true);
$Pref::Server::Password = "";
setNetPort($Game::argv2);
allowConnections(true);
datablock ShapeBaseData(PlayerData) { cameraDefaultFov = 80; };

function GameConnection::onConnectRequest(%this, %address, %name)
{
   echo("S: request " @ %name @ " from " @ getSubStr(%address, 0, 12));
   if (%name $= "eve")
      return "CHR_NAME";
   return "";
}
function GameConnection::onConnect(%this, %name)
{
   echo("S: connect " @ %name);
   %this.transmitDataBlocks(5);
}
function GameConnection::onDataBlocksDone(%this, %sequence)
{
   echo("S: data blocks done " @ %sequence);
   %player = new ShapeBase(Player) { dataBlock = PlayerData; };
   echo("S: control " @ %this.setControlObject(%player));
   %this.activateGhosting();
}
function GameConnection::onDrop(%this, %reason)
{
   echo("S: drop " @ %reason);
   quit();
}
schedule(60000, 0, quit);
