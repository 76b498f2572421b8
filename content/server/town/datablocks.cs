// The town's data blocks: sounds, the component blocks of each kind and the
// game-object blocks that list them. Component blocks of classes the engine
// does not have yet are made only where it has them (townBlock).

datablock AudioDescription(AudioTownGui) { volume = 1.0; isLooping = false; is3D = false; type = 1; };
datablock AudioDescription(AudioTownLoop) { volume = 0.6; isLooping = true; is3D = false; type = 2; };
datablock AudioProfile(AudioTownSelect) { filename = "sounds/town/select.wav"; description = AudioTownGui; preload = true; };
datablock AudioProfile(AudioTownDeny) { filename = "sounds/town/deny.wav"; description = AudioTownGui; preload = true; };
datablock AudioProfile(AudioTownChop) { filename = "sounds/town/chop.wav"; description = AudioTownGui; preload = true; };
datablock AudioProfile(AudioTownPick) { filename = "sounds/town/pick.wav"; description = AudioTownGui; preload = true; };
datablock AudioProfile(AudioTownPlaced) { filename = "sounds/town/placed.wav"; description = AudioTownGui; preload = true; };
datablock AudioProfile(AudioTownFire) { filename = "sounds/town/fireAlarm.wav"; description = AudioTownGui; preload = true; };
datablock AudioProfile(AudioTownAmbience) { filename = "sounds/town/ambience.ogg"; description = AudioTownLoop; preload = true; };

// A data block of a class the engine may not have yet: made from its text
// only when the class is listed in $Town::hasClass (the classes that come
// later add themselves there).
$Town::hasClass["KVFireData"] = true;
$Town::hasClass["KVBanditAttackData"] = true;
function townBlock(%class, %name, %fields)
{
   if (!$Town::hasClass[%class])
      return false;
   eval("datablock " @ %class @ "(" @ %name @ ") { " @ %fields @ " };");
   return isObject(%name);
}

// ---- components ----
datablock CCmpAIData(SettlerAI) { aicmp = "com_settler"; speed = 6; idleChance = 40; dieTime = 5; };
datablock CCmpAIData(BanditAI) { aicmp = "com_bandit"; speed = 5; idleChance = 20; dieTime = 5; };
datablock CCmpCharacterData(SettlerCharacter)
{
   gender = 0; consumeTime = 60; produceTime = 30; maxExperienceLevel = 3;
   joblessHappiness = -1; homelessHappiness = -2; drunkHappiness = -1;
};
datablock CCmpCharacterData(BanditCharacter) { gender = 0; consumeTime = 120; produceTime = 0; };
datablock CCmpCombatData(SettlerCombat) { category = "combat"; };
datablock CCmpCombatData(BanditCombat) { category = "combat"; };
datablock CCmpCommandData(SettlerCommand) { addCommand = "move"; };

// Buildings: the people they house or employ, what they make and keep.
townBlock("CCmpBuildingData", "HouseBuilding", "type = \"home\"; housing = 4; constructionTime = 20;");
townBlock("CCmpBuildingData", "TownHallBuilding", "type = \"hall\"; housing = 0; constructionTime = 0;");
townBlock("CCmpBuildingData", "WoodcutterBuilding", "type = \"work\"; employs = 2; produce = \"wood\"; constructionTime = 25;");
townBlock("CCmpBuildingData", "StonecutterBuilding", "type = \"work\"; employs = 2; produce = \"stone\"; constructionTime = 25;");
townBlock("CCmpBuildingData", "StorehouseBuilding", "type = \"store\"; constructionTime = 30;");
townBlock("CCmpBuildingData", "FarmBuilding", "type = \"work\"; employs = 2; produce = \"food\"; constructionTime = 25;");
townBlock("CCmpBuildingData", "WellBuilding", "type = \"work\"; employs = 1; produce = \"water\"; constructionTime = 10;");
townBlock("CCmpBuildingData", "StationBuilding", "type = \"station\"; constructionTime = 0;");
// Props: trees and rocks hold resource pools that workers take from.
townBlock("CCmpPropData", "TreeProp", "resource = \"wood\"; count = 50; regrow = 0;");
townBlock("CCmpPropData", "RockProp", "resource = \"stone\"; count = 80; regrow = 0;");
// The storehouse's and a carrier's inventory.
townBlock("CCmpInventoryData", "StoreInventory", "slots = 8; stackMax = 500;");
townBlock("CCmpInventoryData", "CarryInventory", "slots = 1; stackMax = 10;");

