// A settler on a kvterrain-made map with a round lake in the middle walks
// round it to a point across (run by ../runLakeWalk.cmake).
enableWinConsole(true);
for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
   kvgLoadXML();
new TerrainBlock(Terrain) { terrainFile = "lake.ter"; borderRadius = 120; };
// Material 0, the lake bed, cannot be walked.
KVGSetTextureFootprint(0, 0);
kvgBuildAISystem();
kvgAIInitPathingGrids();
kvgAIInitMapBasedSystems(2);
new Marker(Walker) { position = "-484 -384 10"; };
echo("L: walker " @ Walker.getPosition());
$L::goalX = -284;
$L::goalY = -384;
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
   if (IsAtDestination(Walker) && %dx * %dx + %dy * %dy < 1)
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
