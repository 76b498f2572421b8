// A settler made from a data block with aicmp "com_settler" leaves its
// house on one side of a lake, walks round it to its workplace, works and
// walks home, all through its behaviour's node callbacks (run by
// ../runTownWalk.cmake).
enableWinConsole(true);
for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
   kvgLoadXML();
new TerrainBlock(Terrain) { terrainFile = "lake.ter"; borderRadius = 120; };
KVGSetTextureFootprint(0, 0);
kvgBuildObjectSystem();
// The object lists whose step walks the settler.
kvgBuildObjectDatabase();
kvgBuildAISystem();
kvgAIInitPathingGrids();
kvgAIInitMapBasedSystems(2);
$T::homeX = -484;
$T::homeY = -384;
$T::workX = -284;
$T::workY = -384;
$T::wet = 0;

function near(%p, %x, %y)
{
   %dx = getWord(%p, 0) - %x;
   %dy = getWord(%p, 1) - %y;
   return %dx * %dx + %dy * %dy < 4;
}
function AISMN_GoWork::OnEnter(%this, %ai)
{
   echo("T: leaves home at " @ Settler.getPosition() @ " planned " @ SetPathToSpot(%ai, $T::workX, $T::workY));
}
function AISMN_GoWork::Update(%this, %ai)
{
   ReturnValue(%ai, IsFollowingPath(%ai) ? -1 : 0);
}
function AISMN_Work::OnEnter(%this, %ai)
{
   echo("T: at work " @ near(Settler.getPosition(), $T::workX, $T::workY) @ " wet " @ $T::wet);
}
function AISMN_Work::Update(%this, %ai)
{
   ReturnValue(%ai, TimeInNode(%ai) > 2 ? 0 : -1);
}
function AISMN_Work::OnExit(%this, %ai)
{
   echo("T: worked " @ (TimeInNode(%ai) > 2));
}
function AISMN_GoHome::OnEnter(%this, %ai)
{
   echo("T: goes home planned " @ SetPathToSpot(%ai, $T::homeX, $T::homeY));
}
function AISMN_GoHome::Update(%this, %ai)
{
   ReturnValue(%ai, IsFollowingPath(%ai) ? -1 : 0);
}
function AISMN_Rest::OnEnter(%this, %ai)
{
   echo("T: home " @ near(Settler.getPosition(), $T::homeX, $T::homeY) @ " wet " @ $T::wet);
   quit();
}

datablock CCmpAIData(SettlerAI) { aicmp = "com_settler"; speed = 10; };
datablock KVGameObjData(SettlerObj) { category = "settlers"; };
new KVGameObj(Settler) { dataBlock = SettlerObj; position = $T::homeX SPC $T::homeY SPC 10; };
new CCmpAI(SettlerBrain) { dataBlock = SettlerAI; };
echo("T: attached " @ addCmpToObject(Settler.getId(), SettlerBrain.getId()));
echo("T: ai name " @ Settler.GetAIName());
$timeScale = 8;
$T::start = $Sim::Time;
// Watches the feet; a bound of ten minutes of game time.
function watch()
{
   if (getTerrainHeight(Settler.getPosition()) < 5)
      $T::wet++;
   if ($Sim::Time - $T::start > 600)
   {
      echo("T: stuck at " @ Settler.getPosition());
      quit();
      return;
   }
   schedule(10, 0, watch);
}
watch();
