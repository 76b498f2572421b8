// The train world's data blocks (a station, its prop, an engine and a car)
// and the scripts' object maker. The sounds count their calls.
datablock KVGameObjData(StationHouse) { trackInfo = "4"; };
datablock KVGameObjData(StationProp) { category = "test"; };
datablock KVGameObjData(TestEngine) { boundingBox = "6 2 2"; };
datablock KVGameObjData(TestCar) { boundingBox = "4 2 2"; };

function CreateSaveObject(%data)
{
  $created++;
  return new KVGameObj() { dataBlock = %data; };
}

function AudioPlayTrainIdle(%name) { $idle++; }
function AudioStopTrainIdle(%name) { $idleStop++; }
function AudioPlayTrainStart(%name) { $start++; return $answerStart; }
function AudioPlayTrainStop(%name) { $stop++; return $answerStop; }
