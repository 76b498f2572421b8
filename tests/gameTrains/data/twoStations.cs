// A line of six track pieces along +x with a station at each end: the
// station train stops at both, unloads its cargo and runs on.
datablock KVGameObjData(LineStart) { trackInfo = "2"; addHotSpot = "0 0 0"; addHotSpot = "20 0 0"; };
datablock KVGameObjData(LineRail) { trackInfo = "1"; addHotSpot = "0 0 0"; addHotSpot = "20 0 0"; };

function StartLine()
{
  new KVGameObj(MainTrack) { dataBlock = LineStart; position = "0 0 0"; };
  for (%i = 1; %i < 6; %i++)
    new KVGameObj("Line" @ %i) { dataBlock = LineRail; position = %i * 20 SPC "0 0"; };
  new KVGameObj(TownStation) { dataBlock = StationHouse; position = "30 3 0"; };
  new KVGameObj(TownYard) { dataBlock = StationHouse; position = "80 2 0"; };
  kvgAIInitMapBasedSystems(0);
  if (!KVGAddTrainStop(MainTrack, TownStation) || !KVGAddTrainStop(MainTrack, TownYard))
    return false;
  return KVGSpawnStationTrain();
}

function OnTrainStop(%place)
{
  $stops++;
  %where = %place == TownStation.getId() ? "West" : "East";
  for (%i = 0; %i < KVGGetMainCarCount(); %i++)
    $unloaded[%where] += KVGGetMainCarResourceCount(%i);
  KVGStartStationTrain();
}
