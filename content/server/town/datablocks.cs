// The town's data blocks: sounds, the resource object's block, the
// component blocks of each kind and the game-object blocks that list them.

datablock AudioDescription(AudioTownGui) { volume = 1.0; isLooping = false; is3D = false; type = 1; };
datablock AudioDescription(AudioTownLoop) { volume = 0.6; isLooping = true; is3D = false; type = 2; };
datablock AudioProfile(AudioTownSelect) { filename = "sounds/town/select.wav"; description = AudioTownGui; preload = true; };
datablock AudioProfile(AudioTownDeny) { filename = "sounds/town/deny.wav"; description = AudioTownGui; preload = true; };
datablock AudioProfile(AudioTownChop) { filename = "sounds/town/chop.wav"; description = AudioTownGui; preload = true; };
datablock AudioProfile(AudioTownPick) { filename = "sounds/town/pick.wav"; description = AudioTownGui; preload = true; };
datablock AudioProfile(AudioTownPlaced) { filename = "sounds/town/placed.wav"; description = AudioTownGui; preload = true; };
datablock AudioProfile(AudioTownFire) { filename = "sounds/town/fireAlarm.wav"; description = AudioTownGui; preload = true; };
datablock AudioProfile(AudioTownAmbience) { filename = "sounds/town/ambience.ogg"; description = AudioTownLoop; preload = true; };

// ---- the town's resources ----
// The counts the town starts with and what it may hold (the caps of the
// resource object, "TownStock").
datablock KVResourceData(TownResourceData)
{
   goldCount = 30; goldMax = 100000;
   woodCount = 60; woodMax = 100000;
   stoneCount = 20; stoneMax = 100000;
   foodCount = 40; foodMax = 100000;
   peopleMax = 1000;
   // Production scales with the mood: the level of TownHappinessLevel
   // (happiness 20, 40, 60, 80) picks the rate.
   happinessCount = 50; happinessRates = "0.5 0.75 1 1.25 1.5"; happinessLevel = "TownHappinessLevel";
};

// ---- components ----
datablock CCmpAIData(SettlerAI) { aicmp = "com_settler"; speed = 6; idleChance = 40; dieTime = 5; };
datablock CCmpAIData(BanditAI) { aicmp = "com_bandit"; speed = 5; idleChance = 20; dieTime = 5; };
// initPeople makes a settler one of the town's people, whom the houses take in.
datablock CCmpCharacterData(SettlerCharacter)
{
   initPeople = 1; gender = 0; consumeTime = 60; produceTime = 30; maxExperienceLevel = 3;
   joblessHappiness = -1; homelessHappiness = -2; drunkHappiness = -1;
};
datablock CCmpCharacterData(BanditCharacter) { gender = 0; consumeTime = 120; produceTime = 0; };
datablock CCmpCombatData(SettlerCombat) { category = "combat"; };
datablock CCmpCombatData(BanditCombat) { category = "combat"; };
datablock CCmpCommandData(SettlerCommand) { addCommand = "move"; };
// What a settler carries: three slots of combat values.
datablock CCmpInventoryData(SettlerInventory) { category = "inventory"; };

// Props: trees and rocks hold resource pools (filled when the town starts,
// townReadyObject) that the woodcutter's workers take from.
datablock CCmpPropData(TreeProp)
{
   collectTime = 40; collectCount = 5; collectorMax = 2; collectorType = "SettlerData";
   workAnimation = "root"; carry = "mount0";
};
datablock CCmpPropData(RockProp)
{
   collectTime = 60; collectCount = 8; collectorMax = 2; collectorType = "SettlerData";
   workAnimation = "root"; carry = "mount0";
};
$Town::treeWood = 50;
$Town::rockStone = 80;

