// Server of the two-process rows: its terrain names a file outside the game
// folders once it stands (as a hostile server could), then the client is
// sent its data blocks and ghosts.
enableWinConsole(true);
$Pref::Server::Password = "";
setNetPort($Game::argv2);
allowConnections(true);
new TerrainBlock(Terrain) { terrainFile = "terrain/demo.ter"; squareSize = 8; };
Terrain.terrainFile = "../outside/outside.ter";
echo("S: terrain " @ isObject(Terrain) @ " names " @ Terrain.terrainFile);

function GameConnection::onConnectRequest(%this, %address, %name)
{
   return "";
}
function GameConnection::onConnect(%this, %name)
{
   echo("S: connect " @ %name);
   %this.transmitDataBlocks(1);
}
function GameConnection::onDataBlocksDone(%this, %sequence)
{
   %this.activateGhosting();
}
function GameConnection::onDrop(%this, %reason)
{
   echo("S: drop");
   quit();
}
schedule(30000, 0, quit);