// ---- game objects ----
// Every kind lists its components; names of blocks that do not exist are skipped.
datablock KVGameObjData(SettlerData)
{
   category = "settlers"; shapeFile = "shapes/town/settler.dts";
   addCmpData = "SettlerAI"; addCmpData = "SettlerCharacter"; addCmpData = "SettlerCombat";
   addCmpData = "SettlerCommand"; addCmpData = "CarryInventory";
   nameKey = "settler"; canSelect = true; healthMax = 50; sightRange = 40;
   portraitImage = "hud/portrait_settler.png"; shadowEnable = true; shadowCanMove = true; shadowCanAnimate = true;
};
datablock KVGameObjData(BanditData)
{
   category = "bandits"; shapeFile = "shapes/town/bandit.dts";
   addCmpData = "BanditAI"; addCmpData = "BanditCharacter"; addCmpData = "BanditCombat";
   nameKey = "bandit"; canSelect = true; healthMax = 40; sightRange = 40;
   portraitImage = "hud/portrait_bandit.png";
};
datablock KVGameObjData(TownHallData)
{
   category = "buildings"; shapeFile = "shapes/town/townHall.dts"; addCmpData = "TownHallBuilding";
   nameKey = "townHall"; canSelect = true; healthMax = 400; footprintSize = "5 5"; clearPlacement = true;
   portraitImage = "hud/portrait_townHall.png";
};
datablock KVGameObjData(HouseData)
{
   category = "buildings"; shapeFile = "shapes/town/house.dts"; addCmpData = "HouseBuilding";
   nameKey = "house"; canSelect = true; healthMax = 200; footprintSize = "3 3"; clearPlacement = true;
   woodCost = 20; portraitImage = "hud/portrait_house.png";
};
datablock KVGameObjData(WoodcutterData)
{
   category = "buildings"; shapeFile = "shapes/town/woodcutter.dts"; addCmpData = "WoodcutterBuilding";
   nameKey = "woodcutter"; canSelect = true; healthMax = 200; footprintSize = "3 3"; clearPlacement = true;
   woodCost = 10; portraitImage = "hud/portrait_woodcutter.png";
};
datablock KVGameObjData(StonecutterData)
{
   category = "buildings"; shapeFile = "shapes/town/stonecutter.dts"; addCmpData = "StonecutterBuilding";
   nameKey = "stonecutter"; canSelect = true; healthMax = 200; footprintSize = "3 3"; clearPlacement = true;
   woodCost = 30; portraitImage = "hud/portrait_stonecutter.png";
};
datablock KVGameObjData(StorehouseData)
{
   category = "buildings"; shapeFile = "shapes/town/storehouse.dts";
   addCmpData = "StorehouseBuilding"; addCmpData = "StoreInventory";
   nameKey = "storehouse"; canSelect = true; healthMax = 300; footprintSize = "4 4"; clearPlacement = true;
   portraitImage = "hud/portrait_storehouse.png";
};
datablock KVGameObjData(FarmData)
{
   category = "buildings"; shapeFile = "shapes/town/farm.dts"; addCmpData = "FarmBuilding";
   nameKey = "farm"; canSelect = true; healthMax = 200; footprintSize = "4 4"; clearPlacement = true;
   woodCost = 30; portraitImage = "hud/portrait_farm.png";
};
datablock KVGameObjData(WellData)
{
   category = "buildings"; shapeFile = "shapes/town/well.dts"; addCmpData = "WellBuilding";
   nameKey = "well"; canSelect = true; healthMax = 100; footprintSize = "2 2"; clearPlacement = true;
   stoneCost = 10; portraitImage = "hud/portrait_well.png";
};
datablock KVGameObjData(StationData)
{
   category = "buildings"; shapeFile = "shapes/town/station.dts"; addCmpData = "StationBuilding";
   nameKey = "station"; canSelect = true; healthMax = 300; footprintSize = "4 3";
   portraitImage = "hud/portrait_station.png";
};
datablock KVGameObjData(BanditTentData)
{
   category = "buildings"; shapeFile = "shapes/town/banditTent.dts"; nameKey = "banditTent";
   canSelect = true; healthMax = 150; footprintSize = "3 3";
};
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
datablock KVGameObjData(WoodPileData) { category = "props"; shapeFile = "shapes/town/woodPile.dts"; nameKey = "woodPile"; };
datablock KVGameObjData(StonePileData) { category = "props"; shapeFile = "shapes/town/stonePile.dts"; nameKey = "stonePile"; };
datablock KVGameObjData(RoadData) { category = "track"; shapeFile = "shapes/town/road.dts"; nameKey = "road"; canSelect = false; };
datablock KVGameObjData(RailData) { category = "track"; shapeFile = "shapes/town/rail.dts"; nameKey = "rail"; canSelect = false; };
datablock KVGameObjData(TrainEngineData) { category = "train"; shapeFile = "shapes/town/trainEngine.dts"; nameKey = "trainEngine"; canSelect = true; };
datablock KVGameObjData(TrainCarData) { category = "train"; shapeFile = "shapes/town/trainCar.dts"; nameKey = "trainCar"; canSelect = true; };

// ---- disasters ----
townBlock("KVFireData", "TownFire", "chance = 0.5; duration = 60; startStrength = 1; spreadCount = 1;");
townBlock("KVBanditAttackData", "TownBanditAttack", "chance = 0.5; duration = 120;");

// The player's camera.
datablock KVCameraData(TownCameraData) { defaultFov = 45; };
