// The game runs the station train along a line of track between two
// stations; at each halt the script unloads the cars and starts the train
// again, and at the end of the line the train goes (run by
// tests/support/runGameScript.cmake with trainSettings.xml among the settings).
enableWinConsole(true);
for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
   kvgLoadXML();
kvgBuildObjectSystem();

datablock KVGameObjData(LineStart) { trackInfo = "2"; addHotSpot = "0 0 0"; addHotSpot = "20 0 0"; };
datablock KVGameObjData(LineRail) { trackInfo = "1"; addHotSpot = "0 0 0"; addHotSpot = "20 0 0"; };
datablock KVGameObjData(StationHouse) { trackInfo = "4"; };
datablock KVGameObjData(StationProp) { category = "test"; };
datablock KVGameObjData(TestEngine) { boundingBox = "6 2 2"; };
datablock KVGameObjData(TestCar) { boundingBox = "4 2 2"; };

kvgBuildAISystem();

function CreateSaveObject(%data)
{
   return new KVGameObj() { dataBlock = %data; };
}

new KVGameObj(MainTrack) { dataBlock = LineStart; position = "0 0 0"; };
for (%i = 1; %i < 6; %i++)
   new KVGameObj("Line" @ %i) { dataBlock = LineRail; position = %i * 20 SPC "0 0"; };
new KVGameObj(TownStation) { dataBlock = StationHouse; position = "30 3 0"; };
new KVGameObj(TownYard) { dataBlock = StationHouse; position = "80 2 0"; };
kvgAIInitMapBasedSystems(0);
echo("T: station prop " @ isObject(KVGGetTrainStationProp()));
echo("T: stops " @ KVGAddTrainStop(MainTrack, TownStation) @ KVGAddTrainStop(MainTrack, TownYard));
echo("T: spawned " @ KVGSpawnStationTrain());
$T::engine = KVGGetMainCar(0);
$T::last = "";
$T::start = $Sim::Time;
// Every frame is 80 ms of game time however slow the machine: the train's
// 4 s halt spans many frames, where a scaled frame could pass it whole.
$timeAdvance = 80;

// The station whose stop the engine's front is at, or "".
function stationAt(%p)
{
   %front = getWord(%p, 0) + 3;
   if (mAbs(%front - 32) < 0.01)
      return "West";
   if (mAbs(%front - 79) < 0.01)
      return "East";
   return "";
}

function watch()
{
   if (!isObject($T::engine))
   {
      echo("T: gone " @ KVGGetMainCarCount() @ " unloaded " @ $T::unloaded["West"] SPC $T::unloaded["East"]);
      quit();
      return;
   }
   if ($Sim::Time - $T::start > 600)
   {
      echo("T: stuck at " @ $T::engine.getPosition());
      quit();
      return;
   }
   %p = $T::engine.getPosition();
   %at = stationAt(%p);
   if (%at !$= "" && %p $= $T::last)
   {
      if ($T::unloaded[%at] $= "")
      {
         %sum = 0;
         for (%i = 0; %i < KVGGetMainCarCount(); %i++)
            %sum += KVGGetMainCarResourceCount(%i);
         $T::unloaded[%at] = %sum;
         echo("T: halted at " @ %at);
      }
      KVGStartStationTrain();
   }
   $T::last = %p;
   schedule(10, 0, watch);
}
watch();
