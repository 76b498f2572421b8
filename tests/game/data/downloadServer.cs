// Server of the two-process download case: its folder holds the shape of its
// one data block, which the client's folder lacks. Every client gets the
// data block as an event; once the client says its blocks are loaded it
// gets a control object of that block. Ends when the second client leaves.
enableWinConsole(true);
setModPaths("dl");
$Pref::Server::Password = "";
setNetPort($Game::argv2);
allowConnections(true);
datablock ShapeBaseData(CrateData) { shapeFile = "dl/box/box.dts"; };

function GameConnection::onConnectRequest(%this, %address, %name)
{
   return "";
}
function GameConnection::onConnect(%this, %name)
{
   echo("S: connect " @ %name);
   %this.transmitDataBlocks(3);
}
function GameConnection::onDataBlocksDone(%this, %sequence)
{
   echo("S: data blocks done " @ %sequence);
   %crate = new ShapeBase() { dataBlock = CrateData; };
   %this.setControlObject(%crate);
   %this.activateGhosting();
}
function GameConnection::onDrop(%this, %reason)
{
   echo("S: drop " @ %reason);
   $drops++;
   if ($drops == 2)
      quit();
}
schedule(60000, 0, quit);