// ---- game objects ----
// Every kind lists its components by their blocks' names.
datablock KVGameObjData(SettlerData)
{
   category = "settlers"; shapeFile = "shapes/town/settler.dts";
   addCmpData = "SettlerAI"; addCmpData = "SettlerCharacter"; addCmpData = "SettlerCombat";
   addCmpData = "SettlerCommand"; addCmpData = "SettlerInventory";
   nameKey = "settler"; canSelect = true; healthMax = 50; sightRange = 40;
   portraitImage = "hud/portrait_settler.png"; shadowEnable = true; shadowCanMove = true; shadowCanAnimate = true;
};
datablock KVGameObjData(BanditData)
{
   category = "bandits"; shapeFile = "shapes/town/bandit.dts";
   addCmpData = "BanditAI"; addCmpData = "BanditCharacter"; addCmpData = "BanditCombat";
   nameKey = "bandit"; canSelect = true; healthMax = 40; sightRange = 40;
   portraitImage = "hud/portrait_bandit.png"; shadowCanMove = true;
};
// The trees and rocks come before the buildings that take from them.
datablock KVGameObjData(PineData)
{
   category = "props"; shapeFile = "shapes/town/pine.dts"; addCmpData = "TreeProp";
   nameKey = "tree"; canSelect = true; footprintSize = "1 1"; shadowEnable = true;
};
datablock KVGameObjData(OakData)
{
   category = "props"; shapeFile = "shapes/town/oak.dts"; addCmpData = "TreeProp";
   nameKey = "tree"; canSelect = true; footprintSize = "1 1"; shadowEnable = true;
};
datablock KVGameObjData(RockData)
{
   category = "props"; shapeFile = "shapes/town/rock.dts"; addCmpData = "RockProp";
   nameKey = "rock"; canSelect = true; footprintSize = "2 2";
};

// Buildings: the people they house or employ, what they make. A woodcutter
// and a stonecutter send their workers to the trees or rocks in reach and
// harvest their pools each production cycle (produceTime seconds). A
// damaged one is repaired for gold: repairgold each repairTime seconds for
// repairAmount health.
datablock CCmpBuildingData(HouseBuilding)
{
   tenantMax = 4; tenantType = "SettlerData 1"; hiderMax = 4; door = "0 -4 0";
   flammable = true; vulnerable = true; canWalkTo = true;
   repairTime = 2; repairAmount = 20; repairgold = 3;
   // Below full health a house costs 5 happiness.
   damageData = "100 0 base"; damageData = "99.9 -5 base";
};
// A house upgraded for gold and stone (U, its game object's upgrade 1) has
// two more beds: its building is this one instead.
datablock CCmpBuildingData(LargeHouseBuilding)
{
   tenantMax = 6; tenantType = "SettlerData 1"; hiderMax = 4; door = "0 -4 0";
   flammable = true; vulnerable = true; canWalkTo = true;
   repairTime = 2; repairAmount = 20; repairgold = 3;
   damageData = "100 0 base"; damageData = "99.9 -5 base";
};
datablock CCmpBuildingData(TownHallBuilding)
{
   hiderMax = 12; door = "0 -6 0"; canWalkTo = true;
   repairTime = 2; repairAmount = 20; repairgold = 3;
};
datablock CCmpTargetBuildingData(WoodcutterBuilding)
{
   employeeMax = 2; employeeType = "SettlerData"; workerAI = "SettlerAI"; door = "0 -4 0";
   producewood = "0 5 10"; produceTime = 20;
   addTargetDatablock = "PineData"; addTargetDatablock = "OakData"; targetRadius = 40;
   workAnimation = "root"; flammable = true; vulnerable = true; canWalkTo = true;
   repairTime = 2; repairAmount = 20; repairgold = 3;
};
datablock CCmpTargetBuildingData(StonecutterBuilding)
{
   employeeMax = 2; employeeType = "SettlerData"; workerAI = "SettlerAI"; door = "0 -4 0";
   producestone = "0 4 8"; produceTime = 30;
   addTargetDatablock = "RockData"; targetRadius = 100;
   workAnimation = "root"; flammable = true; vulnerable = true; canWalkTo = true;
   repairTime = 2; repairAmount = 20; repairgold = 3;
};
datablock CCmpBuildingData(StorehouseBuilding)
{
   hiderMax = 6; door = "-8 0 0"; flammable = true; canWalkTo = true;
   repairTime = 2; repairAmount = 20; repairgold = 3;
};
datablock CCmpBuildingData(FarmBuilding)
{
   employeeMax = 2; employeeType = "SettlerData"; producefood = "0 4 8"; produceTime = 30;
   // Its food is wheat (what a plague strikes): the same rates and time.
   addProduceRates = "wheat 0 4 8"; addProduceTime = "wheat 30 0 0";
   flammable = true; vulnerable = true; canWalkTo = true;
   repairTime = 2; repairAmount = 20; repairgold = 3;
};
// A farm upgraded for wood and stone employs two more farmhands, who bring
// in more food.
datablock CCmpBuildingData(LargeFarmBuilding)
{
   employeeMax = 4; employeeType = "SettlerData"; producefood = "0 4 8 12 16"; produceTime = 30;
   addProduceRates = "wheat 0 4 8 12 16"; addProduceTime = "wheat 30 0 0";
   flammable = true; vulnerable = true; canWalkTo = true;
   repairTime = 2; repairAmount = 20; repairgold = 3;
};
datablock CCmpBuildingData(WellBuilding) { hiderMax = 0; flammable = false; repairTime = 2; repairAmount = 20; repairgold = 3; };
datablock CCmpBuildingData(StationBuilding) { hiderMax = 4; flammable = false; repairTime = 2; repairAmount = 20; repairgold = 3; };

