// A settler made from a data block with aicmp "com_settler", in the game
// with its server and client over the local connection: its day runs
// through the node functions and the built-in "IdleTime" node (which holds
// it at work for its "animationTime"), and its hunger monitor, the built-in
// "MonitorHungerNormal", fires once its character is hungry (run by
// ../runSettlerNodes.cmake).
enableWinConsole(true);
for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
   kvgLoadXML();
// The data blocks come before the connection, which sends them.
datablock CCmpAIData(SettlerAI) { aicmp = "com_settler"; speed = 10; };
datablock CCmpCharacterData(SettlerChar) { gender = 0; };
datablock KVGameObjData(SettlerObj) { category = "settlers"; sightRange = 40; healthMax = 50; };
datablock KVGameObjData(PlaceObj) { category = "buildings"; };
new TerrainBlock(Terrain) { terrainFile = "lake.ter"; borderRadius = 120; };
KVGSetTextureFootprint(0, 0);
kvgBuildObjectSystem();
kvgBuildMessageRouter();
// The object lists whose step walks the settler.
kvgBuildObjectDatabase();
new GameConnection(ServerConnection);
echo("T: connect [" @ ServerConnection.connectLocal() @ "]");
kvgBuildAISystem();
kvgAIInitPathingGrids();
kvgAIInitMapBasedSystems(2);
$AI_MONITORHUNGER = true;
$T::homeX = -484;
$T::homeY = -384;
$T::workX = -464;
$T::workY = -384;

function AISMN_GoWork::OnEnter(%this, %ai)
{
   echo("T: alive " @ IsAlive(GetThisObject(%ai)) @ " sees work " @ TargetIsVisible(%ai, Workshop) @
        " hungry " @ IsHungry(%ai) @ " threat " @ ThreatIsVisible(%ai) @ " attacked " @ IsUnderAttack(Settler));
   echo("T: homeless " @ IsHomeless(%ai) @ " planned " @ SetPathToSpot(%ai, $T::workX, $T::workY));
}
function AISMN_GoWork::Update(%this, %ai)
{
   ReturnValue(%ai, IsFollowingPath(%ai) ? -1 : 0);
}
// "IdleTime" has no script Update: the built-in one runs.
function AISMN_IdleTime::OnEnter(%this, %ai)
{
   echo("T: at work " @ TargetHasArrived(%ai, Workshop));
}
function AISMN_IdleTime::OnExit(%this, %ai)
{
   echo("T: idled " @ (TimeInNode(%ai) > Settler.animationTime));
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
   echo("T: home " @ TargetHasArrived(%ai, House));
   $T::self.setHunger(5);
}
function AISMN_Hungry::OnEnter(%this, %ai)
{
   echo("T: hungry " @ IsHungry(%ai) @ " jobless " @ IsJobless(%ai));
   quit();
}

new KVGameObj(House) { dataBlock = PlaceObj; position = $T::homeX SPC $T::homeY SPC 10; };
new KVGameObj(Workshop) { dataBlock = PlaceObj; position = $T::workX SPC $T::workY SPC 10; };
new KVGameObj(Settler) { dataBlock = SettlerObj; position = $T::homeX SPC $T::homeY SPC 10; };
Settler.SetTeam($OST_PLAYER);
// Components take the names "CharacterServer" and "CharacterClient".
$T::self = new CCmpCharacter() { dataBlock = SettlerChar; };
echo("T: character " @ addCmpToObject(Settler.getId(), $T::self));
Settler.animationTime = 3;
new CCmpAI(SettlerBrain) { dataBlock = SettlerAI; };
echo("T: attached " @ addCmpToObject(Settler.getId(), SettlerBrain.getId()));
$timeScale = 8;
$T::start = $Sim::Time;
function watch()
{
   if ($Sim::Time - $T::start > 600)
   {
      echo("T: stuck at " @ Settler.getPosition());
      quit();
      return;
   }
   schedule(10, 0, watch);
}
watch();
