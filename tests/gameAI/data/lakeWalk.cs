// A settler on a kvterrain-made map with a round lake in the middle walks
// round it to a point across (run by ../runLakeWalk.cmake, which may set
// $L::squareSize first; the map's 64 squares are 4 units each otherwise).
enableWinConsole(true);
for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
   kvgLoadXML();
if ($L::squareSize $= "")
   $L::squareSize = 4;
// The map's corner is at -512 whatever the square size; the lake's middle is
// 32 squares in, the walk runs 25 squares to either side of it.
%square = $L::squareSize;
%middle = -512 + 32 * %square;
new TerrainBlock(Terrain) { terrainFile = "lake.ter"; squareSize = %square; borderRadius = 120; };
// Material 0, the lake bed, cannot be walked.
KVGSetTextureFootprint(0, 0);
kvgBuildAISystem();
kvgAIInitPathingGrids();
kvgAIInitMapBasedSystems(2);
new Marker(Walker) { position = (%middle - 25 * %square) SPC %middle SPC 10; };
echo("L: walker " @ Walker.getPosition());
$L::goalX = %middle + 25 * %square;
$L::goalY = %middle;
$L::wet = 0;
echo("L: planned " @ SetPathToSpot(Walker, $L::goalX, $L::goalY));
$timeScale = 8;
$L::start = $Sim::Time;
function step()
{
   %p = Walker.getPosition();
   if (getTerrainHeight(%p) < 5)
      $L::wet++;
   %off = mAbs(getWord(%p, 1) - $L::goalY);
   if (%off > $L::off)
      $L::off = %off;
   %dx = getWord(%p, 0) - $L::goalX;
   %dy = getWord(%p, 1) - $L::goalY;
   // Within a pathing cell (a quarter square) of the goal.
   if (IsAtDestination(Walker) && %dx * %dx + %dy * %dy < $L::squareSize * $L::squareSize / 16)
   {
      echo("L: arrived " @ %p @ " wet " @ $L::wet @ " off the line " @ mFloor($L::off));
      quit();
      return;
   }
   // A bound of ten minutes of game time.
   if ($Sim::Time - $L::start > 600)
   {
      echo("L: stuck at " @ %p);
      quit();
      return;
   }
   schedule(10, 0, step);
}
step();