// A building's footprint covers its shape and a little round it. Its cells
// of 0 under the walls are solid, so settlers walk round it; the ring of 1
// round them, where the door is, stays walkable. The cells listed as visible
// are drawn in the preview, green, and red where another building stands.
// The town's own ground test (townGroundClear) judges the slope.
datablock KVGameObjData(TownHallData)
{
   category = "buildings"; shapeFile = "shapes/town/townHall.dts"; addCmpData = "TownHallBuilding";
   nameKey = "townHall"; canSelect = true; healthMax = 400; footprintSize = "12 12"; footprintCenter = "6 6";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1 1 1";
   setFootprintVisible = "0 1"; clearPlacement = true; slopePlacement = true;
   portraitImage = "hud/portrait_townHall.png";
};
datablock KVGameObjData(HouseData)
{
   category = "buildings"; shapeFile = "shapes/town/house.dts"; addCmpData = "HouseBuilding";
   nameKey = "house"; canSelect = true; healthMax = 200; footprintSize = "8 8"; footprintCenter = "4 4";
   footprintSetRow = "1 1 1 1 1 1 1 1"; footprintSetRow = "1 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 1"; footprintSetRow = "1 1 1 1 1 1 1 1";
   setFootprintVisible = "0 1"; clearPlacement = true; slopePlacement = true;
   // The preview follows the pointer on the object grid (whole units here).
   snapGrid = 1;
   woodCost = 20; portraitImage = "hud/portrait_house.png";
   addUpgrade = "1 HouseBuilding LargeHouseBuilding";
   // What the upgrade costs ("gold wood stone") and gives, as the panel
   // says it.
   upgradeCost = "40 20 40"; upgradeText = "two more beds";
};
datablock KVGameObjData(WoodcutterData)
{
   category = "buildings"; shapeFile = "shapes/town/woodcutter.dts"; addCmpData = "WoodcutterBuilding";
   nameKey = "woodcutter"; canSelect = true; healthMax = 200; footprintSize = "12 8"; footprintCenter = "6 4";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1 1 1";
   setFootprintVisible = "0 1"; clearPlacement = true; slopePlacement = true;
   // The preview follows the pointer on the object grid (whole units here).
   snapGrid = 1;
   woodCost = 10; portraitImage = "hud/portrait_woodcutter.png";
};
datablock KVGameObjData(StonecutterData)
{
   category = "buildings"; shapeFile = "shapes/town/stonecutter.dts"; addCmpData = "StonecutterBuilding";
   nameKey = "stonecutter"; canSelect = true; healthMax = 200; footprintSize = "12 8"; footprintCenter = "6 4";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1 1 1";
   setFootprintVisible = "0 1"; clearPlacement = true; slopePlacement = true;
   woodCost = 30; portraitImage = "hud/portrait_stonecutter.png";
};
datablock KVGameObjData(StorehouseData)
{
   category = "buildings"; shapeFile = "shapes/town/storehouse.dts"; addCmpData = "StorehouseBuilding";
   nameKey = "storehouse"; canSelect = true; healthMax = 300; footprintSize = "10 10"; footprintCenter = "5 5";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 0 0 0 0 0 0 0 0 1";
   footprintSetRow = "1 0 0 0 0 0 0 0 0 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1";
   setFootprintVisible = "0 1"; clearPlacement = true; slopePlacement = true;
   portraitImage = "hud/portrait_storehouse.png";
};
datablock KVGameObjData(FarmData)
{
   category = "buildings"; shapeFile = "shapes/town/farm.dts"; addCmpData = "FarmBuilding";
   nameKey = "farm"; canSelect = true; healthMax = 200; footprintSize = "10 14"; footprintCenter = "5 7";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1";
   setFootprintVisible = "1"; clearPlacement = true; slopePlacement = true;
   woodCost = 30; portraitImage = "hud/portrait_farm.png";
   addUpgrade = "1 FarmBuilding LargeFarmBuilding";
   upgradeCost = "0 60 60"; upgradeText = "two more farmhands";
};
datablock KVGameObjData(WellData)
{
   category = "buildings"; shapeFile = "shapes/town/well.dts"; addCmpData = "WellBuilding";
   nameKey = "well"; canSelect = true; healthMax = 100; footprintSize = "4 4"; footprintCenter = "2 2";
   footprintSetRow = "1 1 1 1"; footprintSetRow = "1 1 1 1"; footprintSetRow = "1 1 1 1";
   footprintSetRow = "1 1 1 1";
   setFootprintVisible = "1"; clearPlacement = true; slopePlacement = true;
   stoneCost = 10; portraitImage = "hud/portrait_well.png";
};
datablock KVGameObjData(StationData)
{
   category = "buildings"; shapeFile = "shapes/town/station.dts"; addCmpData = "StationBuilding";
   nameKey = "station"; canSelect = true; healthMax = 300; footprintSize = "14 6"; footprintCenter = "7 3";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1 1 1 1 1";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1 1 1 1 1";
   footprintSetRow = "1 1 1 1 1 1 1 1 1 1 1 1 1 1"; footprintSetRow = "1 1 1 1 1 1 1 1 1 1 1 1 1 1";
   setFootprintVisible = "1"; slopePlacement = true; trackInfo = "4";
   portraitImage = "hud/portrait_station.png";
};
datablock KVGameObjData(BanditTentData)
{
   category = "buildings"; shapeFile = "shapes/town/banditTent.dts"; nameKey = "banditTent";
   canSelect = true; healthMax = 150; footprintSize = "4 8"; footprintCenter = "2 4";
   footprintSetRow = "1 1 1 1"; footprintSetRow = "1 1 1 1"; footprintSetRow = "1 1 1 1";
   footprintSetRow = "1 1 1 1"; footprintSetRow = "1 1 1 1"; footprintSetRow = "1 1 1 1";
   footprintSetRow = "1 1 1 1"; footprintSetRow = "1 1 1 1";
   setFootprintVisible = "1"; slopePlacement = true;
};
datablock KVGameObjData(WoodPileData) { category = "props"; shapeFile = "shapes/town/woodPile.dts"; nameKey = "woodPile"; };
datablock KVGameObjData(StonePileData) { category = "props"; shapeFile = "shapes/town/stonePile.dts"; nameKey = "stonePile"; };
// Roads and rails lie flat on the ground and cast no shadow.
datablock KVGameObjData(RoadData) { category = "track"; shapeFile = "shapes/town/road.dts"; nameKey = "road"; canSelect = false; shadowEnable = false; };
// The railway: pieces of track laid along x (turned 90 degrees), each with
// its two ends as hot spots; the first piece starts the trail "TownLine".
datablock KVGameObjData(RailData)
{
   category = "track"; shapeFile = "shapes/town/rail.dts"; nameKey = "rail"; canSelect = false; shadowEnable = false;
   trackInfo = "1"; addHotSpot = "-2 0 0"; addHotSpot = "2 0 0";
};
datablock KVGameObjData(RailStartData)
{
   category = "track"; shapeFile = "shapes/town/rail.dts"; nameKey = "rail"; canSelect = false; shadowEnable = false;
   trackInfo = "2"; addHotSpot = "-2 0 0"; addHotSpot = "2 0 0";
};
// The cars the train manager puts on the line ("TrainSettings").
datablock KVGameObjData(TrainEngineData) { category = "train"; shapeFile = "shapes/town/trainEngine.dts"; nameKey = "trainEngine"; canSelect = true; boundingBox = "6 2 3"; shadowCanMove = true; };
datablock KVGameObjData(TrainCarData) { category = "train"; shapeFile = "shapes/town/trainCar.dts"; nameKey = "trainCar"; canSelect = true; boundingBox = "6 2 3"; shadowCanMove = true; };

// ---- disasters ----
// A fire that burns slowly: a building burning at the spread strength sets
// one building within the radius alight at each spread step; the settlers
// put it out.
datablock KVFireData(TownFire)
{
   duration = -1; startStrength = 1; spreadStrength = 2; spreadCount = 1; spreadChance = 100; spreadRadius = 36;
   spreadTime = 3; damageTime = 5; damageStrength = 2;
};

// The bandit attack: two bandits from one of the camp's points, which keep
// them hidden until then; they go for the storehouse and take a share of
// the gold. It has no end of its own: it ends with its last bandit.
datablock StaticShapeData(BanditCampPoint) { category = "spawn"; };
datablock KVBanditAttackData(TownBandits)
{
   duration = -1; fadeTime = 1; lowCount = 2; highCount = 2;
   goldMin = 2; goldMax = 20; goldLow = 10; goldHigh = 20;
   addTarget = "StorehouseData BanditCamp1"; addTarget = "StorehouseData BanditCamp2";
   stealTarget = "StorehouseData";
};

// The player's camera.
datablock KVCameraData(TownCameraData) { defaultFov = 45; };
