// The town: its server (the game systems, the mission, the settlers' work,
// the goals, the fire and the bandits) and saving and loading a town.
// Console lines "Town: ..." tell what happens.

// ---- goal words of the task lists ----
function TSStringToFunction(%word)
{
   switch$ (%word)
   {
      case "select": return $TSF_SELECT;
      case "create": return $TSF_CREATE;
      case "destroy": return $TSF_DESTROY;
      case "employ": return $TSF_EMPLOY;
      case "move": return $TSF_MOVE;
      case "timer": return $TSF_TIMERFIRE;
      case "dialogdone": return $TSF_DIALOGDONE;
   }
   return -1;
}
function TSStringToInfoType(%word)
{
   switch$ (%word)
   {
      case "objecttype": return $TSI_KVGOBJTYPE;
      case "chartype": return $TSI_KVGCHARTYPE;
      case "bldgtype": return $TSI_KVGBLDGTYPE;
      case "proptype": return $TSI_KVGPROPTYPE;
      case "objectname": return $TSI_KVGOBJNAME;
      case "time": return $TSI_TIME;
   }
   return -1;
}
function TSFunctionToMessage(%text) { return ""; }

// The goals in order: the task, the dialog, the badge, the task's step and,
// for a step that builds nothing, what it counts (a resource the town
// gathers, or "settlers" for the newcomers) and whether the goal spends
// what it asked for once met. Each counts only what came after it was
// posted (townGoalBase).
$Town::goalCount = 0;
function townAddGoal(%task, %badge, %text, %counts, %spends)
{
   %i = $Town::goalCount;
   $Town::goal[%i] = %task;
   $Town::goalBadge[%i] = %badge;
   $Town::goalText[%i] = %text;
   $Town::goalVertex[%i] = %task @ (%counts $= "" ? "_build" : "_gather");
   $Town::goalCounts[%i] = %counts;
   $Town::goalSpends[%i] = %spends;
   $Town::goalCount++;
}
townAddGoal("goal_house", "badge_builder", "Your settlers need homes. Build a house from the build menu.");
townAddGoal("goal_woodcutter", "badge_forester", "Wood builds the town. Build a woodcutter near the forest.");
townAddGoal("goal_wood", "badge_stockpile", "Gather 100 wood in the storehouse.", "wood");
townAddGoal("goal_stonecutter", "badge_mason", "Stone builds the well. Build a second stonecutter below the quarry hill.");
townAddGoal("goal_farm", "badge_farmer", "Settlers at work get hungry. Build a second farm on the meadow.");
townAddGoal("goal_well", "badge_water", "Water puts out fires. Build a well near the new houses.");
townAddGoal("goal_houses", "badge_street", "Newcomers come while there are free beds and food. Build three more houses.");
townAddGoal("goal_newcomers", "badge_welcome", "Welcome four newcomers to the town.", "settlers");
townAddGoal("goal_storehouse", "badge_keeper", "The stocks pile up. Build a second storehouse.");
townAddGoal("goal_farms", "badge_granary", "More mouths need more bread. Build two more farms.");
townAddGoal("goal_feast", "badge_feast", "Hold a feast: lay in 200 food, which the town eats.", "food", true);
townAddGoal("goal_gold", "badge_trader", "The train buys spare food for gold. Earn 40 gold for a bell on the hall.", "gold", true);
townAddGoal("goal_growth", "badge_village", "Grow the town by eight more settlers: build houses for them.", "settlers");
townAddGoal("goal_square", "badge_paver", "Pave the market square: quarry 150 stone, which the masons lay.", "stone", true);
townAddGoal("goal_timber", "badge_timber", "Cut 200 wood for the winter stores.", "wood", true);
townAddGoal("goal_town", "badge_townsfolk", "Become a town: welcome ten more settlers.", "settlers");

// The resources the scripts show are the resource object's caps, but for
// water, which has none: the town keeps it in the script.
$Town::fireTime = 180;
// Game seconds a fighter stands by a burning building before it is out.
$Town::fireOutAfter = 8;
// A second fire this long after the first's time.
$Town::fireAgain = 540;
$Town::fireType = 6;
$Town::banditType = 3;
$Town::banditTime = 280;

// ---- the server ----
function createTownServer(%missionFile)
{
   destroyServer();
   if (!isFile(%missionFile))
   {
      error("Town: no mission file " @ %missionFile);
      return false;
   }
   echo("--- Starting the town server on " @ %missionFile);
   $Server::running = true;
   $Server::town = true;
   $Server::missionFile = %missionFile;
   // The town keeps no map or task logs (their folders come only with the
   // console's log file): the tasks write nothing beside the console.
   KVGTurnOffOutput();
   townLoadXML();
   new SimGroup(ServerGroup);
   kvgBuildObjectSystem();
   kvgBuildMessageRouter();
   kvgRegisterObjectMsgs();
   kvgBuildObjectDatabase();
   // The data blocks first: the AI system's start reads "TrainSettings",
   // whose cars name them.
   exec("server/town/datablocks.cs");
   exec("server/town/effects.cs");
   exec("server/town/townFx.cs");
   exec("server/town/townWeather.cs");
   exec("server/town/townLighting.cs");
   exec("server/town/townEffects.cs");
   kvgBuildAISystem();
   setGodCameraSettings();
   // The camera's target keeps 220 of the valley's middle (the terrain's
   // border radius, 700, less this): the view stays over the map.
   $KVGodCamera::RadiusOffset = 480;
   exec(%missionFile);
   if (!isObject(MissionGroup) || !isObject(TownObjects))
   {
      error("Town: " @ %missionFile @ " made no town");
      // What the mission made goes with the server.
      if (isObject(MissionGroup))
         MissionGroup.delete();
      destroyServer();
      return false;
   }
   ServerGroup.add(MissionGroup);
   // A user terrain that does not load leaves the town without ground: it
   // is set aside and the town starts again on the shipped one.
   if (!townHasTerrain())
   {
      %copy = $Town::userTerrain;
      destroyServer();
      if (%copy !$= "" && userCopySetAside(%copy, "gives no terrain"))
         return createTownServer(%missionFile);
      error("Town: " @ %missionFile @ " made no terrain");
      return false;
   }
   new KVResourceStack(TownStock) { dataBlock = TownResourceData; };
   TownStock.initialize();
   MissionGroup.add(TownStock);
   new KVHappinessLevelState(TownHappinessLevel) { happyLevel1 = 20; happyLevel2 = 40; happyLevel3 = 60; happyLevel4 = 80; };
   MissionGroup.add(TownHappinessLevel);
   // Disasters come when the town's clock says (townTick), not at random.
   new KVDisasterManager(TownDisasters) { fireData = TownFire; banditData = TownBandits; };
   MissionGroup.add(TownDisasters);
   placeOnTerrain(MissionGroup);
   kvgAIInitPathingGrids();
   kvgAIInitMapBasedSystems(2);
   townStartCommands();
   townStartTrain();
   townStartGoals();
   townStartTech();
   townReset();
   $Server::objectCount = countObjects(MissionGroup);
   echo("Demo: mission objects " @ $Server::objectCount);
   townTick();
   townFxTick();
   townStartWeather();
   exec("server/town/townInterior.cs");
   townPlaceInterior();
   exec("server/town/townLights.cs");
   townPlaceLights();
   return true;
}

// The game's settings (game/xml), once a process: both sides read them.
function townLoadXML()
{
   if ($Town::xmlLoaded)
      return;
   for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
      kvgLoadXML();
   $Town::xmlLoaded = true;
}

// Called from destroyServer for a town.
function destroyTownServer()
{
   $Server::town = false;
   cancel($Town::tickEvent);
   cancel($TownFx::tickEvent);
   townStopWeather();
   if (isFunction("kvgShutdownCommandSystem"))
      kvgShutdownCommandSystem();
   if (isObject(TownTech))
      TownTech.delete();
   if (isFunction("KVGShutdownTaskManager"))
   {
      KVGShutdownTaskBuilder();
      KVGShutdownTaskManager();
   }
   kvgDestroyAISystem();
}

// ---- the player's orders ----
// Both sides of the command system run here: the player's side (the
// tracker that the client fills, the input states) and the side that
// carries the orders out (the dispatcher, with the AI's move and attack
// and the town's own word on a move). The dispatcher obeys a client only
// for its team's objects (the local player's team is set when it joins).
function townStartCommands()
{
   kvgBuildCommandSystem(true);
   kvgBuildCommandSystem(false);
   kvgAIRegisterCommands();
   CmdDispatcher.notifyOnCmdRequest($CSC_MOVE, "townMoveOrdered");
   CmdDispatcher.notifyOnCmdRequest($CSC_BUILD, "townBuildOrdered");
   kvgStartCommandSystem();
}

// ---- clients over the network ----
// The town's server takes players on the UDP port as well: each commands
// the town's team, gets the data blocks, the paths and the ghosts, and a
// god camera of its own once the ghosts are in. The local player joins as before
// (serverJoinLocal); a game that does not host takes no one.
function townHost(%port)
{
   setNetPort(%port);
   allowConnections(true);
   activatePackage(TownHost);
   $Town::hosting = true;
}

// What a joined player's scripts read of the town: each kind's script
// fields, its shadow, full health, upgrade and repair step ("health gold")
// once (a data block comes without them), the counts and each buildable
// kind's tech state whenever they change (townTick).
function townSendKinds(%client)
{
   for (%i = 0; %i < DataBlockGroup.getCount(); %i++)
   {
      %data = DataBlockGroup.getObject(%i);
      if (!%data.isMemberOfClass("KVGameObjData"))
         continue;
      %cmpData = strreplace(%data.getName(), "Data", "Building");
      %repair = isObject(%cmpData) ? %cmpData.repairAmount SPC %cmpData.repairgold : "";
      commandToClient(%client, 'TownKind', %data.getName(), %data.nameKey, %data.category, %data.canSelect,
         %data.woodCost, %data.stoneCost, %data.portraitImage, %data.shadowDecal, %data.shadowScale,
         %data.healthMax, %data.upgradeCost, %data.upgradeText, %repair);
   }
}

function townSendStates()
{
   for (%i = 0; %i < ClientGroup.getCount(); %i++)
   {
      %client = ClientGroup.getObject(%i);
      if (%client.getAddress() $= "local" || !%client.townJoined)
         continue;
      %state = $Town::wood SPC $Town::stone SPC $Town::food SPC $Town::gold SPC $Town::happiness SPC $Town::water;
      for (%k = 0; %k < getWordCount($Town::buildable); %k++)
         %state = %state SPC getWord($Town::buildable, %k) SPC townTechState(getWord($Town::buildable, %k), %client);
      if (%state $= %client.townState)
         continue;
      %client.townState = %state;
      commandToClient(%client, 'TownState', %state);
   }
}

// A joined player's god camera, its own: it starts at the town camera's
// view and goes when the player leaves. It is no mission object, so the
// mission and the town are saved without it.
function townPlayerCamera(%client)
{
   if (!isObject(TownCamera))
      return 0;
   %camera = new KVGodCamera() { dataBlock = TownCamera.getDataBlock(); position = TownCamera.getPosition();
      targetPos = TownCamera.targetPos; zoomLevel = TownCamera.zoomLevel; };
   if (!isObject(%camera))
      return 0;
   ServerGroup.add(%camera);
   %client.townCamera = %camera;
   %camera.load(%client);
   echo("Town: camera " @ %camera @ " for " @ %client.getAddress());
   return %camera;
}

package TownHost {
function GameConnection::onConnectRequest(%this, %address, %name)
{
   return "";
}
function GameConnection::onConnect(%this, %name)
{
   if (%this.getAddress() $= "local")
      return;
   echo("Town: " @ %this.getAddress() @ " joins");
   kvgSetConnectionTeam(%this, 1);
   serverSendMissionCRC(%this);
   %this.transmitDataBlocks(1);
}
function GameConnection::onDataBlocksDone(%this, %sequence)
{
   if (%this.getAddress() $= "local")
      return;
   %this.transmitPaths();
   %this.activateGhosting();
}
function GameConnection::onGhostAlwaysObjectsReceived(%client)
{
   if (%client.getAddress() $= "local")
   {
      Parent::onGhostAlwaysObjectsReceived(%client);
      return;
   }
   townSendKinds(%client);
   %client.townJoined = true;
   townSendStates();
   townSendPings(%client);
   for (%i = 0; isObject(TownObjects) && %i < TownObjects.getCount(); %i++)
      if (TownObjects.getObject(%i).IsUpgraded($Town::upgradeId))
         townSendUpgraded(%client, TownObjects.getObject(%i));
   if (!isObject(townPlayerCamera(%client)))
      error("Town: no god camera for " @ %client.getAddress());
}
function GameConnection::onDrop(%this, %reason)
{
   if (%this.getAddress() $= "local")
      return;
   echo("Town: " @ %this.getAddress() @ " leaves: " @ %reason);
   if (isObject(%this.townCamera))
      %this.townCamera.delete();
}
};

// The input states: the town's mouse bindings fill the tracker themselves,
// so it waits.
function CmdWait::OnUpdate(%this) { return $CSWI_WAIT; }

// A move order the dispatcher let through, after the AI's own: the
// settlers it holds remember it (their arrival is told). The cursed refused
// it (their curse's action holds).
function townMoveOrdered(%target, %list, %connection)
{
   %n = 0;
   for (%i = 0; isObject(%list) && %i < %list.GetSize(); %i++)
   {
      %obj = %list.GetID(%i);
      if (isObject(%obj) && isObject(townComponent(%obj, $CID_AI)) && %obj.cursedSince $= "")
      {
         %obj.ordered = true;
         %n++;
      }
   }
   if (%n > 0)
      echo("Town: move order to " @ mFloor(getWord(%target, 0)) SPC mFloor(getWord(%target, 1)) @ " for " @ %n);
   return %n > 0;
}

// A build order: the kind (a data block) at the point, for the team of the
// client that sent it. The town's stock is the player's team's, so only that
// team builds; townPlaceOrWhy checks the kind, the tech tree, the cost, the
// ground (the rule the preview's CanPlaceHere shows) and the footprint on the
// server's own grids, whatever the client's preview found. A refusal tells
// the client why.
function townBuildOrdered(%target, %list, %connection, %kind)
{
   %team = isObject(%connection) ? kvgGetConnectionTeam(%connection) : 1;
   if (%team != 1)
   {
      echo("Town: build refused for team " @ %team);
      townTellBuildRefused(%connection, "only the town's own team builds");
      return false;
   }
   if (!isObject(%kind) || getWordCount(%target) < 2)
   {
      echo("Town: build refused: no kind or point");
      townTellBuildRefused(%connection, "the order names no building or no point");
      return false;
   }
   %why = townPlaceOrWhy(%kind.getName(), %target, true, %connection);
   if (%why !$= "")
      townTellBuildRefused(%connection, %why);
   return %why $= "";
}

// Why a client's build was refused, one line to its screen; it goes before
// the order's answer, which shows it.
function townTellBuildRefused(%connection, %why)
{
   if (!isObject(%connection))
      return;
   if (%connection.getAddress() $= "local")
   {
      if (isFunction("clientCmdTownBuildRefused"))
         clientCmdTownBuildRefused(%why);
   }
   else
      commandToClient(%connection, 'TownBuildRefused', %why);
}

// ---- the train ----
// The train manager's station train runs along TownLine past the west
// station and the east one, halts at each and goes on; past the end of the
// line it is gone, and a new one sets out.
function townStartTrain()
{
   $Town::trainLast = "";
   $Town::trainLine = isObject(TownLine) && KVGAddTrainStop(TownLine, -326, -176) && KVGAddTrainStop(TownLine, -250, -176);
   if (!$Town::trainLine)
   {
      error("Town: no railway for the train");
      return;
   }
   townSpawnTrain();
}

function townSpawnTrain()
{
   $Town::trainAt = "";
   if (KVGSpawnStationTrain())
      echo("Town: train sets out");
}

// The train manager makes its cars through this.
function CreateSaveObject(%data, %name, %team)
{
   if (!isObject(%data) || !%data.isMemberOfClass("KVGameObjData"))
      return 0;
   %obj = new KVGameObj() { dataBlock = %data; health = %data.healthMax; teamNumber = %team $= "" ? 1 : %team; };
   if (!isObject(%obj))
      return 0;
   TownObjects.add(%obj);
   return %obj.getId();
}

// The train halts: the station it stands at.
function AudioStopTrainIdle(%train)
{
   %engine = KVGGetMainCar(0);
   if (!$Server::town || !isObject(%engine))
      return false;
   %p = %engine.getPosition();
   %station = townDistance(%p, StationWest.getPosition()) < townDistance(%p, StationEast.getPosition()) ? StationWest : StationEast;
   if ($Town::trainAt !$= %station.getName())
   {
      $Town::trainAt = %station.getName();
      echo("Town: train halted at " @ $Town::trainAt);
      townTrade();
   }
   return false;
}

// At each halt the train buys the food, wood and stone the town has over
// what it keeps ($Town::tradeKeep[...], and what the current goal lays in),
// up to a load of each, for a gold piece each $Town::tradeRate[...].
$Town::tradeGoods = "food wood stone";
$Town::tradeKeep["food"] = 100;
$Town::tradeKeep["wood"] = 150;
$Town::tradeKeep["stone"] = 150;
$Town::tradeLoad = 30;
$Town::tradeRate["food"] = 3;
$Town::tradeRate["wood"] = 5;
$Town::tradeRate["stone"] = 5;
function townTrade()
{
   for (%i = 0; %i < getWordCount($Town::tradeGoods); %i++)
      townTradeGood(getWord($Town::tradeGoods, %i));
   townCheckGoals();
}

function townTradeGood(%what)
{
   %keep = $Town::tradeKeep[%what];
   if ($Town::goalStep < $Town::goalCount && $Town::goalCounts[$Town::goalStep] $= %what)
      %keep += $Town::goalVertex[$Town::goalStep].GetCompleteCount();
   %amount = townCount(%what) - %keep;
   if (%amount > $Town::tradeLoad)
      %amount = $Town::tradeLoad;
   %rate = $Town::tradeRate[%what];
   %gold = mFloor(%amount / %rate);
   if (%gold <= 0 || !townSpend(%what, %gold * %rate))
      return;
   townCap("gold").increaseCount(%gold);
   townSyncResources();
   townGathered("gold", %gold);
   echo("Town: the train buys " @ %gold * %rate SPC %what @ " for " @ %gold @ " gold");
}

function townTrainTick()
{
   if (!$Town::trainLine)
      return;
   %engine = KVGGetMainCar(0);
   if (!isObject(%engine))
   {
      townSpawnTrain();
      return;
   }
   // Standing since the last tick: on to the next stop.
   %p = %engine.getPosition();
   if (%p $= $Town::trainLast)
      KVGStartStationTrain();
   $Town::trainLast = %p;
}

function townStartGoals()
{
   // The server's run time and databases (the saved game's task section)
   // and the listener of the player on this machine.
   KVGBuildTaskManager(true);
   KVGBuildTaskManager(false);
   KVGBuildTaskBuilder();
   TaskBuilder.buildTaskList("tasks");
   townGoalStrings();
   for (%i = 0; %i < $Town::goalCount; %i++)
      KVGCreateBadge($Town::goalBadge[%i], 0, 1, false);
}

// The goals' names and dialog texts, which a player's dialogs name by key
// (a joined player's task listener reads them too).
function townGoalStrings()
{
   KVGAddTaskStr("dlg_okay", "Okay");
   for (%i = 0; %i < $Town::goalCount; %i++)
   {
      KVGAddTaskStr($Town::goal[%i], $Town::goal[%i]);
      KVGAddTaskStr("dlg_" @ $Town::goal[%i], $Town::goalText[%i]);
   }
}

function townStartTech()
{
   new KVTechManager(TownTech);
   TownTech.addTreeList("techtrees");
   MissionGroup.add(TownTech);
}

// The state of a new town.
function townReset()
{
   $Town::wood = 60;
   $Town::stone = 20;
   $Town::food = 40;
   $Town::water = 40;
   $Town::gold = 30;
   $Town::happiness = 50;
   townResourcesFromScript();
   $Town::goalStep = 0;
   townResetCounts();
   $Town::newcomerAt = "";
   $Town::growthBlock = "";
   $Town::regrow = "";
   $Town::repairs = "";
   $Town::fireDone = false;
   $Town::fire2Done = false;
   $Town::banditsDone = false;
   $Town::capTold = false;
   $Town::clockBase = getSimTime();
   $Town::pausedAt = KVGIsPaused() ? $Town::clockBase : "";
   $Town::elapsed = 0;
   townObjectsChanged();
   townShowGoal();
}

// What the player placed and the town gathered, which the goals count.
$Town::countedKinds = "HouseData WoodcutterData StonecutterData FarmData StorehouseData WellData RoadData";
$Town::countedStocks = "wood stone food gold settlers";
function townResetCounts()
{
   for (%i = 0; %i < getWordCount($Town::countedKinds); %i++)
      $Town::placed[getWord($Town::countedKinds, %i)] = 0;
   for (%i = 0; %i < getWordCount($Town::countedStocks); %i++)
      $Town::gathered[getWord($Town::countedStocks, %i)] = 0;
   $Town::goalBase = 0;
   $Town::goalBaseStep = "";
}

// A new town's clock starts when the player first sees it, not under the
// loading screen.
function townStartClock()
{
   $Town::clockBase = getSimTime();
   $Town::pausedAt = KVGIsPaused() ? $Town::clockBase : "";
   $Town::elapsed = 0;
}

// ---- resources ----
// The cap of a resource ("wood", "stone", ...) of the town's resource object.
function townCap(%name)
{
   if (!isObject(TownStock))
      return 0;
   %res = TownStock.getResource();
   return isObject(%res) ? %res.GetResource(KVGStringToResource(%name)) : 0;
}

// A count of the town (on a joined town's client: the server's last word).
function townCount(%name)
{
   if ($Client::remoteTown && !isObject(TownStock))
      return townJoinedCount(%name);
   %cap = townCap(%name);
   return isObject(%cap) ? %cap.getCount() : 0;
}

// The script's copies ($Town::wood, ...) from the resource object.
function townSyncResources()
{
   if (!isObject(townCap("wood")))
      return;
   $Town::wood = townCount("wood");
   $Town::stone = townCount("stone");
   $Town::food = townCount("food");
   $Town::gold = townCount("gold");
   $Town::happiness = mFloor(townCap("happiness").getCount());
}

// The resource object from the script's copies (a new or a loaded town).
function townResourcesFromScript()
{
   if (!isObject(townCap("wood")))
      return;
   townCap("wood").setCount($Town::wood);
   townCap("stone").setCount($Town::stone);
   townCap("food").setCount($Town::food);
   townCap("gold").setCount($Town::gold);
   townCap("happiness").setCount($Town::happiness);
}

// Takes an amount of a resource; false (and nothing taken) when the town
// has less.
function townSpend(%name, %amount)
{
   if (%amount <= 0)
      return true;
   %cap = townCap(%name);
   if (!isObject(%cap) || %cap.getCount() < %amount || !%cap.decreaseCount(%amount))
      return false;
   townSyncResources();
   return true;
}

// ---- the objects' components ----
// The index of the first of TownObjects from %from on with a building
// component, else the count: loops over the buildings skip the settlers.
function townNextBuilding(%from)
{
   return KVGNextWithComponent(TownObjects, %from, $CID_BUILDING);
}
function townComponent(%obj, %cid)
{
   return KVGQueryInterface(%obj.getId(), %cid);
}

// Readies every game object of the town: buildings go into production,
// trees and rocks get their pools.
function townObjectsChanged()
{
   for (%i = 0; %i < TownObjects.getCount(); %i++)
      townReadyObject(TownObjects.getObject(%i));
   townAssign();
}

// The names the player reads: each settler's own, each kind's.
$Town::settlerNames = "Ada Bram Cora Dale Edda Finn Greta Hugo Ines Jory Kara Lorn Mira Nils Orla Pell Rhea Sten Tova Ulf Vera Wynn Ysolde Zeb";
function townKindName(%key)
{
   switch$ (%key)
   {
      case "townHall": return "Town hall";
      case "trainEngine": return "Engine";
      case "trainCar": return "Wagon";
      case "banditTent": return "Bandit tent";
   }
   return strupr(getSubStr(%key, 0, 1)) @ getSubStr(%key, 1, 1000);
}
function townFriendlyName(%obj)
{
   %data = %obj.getDataBlock();
   if (%data.getName() $= "SettlerData")
   {
      %n = strreplace(%obj.getName(), "Settler", "");
      %n = %n !$= "" && %n $= mFloor(%n) ? %n - 1 : %obj.getId();
      return getWord($Town::settlerNames, %n % getWordCount($Town::settlerNames));
   }
   // A building the mission named with a number keeps it: "House 1".
   %name = %obj.getName();
   %digits = "";
   for (%i = strlen(%name) - 1; %i >= 0 && strstr("0123456789", getSubStr(%name, %i, 1)) >= 0; %i--)
      %digits = getSubStr(%name, %i, 1) @ %digits;
   return townKindName(%data.nameKey) @ (%digits $= "" ? "" : " " @ %digits);
}

function townReadyObject(%obj)
{
   // The name the cursor highlight and the panels show.
   if (%obj.name $= "" && %obj.getDataBlock().canSelect)
      %obj.name = townFriendlyName(%obj);
   // A building made ready works at once (the town has no building sites).
   %building = townComponent(%obj, $CID_BUILDING);
   if (isObject(%building) && %building.GetState() != 2)
      %building.SetState(2);
   if (isObject(%building) && %obj.getDataBlock().getName() $= "FarmData" && %building.GetProductionName() $= "")
      %building.produce = "wheat";
   %prop = townComponent(%obj, $CID_PROP);
   if (isObject(%prop) && !%obj.pooled)
   {
      %obj.pooled = true;
      %db = %obj.getDataBlock().getName();
      %type = %db $= "RockData" ? $Resource::Stone : $Resource::Wood;
      %amount = %obj.savedPool !$= "" ? %obj.savedPool : (%type == $Resource::Stone ? $Town::rockStone : $Town::treeWood);
      %prop.setResourcePool(%type, %amount);
   }
}

// What is left in a tree's or a rock's pool ("" for other objects).
function townPoolOf(%obj)
{
   %prop = townComponent(%obj, $CID_PROP);
   if (!isObject(%prop))
      return "";
   return %obj.getDataBlock().getName() $= "RockData" ? %prop.poolstone : %prop.poolwood;
}

// ---- lists ----
function townEach(%dataName, %fn, %arg)
{
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %obj = TownObjects.getObject(%i);
      if (%obj.getDataBlock().getName() $= %dataName)
         call(%fn, %obj, %arg);
   }
}

function townKindCount(%dataName)
{
   %n = 0;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
      if (TownObjects.getObject(%i).getDataBlock().getName() $= %dataName)
         %n++;
   return %n;
}

function townDistance(%a, %b)
{
   %dx = getWord(%a, 0) - getWord(%b, 0);
   %dy = getWord(%a, 1) - getWord(%b, 1);
   return mSqrt(%dx * %dx + %dy * %dy);
}

// The nearest object of a kind to a point (with a field check), or 0.
function townNearest(%dataName, %pos, %needField)
{
   %best = 0;
   %bestD = 1e9;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %obj = TownObjects.getObject(%i);
      if (%obj.getDataBlock().getName() !$= %dataName)
         continue;
      if (%needField !$= "" && %obj.getFieldValue(%needField) <= 0)
         continue;
      // A collapsed building is no longer one.
      %building = townComponent(%obj, $CID_BUILDING);
      if (isObject(%building) && %building.GetState() == 3)
         continue;
      %d = townDistance(%obj.getPosition(), %pos);
      if (%d < %bestD)
      {
         %bestD = %d;
         %best = %obj;
      }
   }
   return %best;
}

// ---- homes and jobs ----
// The houses take in the homeless themselves (each production update); the
// jobless go to the workplaces with room (woodcutters first), in the town's
// order.
$Town::workplaces = "WoodcutterData StonecutterData FarmData";
function townAssign()
{
   for (%k = 0; %k < getWordCount($Town::workplaces); %k++)
      townAssignTo(getWord($Town::workplaces, %k));
}

function townAssignTo(%kind)
{
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %work = TownObjects.getObject(%i);
      if (%work.getDataBlock().getName() !$= %kind)
         continue;
      %building = townComponent(%work, $CID_BUILDING);
      if (!isObject(%building))
         continue;
      for (%j = 0; %j < TownObjects.getCount() && %building.GetEmployeeCount() < %building.GetEmployeeMax(); %j++)
      {
         %s = TownObjects.getObject(%j);
         if (%s.getDataBlock().getName() !$= "SettlerData")
            continue;
         %ch = townComponent(%s, $CID_CHARACTER);
         if (!isObject(%ch) || %ch.hasWork())
            continue;
         %before = %building.GetEmployeeCount();
         KVGEmployObject(%s.getId(), %work.getId());
         if (%building.GetEmployeeCount() > %before)
            echo("Town: " @ townName(%s) @ " works at " @ townName(%work));
      }
   }
}

// ---- growth ----
// A newcomer steps off at the west station every $Town::newcomerTime
// seconds of the town's clock while the houses have a free bed and the
// storehouse the food to welcome them; the town grows no further than
// $Town::settlerCap settlers, which stays under what a player's client can
// draw. Newcomers have no mission name (the curse takes only such).
$Town::settlerCap = 60;
$Town::newcomerTime = 60;
$Town::newcomerFood = 10;

function townSettlerCount()
{
   %n = 0;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %obj = TownObjects.getObject(%i);
      if (%obj.getDataBlock().getName() $= "SettlerData" && %obj.teamNumber == 1 && %obj.health > 0)
         %n++;
   }
   return %n;
}

// The beds of the standing houses.
function townBeds()
{
   %n = 0;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %obj = TownObjects.getObject(%i);
      if (%obj.getDataBlock().getName() !$= "HouseData")
         continue;
      %b = townComponent(%obj, $CID_BUILDING);
      if (isObject(%b) && %b.GetState() != 3)
         %n += %b.GetTenantMax();
   }
   return %n;
}

// Why no newcomer comes now, or "".
function townGrowthBlock()
{
   // (townMayGrow: no more than a client can draw, whatever the cap.)
   if (townSettlerCount() >= $Town::settlerCap || !townMayGrow())
      return "the town is full";
   if (townSettlerCount() >= townBeds())
      return "no free bed";
   if (townCount("food") < $Town::newcomerFood)
      return "not enough food";
   return "";
}

// From townTick.
function townGrowthTick()
{
   if ($Town::newcomerAt $= "")
      $Town::newcomerAt = $Town::elapsed;
   if ($Town::elapsed - $Town::newcomerAt < $Town::newcomerTime || !isObject(StationWest))
      return;
   %why = townGrowthBlock();
   if (%why !$= "")
   {
      if ($Town::growthBlock !$= %why)
         echo("Town: no newcomer: " @ %why);
      $Town::growthBlock = %why;
      return;
   }
   $Town::growthBlock = "";
   $Town::newcomerAt = $Town::elapsed;
   if (!townSpend("food", $Town::newcomerFood))
      return;
   %p = StationWest.getPosition();
   %x = getWord(%p, 0) + getRandom(8, 14);
   %y = getWord(%p, 1) - getRandom(6, 10);
   %s = new KVGameObj() {
      dataBlock = SettlerData;
      position = %x SPC %y SPC getTerrainHeight(%x SPC %y);
      health = SettlerData.healthMax;
      teamNumber = 1;
   };
   if (!isObject(%s))
      return;
   TownObjects.add(%s);
   %s.name = getWord($Town::settlerNames, (12 + $Town::gathered["settlers"]) % getWordCount($Town::settlerNames));
   townReadyObject(%s);
   townGathered("settlers", 1);
   echo("Town: newcomer " @ %s.name @ " arrives, settlers " @ townSettlerCount());
   townAssign();
   townCheckGoals();
}

function BuildingServer::onAddTenant(%this)
{
   %house = %this.GetObject();
   %tenant = %this.GetTenant(%this.GetTenantCount() - 1);
   if (isObject(%house) && isObject(%tenant))
      echo("Town: " @ townName(%tenant) @ " lives in " @ townName(%house));
}

// A settler's own rhythm (its data block's produceTime and consumeTime):
// the town asks nothing of it yet.
function CharacterServer::onProduce(%this, %time) {}
function CharacterServer::onConsume(%this, %time) {}
function CharacterServer::onCheckCollect(%this, %time) {}
function CharacterServer::onCollect(%this, %time) {}

// Production: the timer's call runs a cycle; what it brought is in the
// resource object.
function BuildingServer::updateResources(%this)
{
   %this.ProduceResources();
}

// A building that names its produce (the farms' wheat) asks for its cycle
// here: the same timer as the others', its produce's time.
function BuildingServer::setProduce(%this, %name)
{
   %timer = new KVTimer() { time = %this.GetProductionTime(); };
   if (!isObject(%timer))
      return;
   %timer.NotifyOnFire("updateResources", %this);
   %this.timer = %timer.getId();
}

function BuildingServer::SendProduction(%this, %diffs, %fraction)
{
   townSyncResources();
   townGathered("wood", getWord(%diffs, $Resource::Wood));
   townGathered("stone", getWord(%diffs, $Resource::Stone));
   townGathered("food", getWord(%diffs, $Resource::Food));
   if (getWord(%diffs, $Resource::Wood) > 0)
      echo("Town: wood " @ $Town::wood);
   if (getWord(%diffs, $Resource::Stone) > 0)
      echo("Town: stone " @ $Town::stone);
   if (getWord(%diffs, $Resource::Food) > 0)
      echo("Town: food " @ $Town::food);
   townCheckGoals();
}

// A tree or rock whose pool ran dry in a harvest: a sapling takes its
// place, and a new seam opens where a rock was, after its time.
$Town::treeRegrowTime = 600;
$Town::rockRegrowTime = 900;
function KVGameObj::onDestroy(%this)
{
   if (%this.getDataBlock().category !$= "props" || %this.usedUp)
      return;
   %this.usedUp = true;
   echo("Town: " @ %this.getDataBlock().nameKey @ " " @ %this.getId() @ " used up");
   %rock = %this.getDataBlock().getName() $= "RockData";
   %p = %this.getPosition();
   %due = mFloor(townNow() + (%rock ? $Town::rockRegrowTime : $Town::treeRegrowTime));
   $Town::regrow = trim($Town::regrow TAB %this.getDataBlock().getName() SPC mFloor(getWord(%p, 0)) SPC
      mFloor(getWord(%p, 1)) SPC getWord(%this.rotation, 3) SPC %due);
   %this.schedule(0, "delete");
}

// From townTick: what is due grows back (on ground no building took since).
function townRegrowTick()
{
   if ($Town::regrow $= "")
      return;
   %now = townNow();
   %left = "";
   for (%i = 0; %i < getFieldCount($Town::regrow); %i++)
   {
      %entry = getField($Town::regrow, %i);
      if (getWord(%entry, 4) > %now)
      {
         %left = trim(%left TAB %entry);
         continue;
      }
      %data = getWord(%entry, 0);
      %pos = getWords(%entry, 1, 2);
      if (!isObject(%data) || %data.category !$= "props" || !townPropGround(%pos))
         continue;
      %obj = new KVGameObj() {
         dataBlock = %data;
         position = %pos SPC getTerrainHeight(%pos);
         rotation = "0 0 1" SPC getWord(%entry, 3);
         teamNumber = 0;
      };
      if (!isObject(%obj))
         continue;
      TownObjects.add(%obj);
      townReadyObject(%obj);
      echo("Town: " @ %data.nameKey @ " grows again at " @ %pos);
   }
   $Town::regrow = %left;
}

// No building on the spot (a prop's own kind may stand beside it).
function townPropGround(%pos)
{
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %obj = TownObjects.getObject(%i);
      if (%obj.getDataBlock().category $= "buildings" && townDistance(%obj.getPosition(), %pos) < 8)
         return false;
   }
   return true;
}

// A woodcutter or stonecutter with nothing left in its reach says so, and
// again when something grew back.
function BuildingServer::onStatusChange(%this, %status, %set, %carried)
{
   if (%status != $BuildingStatus::NoWood && %status != $BuildingStatus::NoStone)
      return;
   %obj = %this.GetObject();
   if (!isObject(%obj) || %carried)
      return;
   %wood = %status == $BuildingStatus::NoWood;
   if (%set)
      %text = %wood ? "The forest by " @ townShownName(%obj) @ " is cut out: saplings grow back in " @
            mFloor($Town::treeRegrowTime / 60) @ " minutes, or build a woodcutter by other trees." :
         "The quarry by " @ townShownName(%obj) @ " is used up: new seams open in " @
            mFloor($Town::rockRegrowTime / 60) @ " minutes, or build a stonecutter by other rocks.";
   else
      %text = %wood ? "Trees have grown back by " @ townShownName(%obj) @ "." :
         "A new seam opened by " @ townShownName(%obj) @ ".";
   echo("Town: " @ (%wood ? "forest" : "quarry") @ (%set ? " used up by " : " back by ") @ townName(%obj));
   if (isFunction("townNotice"))
      townNotice(%text);
}

// An object as the player reads it: the name its panel shows.
function townShownName(%obj)
{
   return %obj.name !$= "" ? %obj.name : townName(%obj);
}

// An object as the console names it: the server's object name, else its id
// (a ghost carries the server's).
function townName(%obj)
{
   if (%obj.isMethod("getServerLabel"))
      return %obj.getServerLabel();
   return %obj.getName() !$= "" ? %obj.getName() : %obj.getId();
}

// ---- placing buildings ----
$Town::buildable = "HouseData WoodcutterData StonecutterData FarmData StorehouseData WellData RoadData";
function townCanAfford(%dataName)
{
   return townCount("wood") >= %dataName.woodCost && townCount("stone") >= %dataName.stoneCost;
}

// The kind's state in the tech tree of the player (of %connection, else the
// local one): 2 built, 1 available, 0 not unlocked; a kind the tree does
// not hold (the road) is always available.
function townTechState(%dataName, %connection)
{
   if ($Client::remoteTown && !isObject(TownTech))
      return $Town::joinedTech[%dataName] $= "" ? 1 : $Town::joinedTech[%dataName];
   if (!isObject(%connection))
      %connection = LocalClientConnection;
   if (!isObject(TownTech) || !isObject(%connection))
      return 1;
   %tech = TownTech.getTech(%connection);
   if (!%tech)
      %tech = TownTech.buildTech(%connection);
   %tree = %tech ? %tech.getTree("TownTech") : 0;
   if (!%tree || !%tree.hasVertex(%dataName))
      return 1;
   %tree.updateTree(%connection);
   for (%s = 0; %s < 3; %s++)
      if (%tree.isVertexInState(%dataName, %s))
         return %s;
   return 1;
}

// The factor the town's mood puts on production now.
function townProductionRate()
{
   %level = isObject(TownHappinessLevel) ? TownHappinessLevel.getHappinessLevel() : -1;
   %rates = TownResourceData.happinessRates;
   return %level >= 0 && %level < getWordCount(%rates) ? getWord(%rates, %level) : 1;
}

// Why the player cannot build the kind now, or "" when it can.
function townBuildBlock(%dataName)
{
   if (townTechState(%dataName) == 0)
      return "the tech tree has not unlocked it";
   %wood = %dataName.woodCost - townCount("wood");
   %stone = %dataName.stoneCost - townCount("stone");
   if (%wood > 0)
      return "needs " @ %wood @ " more wood";
   if (%stone > 0)
      return "needs " @ %stone @ " more stone";
   return "";
}

// Puts a building of the kind at the point for the player (of %connection,
// else the local one); false (and why on the console) when it may not stand
// there.
function townPlace(%dataName, %pos, %placeable, %connection)
{
   return townPlaceOrWhy(%dataName, %pos, %placeable, %connection) $= "";
}

// townPlace's work: "" once the building stands, else why not, as the
// player reads it.
function townPlaceOrWhy(%dataName, %pos, %placeable, %connection)
{
   if (strstr(" " @ $Town::buildable @ " ", " " @ %dataName @ " ") < 0)
   {
      echo("Town: cannot build " @ %dataName);
      return "the town does not build that";
   }
   if (townTechState(%dataName, %connection) == 0)
   {
      echo("Town: the tech tree has not unlocked " @ %dataName);
      return "the tech tree has not unlocked it";
   }
   if (!townCanAfford(%dataName))
   {
      echo("Town: not enough wood for " @ %dataName);
      %why = townBuildBlock(%dataName);
      return %why $= "" ? "there is not enough wood or stone" : "it " @ %why;
   }
   %why = %placeable ? townGroundBlock(TownObjects, %pos, 10) : "it needs clear, level ground";
   if (%why !$= "")
   {
      echo("Town: blocked ground for " @ %dataName @ " at " @ %pos);
      return %why;
   }
   if (!townFootprintClear(%dataName, %pos))
   {
      echo("Town: blocked footprint for " @ %dataName @ " at " @ %pos);
      return "part of its ground is taken, wet or too steep";
   }
   %x = getWord(%pos, 0);
   %y = getWord(%pos, 1);
   // A new building stands whole, on its footprint as the mission's do.
   %b = new KVGameObj() {
      dataBlock = %dataName;
      health = %dataName.healthMax;
      position = %x SPC %y SPC getTerrainHeight(%x SPC %y);
      teamNumber = 1;
      placeFootprint = true;
   };
   TownObjects.add(%b);
   townSpend("wood", %dataName.woodCost);
   townSpend("stone", %dataName.stoneCost);
   townReadyObject(%b);
   $Town::placed[%dataName]++;
   echo("Town: placed " @ %dataName @ " " @ %b.getId() @ " at " @ mFloor(%x) SPC mFloor(%y));
   townAssign();
   townCheckGoals();
   return "";
}

// Whether the kind's footprint may stand at the point on the server's own
// grids (the cells other footprints, water and cliffs hold, and the slope),
// whatever a client's preview found: a probe of the kind asks them.
function townFootprintClear(%dataName, %pos)
{
   %probe = new KVGameObj() {
      dataBlock = %dataName;
      position = getWord(%pos, 0) SPC getWord(%pos, 1) SPC getTerrainHeight(%pos);
      teamNumber = 0;
   };
   if (!isObject(%probe))
      return false;
   %clear = CanPlaceObject(%probe);
   %probe.delete();
   return %clear;
}

// No building, tree, rock or track within the distance, and level ground.
function townGroundClear(%pos, %dist)
{
   return townGroundClearAmong(TownObjects, %pos, %dist);
}

// The same rule over a set of game objects: the server's (TownObjects) or
// the client's copies (its connection's ghosts, for the preview).
function townGroundClearAmong(%set, %pos, %dist)
{
   return townGroundBlock(%set, %pos, %dist) $= "";
}

// Why the ground at the point is not clear, as the player reads it, or "".
function townGroundBlock(%set, %pos, %dist)
{
   for (%i = 0; %i < %set.getCount(); %i++)
   {
      %obj = %set.getObject(%i);
      if (!%obj.isMemberOfClass("KVGameObj") && !%obj.isMemberOfClass("KVHeroPt"))
         continue;
      %cat = %obj.getDataBlock().category;
      if (%cat $= "settlers" || %cat $= "bandits")
         continue;
      if (townDistance(%obj.getPosition(), %pos) < %dist)
         return "it is too near " @ townBlockName(%obj.getDataBlock());
   }
   %h = getTerrainHeight(%pos);
   for (%a = 0; %a < 4; %a++)
   {
      %p = (getWord(%pos, 0) + 6 * mCos(%a * 1.5708)) SPC (getWord(%pos, 1) + 6 * mSin(%a * 1.5708));
      if (mAbs(getTerrainHeight(%p) - %h) > 2)
         return "the ground is not level";
   }
   return %h > 20 ? "" : "the ground is too low by the water";
}

// What stands in the way, by its kind's block (a joined town's kinds have
// no script fields).
function townBlockName(%data)
{
   switch$ (%data.getName())
   {
      case "PineData": return "a tree";
      case "OakData": return "a tree";
      case "RockData": return "a rock";
      case "RailData": return "the railway";
      case "RailStartData": return "the railway";
      case "RoadData": return "the road";
      case "TownHallData": return "the town hall";
      case "BanditCampPoint": return "the bandits' camp";
   }
   %name = %data.getName();
   if (strlen(%name) > 4 && getSubStr(%name, strlen(%name) - 4, 4) $= "Data")
      %name = getSubStr(%name, 0, strlen(%name) - 4);
   return "a " @ strlwr(%name);
}

// ---- goals ----
// Each goal is a task of one step (game/xml/tasks.xml); the task system keeps
// which are done. A step with a create function is done when the town has
// the step's count of buildings of its bldgtype, one without when the
// storehouse holds the step's count of wood.
function townGoalStep()
{
   for (%i = 0; %i < $Town::goalCount; %i++)
      if (!KVGIsTaskComplete($Town::goal[%i]))
         return %i;
   return $Town::goalCount;
}

// %kept: the client has the goal's dialog open already (a loaded one).
function townShowGoal(%kept)
{
   $Town::goalStep = townGoalStep();
   if ($Town::goalStep >= $Town::goalCount)
   {
      $Town::goalDialog = "Every goal is met. The town grows on.";
      townSendGoalDialog();
      return;
   }
   %task = $Town::goal[$Town::goalStep];
   if (!KVGIsTaskRunning(%task))
      KVGActivateTask(%task);
   %step = $Town::goalVertex[$Town::goalStep];
   if (!isObject(%step))
   {
      error("Town: the task " @ %task @ " did not start");
      return;
   }
   if (%step.IsUnavailable() && !%step.IsMarkedAvailable())
      TaskModifier.strMarkVertex(%task, %step.getName(), $TSV_AVAIL);
   $Town::goalDialog = $Town::goalText[$Town::goalStep];
   // Counted from now; a loaded town keeps the base it was saved with.
   if ($Town::goalBaseStep !$= $Town::goalStep)
   {
      $Town::goalBaseStep = $Town::goalStep;
      $Town::goalBase = townGoalTotal($Town::goalStep);
   }
   echo("Town: goal " @ $Town::goalStep @ " " @ %task);
   if (!%kept)
      townSendGoalDialog();
}

// The current goal's dialog goes to a player's task listener as a task
// dialog message (its text is a key of the task strings): to %connection,
// else to every player of the town. A joined player's names the kind whose
// portrait its client shows in place of the image (a server object).
function townSendGoalDialog(%connection)
{
   %all = %connection $= "";
   // Past the last goal there is no task: the box says so.
   if ($Town::goalStep >= $Town::goalCount)
   {
      if ((%all || %connection.getAddress() $= "local") && isFunction("townShowDialog"))
      {
         townGoalDialogOpen(0);
         townShowDialog($Town::goalDialog);
      }
      echo("Town: dialog every goal met");
      for (%i = 0; isObject(ClientGroup) && %i < ClientGroup.getCount(); %i++)
      {
         %client = ClientGroup.getObject(%i);
         if ((%all || %client == %connection.getId()) && %client.getAddress() !$= "local" && townIsPlayer(%client))
            commandToClient(%client, 'TownGoalsMet', $Town::goalDialog);
      }
      return;
   }
   if (!isObject(MsgSender))
      return;
   for (%i = 0; isObject(ClientGroup) && %i < ClientGroup.getCount(); %i++)
   {
      %client = ClientGroup.getObject(%i);
      if ((%all || %client == %connection.getId()) && townIsPlayer(%client))
         townPostGoalDialog(%client);
   }
}

function townPostGoalDialog(%client)
{
   %data = townGoalDialogData();
   %step = $Town::goalVertex[$Town::goalStep];
   if (%client.getAddress() !$= "local")
      %data.portraitKind = townGoalKind(%step);
   else
   {
      %image = townGoalImage(%step);
      if (%image)
         %data.SetTaskImage(%image);
   }
   MsgSender.postMsgTo(%client, $MSG_TASKDLG, %data.getId(), 0);
   %data.delete();
}

// A new dialog of the current goal, without its image.
function townGoalDialogData()
{
   %task = $Town::goal[$Town::goalStep];
   %data = new KVTaskDlgData();
   %data.SetTaskName(%task);
   %data.AddTaskDialog("dlg_" @ %task);
   %data.SetOkayButtonText("dlg_okay");
   return %data;
}

// Whether the connection is a player of the town: the local one, or one
// joined over the network that commands the town's team.
function townIsPlayer(%client)
{
   if (!isObject(%client) || !isObject(ClientGroup) || %client.getGroup() != ClientGroup.getId())
      return false;
   if (%client.getAddress() $= "local")
      return true;
   return %client.townJoined && kvgGetConnectionTeam(%client) == 1;
}

// A player's task button: the current goal's dialog again, to that player
// alone.
function serverCmdTownGoalDialog(%client)
{
   if (!townIsPlayer(%client))
   {
      echo("Town: goal dialog refused for connection " @ %client);
      return;
   }
   townSendGoalDialog(%client);
}

// A joined player's zoom keys: its own camera, the only one it commands,
// one level in or out.
function serverCmdTownZoom(%client, %out)
{
   %camera = %client.townCamera;
   if (!townIsPlayer(%client) || !isObject(%camera) || %client.getControlObject() != %camera.getId())
      return;
   %cmp = %camera.getCameraCmp();
   if (!isObject(%cmp))
      return;
   if (%out)
      %cmp.zoomOut();
   else
      %cmp.zoomIn();
}

// The kind whose portrait is the goal dialog's image: the building the
// step asks for (the storehouse for the wood).
function townGoalKind(%step)
{
   return isObject(%step) && %step.HasFunctionType($TSF_CREATE) ?
      %step.GetInfoValue($TSF_CREATE, 0, $TSI_KVGBLDGTYPE, 0) : "StorehouseData";
}

// The goal dialog's image for the in-process player: it waits in
// TownGoalImages until the client takes it into the goal box.
function townGoalImage(%step)
{
   %kind = townGoalKind(%step);
   if (!isObject(%kind) || %kind.portraitImage $= "")
      return 0;
   if (!isObject(TownGoalImages))
   {
      new SimGroup(TownGoalImages);
      ServerGroup.add(TownGoalImages);
   }
   %image = townPortraitImage(%kind);
   if (%image)
      TownGoalImages.add(%image);
   return %image;
}

// A new image of the kind's portrait for the goal box, or 0.
function townPortraitImage(%kind)
{
   if (!isObject(%kind) || %kind.portraitImage $= "")
      return 0;
   %portrait = %kind.portraitImage;
   %image = new KVImage() { profile = "GuiDefaultProfile"; position = "4 2"; extent = "24 24"; input = "0";
      stateUp = filePath(%portrait) @ "/" @ fileBase(%portrait); };
   return isObject(%image) ? %image.getId() : 0;
}

// What the town has done so far toward a step: the buildings of the step's
// kind the player placed, or what it gathered of the goal's count (wood,
// stone, food, gold, or newcomers for "settlers").
function townGoalTotal(%i)
{
   %step = $Town::goalVertex[%i];
   if (isObject(%step) && %step.HasFunctionType($TSF_CREATE))
      return $Town::placed[%step.GetInfoValue($TSF_CREATE, 0, $TSI_KVGBLDGTYPE, 0)] + 0;
   return $Town::gathered[$Town::goalCounts[%i]] + 0;
}

// How far the town is with the current step: what it did since the goal
// was posted.
function townGoalMeasure(%step)
{
   %done = townGoalTotal($Town::goalStep) - $Town::goalBase;
   return %done > 0 ? %done : 0;
}

// The town gathered an amount (a harvest, a trade, a newcomer).
function townGathered(%what, %amount)
{
   if (%amount > 0)
      $Town::gathered[%what] += %amount;
}

function townCheckGoals()
{
   if ($Town::goalStep >= $Town::goalCount)
      return;
   %task = $Town::goal[$Town::goalStep];
   %step = $Town::goalVertex[$Town::goalStep];
   if (!isObject(%step) || KVGIsTaskComplete(%task))
      return;
   %step.SetCompleteCount(townGoalMeasure(%step));
   if (!%step.CanBeCompleted())
      return;
   // A goal that spends what it asked for waits until the town holds it.
   %spend = $Town::goalSpends[$Town::goalStep] ? $Town::goalCounts[$Town::goalStep] : "";
   %amount = %step.GetCompleteCount();
   if (%spend !$= "" && !townSpend(%spend, %amount))
      return;
   TaskModifier.strMarkVertex(%task, %step.getName(), $TSV_CMPLETE);
   KVGCompleteTask(%task);
   KVGFlagBadgeAwarded($Town::goalBadge[$Town::goalStep]);
   echo("Town: goal done " @ %task @ " badge " @ $Town::goalBadge[$Town::goalStep] @
      (%spend $= "" ? "" : " spent " @ %amount SPC %spend));
   townShowGoal();
}

// Each goal's task in one word: c done, r running, - neither.
function townTaskState()
{
   %text = "";
   for (%i = 0; %i < $Town::goalCount; %i++)
   {
      %step = $Town::goalVertex[%i];
      if (KVGIsTaskComplete($Town::goal[%i]))
         %text = %text @ "c";
      else if (KVGIsTaskRunning($Town::goal[%i]) && isObject(%step))
         %text = %text @ "r";
      else
         %text = %text @ "-";
   }
   return "/" @ %text;
}

// ---- the tick: goals, the fire, the bandits ----
function townTick()
{
   if (!$Server::town)
      return;
   $Town::elapsed = townNow();
   townSyncResources();
   townCheckGoals();
   townTrainTick();
   townFightersTick();
   townPingsTick();
   townGrowthTick();
   townRegrowTick();
   townRepairTick();
   if (!$Town::fireDone && !isObject($Town::fire) && $Town::elapsed > $Town::fireTime)
      townStartFire();
   else if ($Town::fireDone && !$Town::fire2Done && !isObject($Town::fire) && $Town::elapsed > $Town::fireTime + $Town::fireAgain)
   {
      $Town::fire2Done = true;
      townStartFire(true);
   }
   if (!$Town::banditsDone && !TownDisasters.HasDisaster($Town::banditType) && $Town::elapsed > $Town::banditTime)
      townBanditAttack();
   if (isFunction("townLateDisasters"))
      townLateDisasters();
   if (isFunction("townUpdateHud"))
      townUpdateHud();
   if ($Town::hosting)
      townSendStates();
   $Town::tickEvent = schedule(500, 0, townTick);
}

// The fire comes from the disaster manager, at the house nearest the town
// hall, as a strong fire (the fire's spread strength): it spreads to a
// building in reach, which burns at the start strength and spreads no
// further. Three settlers run with water to the first, two to each building
// it spreads to.
function townStartFire(%again)
{
   // The second fire takes the house farthest from the hall.
   %house = %again ? townFarthest("HouseData", "-256 -256") : townNearest("HouseData", "-256 -256");
   if (!isObject(%house) || !isObject(TownDisasters) || !TownDisasters.CreateDisaster($Town::fireType, %house.getId()))
   {
      $Town::fireDone = true;
      return;
   }
   townComponent(%house, $CID_BUILDING).CatchFire(TownFire.spreadStrength - TownFire.startStrength);
   townSendFighters(%house, 3);
}

function townFarthest(%dataName, %pos)
{
   %best = 0;
   %bestD = -1;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %obj = TownObjects.getObject(%i);
      %b = townComponent(%obj, $CID_BUILDING);
      if (%obj.getDataBlock().getName() !$= %dataName || !isObject(%b) || %b.GetState() == 3)
         continue;
      %d = townDistance(%obj.getPosition(), %pos);
      if (%d > %bestD)
      {
         %bestD = %d;
         %best = %obj;
      }
   }
   return %best;
}

function townSendFighters(%house, %count)
{
   for (%n = 0; %n < %count; %n++)
   {
      %s = townNearestFree(%house.getPosition());
      if (!isObject(%s))
         break;
      %s.fighting = true;
      %s.fightAt = %house;
      %s.fightSent = townNow();
      %s.nearFireSince = "";
      %ai = KVGQueryInterface(%s.getId(), $CID_AI);
      if (isObject(%ai))
         %ai.performAction("firefight", %house);
   }
   townPingsTick();
}

function KVFire::onAddObject(%this, %id)
{
   echo("Town: fire spreads to " @ townName(%id));
   townSendFighters(%id, 2);
}

function BuildingServer::onCatchFire(%this)
{
   %house = %this.GetObject();
   $Town::fire = %house;
   %this.SetStatus($BuildingStatus::Fire);
   if (%house.isMethod("startEffect"))
      %house.startEffect("fire");
   echo("Town: fire at " @ townName(%house));
   if (isFunction("townAlert"))
      townAlert("Fire at " @ townLabel(%house) @ "! Settlers run to put it out.");
   if ($Client::haveAudio)
      alxPlay(AudioTownFire);
}

function BuildingServer::onExtinguishFire(%this)
{
   %house = %this.GetObject();
   %this.ClearStatus($BuildingStatus::Fire);
   echo("Town: fire out at " @ townName(%house));
   if (!isObject($Town::fire))
      return;
   $Town::fire = townBurningAt("");
   if (isObject($Town::fire))
      return;
   $Town::fire = 0;
   $Town::fireDone = true;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
      TownObjects.getObject(%i).fighting = false;
   townPingsTick();
   echo("Town: fires out, happiness " @ mFloor(townCap("happiness").getCount()));
   if (isFunction("townAlert"))
      townAlert("");
}

// A damaged building costs the town happiness (its block's "damageData").
function ModifyHappyModValueSvr(%kind, %diff)
{
   echo("Town: happiness " @ %diff @ " for a damaged building");
}

// The burning building at a point (within 1), or any burning one for "".
function townBurningAt(%pos)
{
   for (%i = townNextBuilding(0); %i < TownObjects.getCount(); %i = townNextBuilding(%i + 1))
   {
      %o = TownObjects.getObject(%i);
      %b = townComponent(%o, $CID_BUILDING);
      if (isObject(%b) && %b.GetFireStrength() > 0 && (%pos $= "" || townDistance(%o.getPosition(), %pos) < 1))
         return %o;
   }
   return 0;
}

// The nearest settler not fighting or guarding; one without work first
// (a worker's job takes its AI back).
function townNearestFree(%pos)
{
   %best = 0;
   %bestD = 1e9;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %s = TownObjects.getObject(%i);
      // The cursed stand where the curse took them until it ends.
      if (%s.getDataBlock().getName() !$= "SettlerData" || %s.fighting || %s.cursedSince !$= "")
         continue;
      %ch = townComponent(%s, $CID_CHARACTER);
      %d = townDistance(%s.getPosition(), %pos) + (isObject(%ch) && %ch.hasWork() ? 1e6 : 0);
      if (%d < %bestD)
      {
         %bestD = %d;
         %best = %s;
      }
   }
   return %best;
}

// Every burning building has its fighters: a settler whose walk to the fire
// ended without its action (a loaded town's, or one the AI dropped) is free
// again, and a building with fewer than two gets more.
function townFightersTick()
{
   if (!isObject(townBurningAt("")))
      return;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %s = TownObjects.getObject(%i);
      if (!%s.fighting || %s.guarding)
         continue;
      %ai = townComponent(%s, $CID_AI);
      // A fighter just sent may not have started its action yet.
      if (townNow() - %s.fightSent < 5 && isObject(%s.fightAt))
         continue;
      // One standing by its fire fights it, its action or not.
      if (isObject(%s.fightAt) && townDistance(%s.getPosition(), %s.fightAt.getPosition()) <= 12)
         continue;
      if (!isObject(%ai) || !%ai.hasAction("firefight") || !isObject(%s.fightAt))
      {
         %s.fighting = false;
         %s.fightAt = "";
      }
   }
   for (%i = townNextBuilding(0); %i < TownObjects.getCount(); %i = townNextBuilding(%i + 1))
   {
      %house = TownObjects.getObject(%i);
      %b = townComponent(%house, $CID_BUILDING);
      if (!isObject(%b) || %b.GetFireStrength() <= 0)
         continue;
      if (!isObject($Town::fire))
         $Town::fire = %house;
      // A loaded town's fire is announced as a new one is.
      if (isFunction("townAlert") && isObject(TownAlertBox) && !TownAlertBox.isVisible())
         townAlert("Fire at " @ townLabel(%house) @ "! Settlers run to put it out.");
      // Its fighters; one that has stood by it for $Town::fireOutAfter
      // seconds puts it out, whatever its AI does meanwhile.
      %fighters = 0;
      %now = townNow();
      for (%k = 0; %k < TownObjects.getCount(); %k++)
      {
         %s = TownObjects.getObject(%k);
         if (!%s.fighting || %s.fightAt != %house.getId())
            continue;
         %fighters++;
         if (townDistance(%s.getPosition(), %house.getPosition()) > 12)
            %s.nearFireSince = "";
         else if (%s.nearFireSince $= "")
            %s.nearFireSince = %now;
         else if (%now - %s.nearFireSince >= $Town::fireOutAfter && %b.GetFireStrength() > 0)
            townFireOut(%house.getPosition());
      }
      if (%fighters < 2)
      {
         echo("Town: more fighters for " @ townName(%house));
         townSendFighters(%house, 2 - %fighters);
      }
   }
}

// The settlers douse the fire of the building at a point: it goes out,
// and the disaster manager ends the fire once nothing burns.
function townFireOut(%pos)
{
   %house = townBurningAt(%pos);
   if (!isObject(%house))
      return;
   %building = townComponent(%house, $CID_BUILDING);
   %building.ExtinguishFire(%building.GetFireStrength());
}

// ---- pings ----
// A fire's fighters and an attack's bandits are pinged on the minimap: a task
// dialog of the alert's type goes to the client, which keeps it on the
// object's client copy while the alert lasts (client/town.cs); one of type 0
// takes it away. The dialog names the object by its dlgDataId, not as the
// message's object: one sent just before the object goes (a load) is
// dropped on the client, not an error. What each object was last sent is
// kept apart from the saved town: the client copies of a loaded town are
// new, so their pings are sent again.
$Town::pingFire = 1;
$Town::pingBandits = 2;
$Town::pingDisaster = 3;

// What an object's ping should be now.
function townPingOf(%obj)
{
   if (strstr(" " @ $Town::bandits @ " ", " " @ %obj.getId() @ " ") >= 0)
      return $Town::pingBandits;
   if (%obj.fighting && !%obj.guarding && isObject(%obj.fightAt))
   {
      %b = townComponent(%obj.fightAt, $CID_BUILDING);
      if (isObject(%b) && %b.GetFireStrength() > 0)
         return $Town::pingFire;
   }
   // What a late disaster strikes, while it lasts; the cursed.
   if (%obj.cursedSince !$= "" || isObject($Town::disasterPing[%obj.getId()]))
      return $Town::pingDisaster;
   return 0;
}

// Each object's ping brought up to date; only changes are sent. Only a
// bandit, a fighter or an object pinged before can change: the rest are
// passed over without asking townPingOf.
function townPingsTick()
{
   if (!isObject(TownObjects))
      return;
   %bandits = $Town::bandits $= "" ? "" : " " @ $Town::bandits @ " ";
   // townNextToPing skips the objects the test below surely passes over.
   for (%i = townNextToPing(TownObjects, 0, %bandits); %i < TownObjects.getCount();
        %i = townNextToPing(TownObjects, %i + 1, %bandits))
   {
      %obj = TownObjects.getObject(%i);
      %id = %obj.getId();
      if (!%obj.fighting && $Town::pinged[%id] $= "" && (%bandits $= "" || strstr(%bandits, " " @ %id @ " ") < 0) &&
         %obj.cursedSince $= "" && $Town::disasterPing[%id] $= "")
         continue;
      %type = townPingOf(%obj);
      if (%type != $Town::pinged[%id])
         townPing(%obj, %type);
   }
}

// A ping names its object by the ghost index on each player's connection,
// plus one (dlgDataId 0 is no ping), and by its label; a player the
// object's ghost has not reached yet gets the ping once it has.
function townPing(%obj, %type)
{
   if (!isObject(MsgSender) || !isObject(ClientGroup))
      return;
   %sent = 0;
   for (%i = 0; %i < ClientGroup.getCount(); %i++)
   {
      %client = ClientGroup.getObject(%i);
      if (townIsPlayer(%client))
      {
         $Town::pingSerial[%client, %obj.getId()]++;
         townPingTo(%client, %obj, %type, $Town::pingSerial[%client, %obj.getId()]);
         %sent++;
      }
   }
   if (!%sent)
      return;
   $Town::pinged[%obj.getId()] = %type ? %type : "";
   echo("Town: ping " @ %type @ " for " @ townName(%obj));
}

// The pings standing when a player joins.
function townSendPings(%client)
{
   for (%i = 0; isObject(TownObjects) && %i < TownObjects.getCount(); %i++)
   {
      %obj = TownObjects.getObject(%i);
      if ($Town::pinged[%obj.getId()] $= "" || !townIsPlayer(%client))
         continue;
      $Town::pingSerial[%client, %obj.getId()]++;
      townPingTo(%client, %obj, $Town::pinged[%obj.getId()], $Town::pingSerial[%client, %obj.getId()]);
   }
}

function townPingTo(%client, %obj, %type, %serial, %tries, %since)
{
   // A later ping of the object overtook this one.
   if (!isObject(%client) || !isObject(%obj) || $Town::pingSerial[%client, %obj.getId()] != %serial)
      return;
   %index = %client.getGhostID(%obj);
   if (%index < 0)
   {
      if (%since $= "")
         %since = getRealTime();
      if (%tries < 200 || getRealTime() - %since < 10000)
         schedule(50, 0, townPingTo, %client, %obj, %type, %serial, %tries + 1, %since);
      return;
   }
   %data = new KVTaskDlgData() { alertType = %type; dlgDataId = %index + 1; objectLabel = %obj.getServerLabel(); };
   if (!isObject(%data))
      return;
   MsgSender.postMsgTo(%client, $MSG_TASKDLG, %data.getId(), 0);
   %data.delete();
}

// The bandit attack comes from the disaster manager once a point of the
// camp has its bandits waiting (else on a later tick).
function townBanditAttack()
{
   %ready = false;
   for (%i = 0; %i < kvgGetSpawnCount(4); %i++)
      if (kvgGetSpawnPt(4, %i).GetSpawnedCount() >= TownBandits.highCount)
         %ready = true;
   // Refused (the town offers nothing to attack): no attack this game.
   if (%ready && !TownDisasters.CreateDisaster($Town::banditType))
   {
      $Town::banditsDone = true;
      echo("Town: the bandits found nothing to attack");
   }
}

// The attack has taken its bandits from the point: they go for their
// targets (the Raid node), four settlers guard the storehouse until they go.
function KVBanditAttack::onBanditAttack(%this)
{
   echo("Town: bandits attack");
   if (isFunction("townAlert"))
      townAlert("Bandits are coming for the storehouse's gold!");
   if ($Client::haveAudio)
      alxPlay(AudioTownFire);
   townBanditsOf(%this);
   townPingsTick();
   if (!isObject(Storehouse))
      return;
   %p = Storehouse.getPosition();
   for (%n = 0; %n < 4; %n++)
   {
      %s = townNearestFree(%p);
      if (!isObject(%s))
         break;
      %s.fighting = true;
      %s.guarding = true;
      %ai = KVGQueryInterface(%s.getId(), $CID_AI);
      if (isObject(%ai))
         %ai.performAction("move", getWord(%p, 0) + 6 + %n * 2, getWord(%p, 1) + 2);
   }
}

// The attack's bandits, as ids.
function townBanditsOf(%attack)
{
   $Town::bandits = "";
   if (!isObject(%attack))
      return;
   for (%i = 0; %i < %attack.GetAttackerCount(); %i++)
      $Town::bandits = trim($Town::bandits SPC %attack.GetAttacker(%i));
}

// The running bandit attack, or 0.
function townBanditAttackNow()
{
   if (!isObject(TownDisasters))
      return 0;
   for (%i = 0; %i < 20; %i++)
   {
      %d = TownDisasters.kvgGetDisasterID(%i);
      if (!isObject(%d))
         return 0;
      if (%d.getType() == $Town::banditType)
         return %d;
   }
   return 0;
}

// A bandit leaves the town: the attack lets it go and ends with its last.
function townBanditGone(%bandit)
{
   %attack = TownDisasters.getAttackDisaster(%bandit.getId());
   if (isObject(%attack))
   {
      %attack.RemoveAttacker(%bandit.getId());
      townBanditsOf(isObject(%attack) ? %attack : 0);
   }
   // Its client copy goes with it, ping and all: no word is sent about it.
   $Town::pinged[%bandit.getId()] = "";
   %bandit.schedule(0, "delete");
   townPingsTick();
   if (!TownDisasters.HasDisaster($Town::banditType))
   {
      $Town::bandits = "";
      $Town::banditsDone = true;
      for (%i = 0; %i < TownObjects.getCount(); %i++)
      {
         %obj = TownObjects.getObject(%i);
         %obj.fighting = false;
         if (%obj.guarding)
            %obj.guarding = false;
      }
      echo("Town: the bandits are gone");
      if (isFunction("townAlert"))
         townAlert("");
   }
}

// Bandits still waiting at a point of the camp (hidden; not the attack's).
function townWaiting(%obj)
{
   return %obj.getDataBlock().category $= "bandits" && kvgGetSpawnPtContaining(%obj.getId()) != 0;
}

// ---- saving ----
// The player's progress (the badges) beside the profile's save slots:
// read when the profiles are, written with each saved town.
function townProgressFile()
{
   %dir = kvgGetProfileSaveGameLocation();
   return %dir $= "" ? "" : %dir @ "/progress.dat";
}
function kvgGetSaveProfilePath()
{
   %file = townProgressFile();
   return isFile(%file) ? %file : "";
}
function initializeProfile() {}
function checkForSandbox() {}

// The save slots are folders of the player's profile.
function townProfileReady()
{
   if (!$Town::profiles)
   {
      kvgInitSaveRootDir();
      kvgBuildProfileManager();
      $Town::profiles = true;
   }
   if (!kvgCurrentProfileValid())
   {
      if (kvgGetNumProfiles() > 0)
         kvgSetCurrentProfile(0);
      else
         kvgCreateProfile("Player");
   }
   return kvgCurrentProfileValid();
}

function townSlotFile(%slot)
{
   if (!townProfileReady())
      return "";
   %dir = kvgGetProfileSaveGameLocation();
   if (%dir $= "")
      return "";
   return %dir @ "/Slot " @ %slot @ "/town.sav";
}

// Makes the slot's folder (a file written there makes its path); its
// "slot.txt" says what the slot holds: "town" and the town's minutes.
function townMakeSlotFolder(%file)
{
   %marker = filePath(%file) @ "/slot.txt";
   if (isFile(%marker))
      return true;
   return townWriteSlotNote(%file, "town");
}
function townWriteSlotNote(%file, %line)
{
   %f = new FileObject();
   %ok = %f.openForWrite(filePath(%file) @ "/slot.txt");
   if (%ok)
      %f.writeLine(%line);
   %f.close();
   %f.delete();
   return %ok;
}

// The minutes of the town saved in the slot, or "" when it holds none.
function townSlotMinutes(%slot)
{
   %file = townSlotFile(%slot);
   if (%file $= "" || !isFile(%file))
      return "";
   %f = new FileObject();
   %line = %f.openForRead(filePath(%file) @ "/slot.txt") ? %f.readLine() : "";
   %f.close();
   %f.delete();
   %minutes = getWord(%line, 1);
   return %minutes $= "" ? 0 : %minutes;
}

// The disaster section of a saved game: the manager with its fire and
// bandit attack.
function SaveDisasterManager()
{
   return TownDisasters.saveToFile();
}
function LoadDisasterManager()
{
   return TownDisasters.loadFromFile();
}

// A load has read the terrain grid: the pathing grid follows it again.
function InitializeMapSystems()
{
   kvgAIInitMapBasedSystems(2);
}

$Town::savedSets = "BuildingGroup CharacterGroup PropGroup";
// The town's objects as the component section finds them: buildings,
// characters and the rest, each in the set the save manager asks.
function townSavedSets()
{
   for (%k = 0; %k < 3; %k++)
   {
      %set = getWord($Town::savedSets, %k);
      if (!isObject(%set))
         new SimSet(%set);
      %set.clear();
   }
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %obj = TownObjects.getObject(%i);
      %category = %obj.getDataBlock().category;
      if (%category $= "buildings")
         BuildingGroup.add(%obj);
      else if (%category $= "settlers" || %category $= "bandits")
         CharacterGroup.add(%obj);
      else
         PropGroup.add(%obj);
   }
}

// The n-th object the save holds, in the sets' order.
function townSavedObject(%n)
{
   for (%k = 0; %k < 3; %k++)
   {
      %set = getWord($Town::savedSets, %k);
      if (%n < %set.getCount())
         return %set.getObject(%n);
      %n -= %set.getCount();
   }
   return 0;
}

// Position and turn to four places, a turn about the z axis as an angle
// from 0 to a whole circle: a loaded object saves the same text.
function townSavedTransform(%obj)
{
   %xform = %obj.getTransform();
   %text = "";
   for (%w = 0; %w < 3; %w++)
      %text = %text @ (%w ? " " : "") @ townFourPlaces(getWord(%xform, %w));
   %angle = getWord(%xform, 6);
   if (mAbs(getWord(%xform, 3)) < 0.0001 && mAbs(getWord(%xform, 4)) < 0.0001)
   {
      %angle = %angle * getWord(%xform, 5);
      while (%angle < 0)
         %angle += 6.28318531;
      while (%angle >= 6.28318531)
         %angle -= 6.28318531;
      %angle = townFourPlaces(%angle);
      if (%angle $= "0.0000" || %angle $= "6.2832")
         return %text SPC "1.0000 0.0000 0.0000 0.0000";
      return %text SPC "0.0000 0.0000 1.0000" SPC %angle;
   }
   if (townFourPlaces(%angle) $= "0.0000")
      return %text SPC "1.0000 0.0000 0.0000 0.0000";
   for (%w = 3; %w < 7; %w++)
      %text = %text SPC townFourPlaces(getWord(%xform, %w));
   return %text;
}

function townFourPlaces(%value)
{
   %text = mFloatLength(%value, 4);
   return %text $= "-0.0000" ? "0.0000" : %text;
}

// A script field's value: an object of the town by its save id, other text as it is.
function townSaveField(%value)
{
   %obj = (%value $= "" || strlen(%value) > 10 || %value !$= mFloor(%value)) ? 0 : nameToID(%value);
   if (%obj > 0 && isObject(%obj) && %obj.getGroup() == TownObjects.getId() && %obj.saveID > 0)
      return kvgSaveInt(1) && kvgSaveInt(%obj.saveID);
   return kvgSaveInt(0) && kvgSaveString(%value);
}

// Writes the town: each object's record, the game's sections (components,
// AI, timers, tasks and the rest), then what the town keeps in scripts.
// %toFile: written there instead, quietly (the town kept aside by a load).
function townSave(%slot, %toFile)
{
   %file = %toFile !$= "" ? %toFile : townSlotFile(%slot);
   if (%file $= "" || !$Server::town)
   {
      error("Town: nothing to save");
      return false;
   }
   if (!townMakeSlotFolder(%file) || !kvgStartSaveGame(%file))
   {
      error("Town: cannot write " @ %file @ ": " @ kvgGetSaveFailure());
      return false;
   }
   townSavedSets();
   %ok = kvgSaveString("town") && kvgSaveInt(8);
   %count = BuildingGroup.getCount() + CharacterGroup.getCount() + PropGroup.getCount();
   %ok = kvgSaveInt(%count) && %ok;
   for (%n = 0; %n < %count; %n++)
   {
      %obj = townSavedObject(%n);
      kvgSaveString(%obj.getClassName());
      kvgSaveString(%obj.getDataBlock().getName());
      kvgSaveInt(%obj.saveID);
      kvgSaveString(%obj.getName());
      kvgSaveInt(%obj.teamNumber);
      kvgSaveString(townSavedTransform(%obj));
      // Health has no place in the object's record or its components'.
      kvgSaveFloat(%obj.health);
      %ok = %obj.saveToFile() && %ok;
   }
   %ok = %ok && kvgSaveGame() && kvgSaveTrains();
   // What no component holds: the stocks of the town, its goals and clock, the
   // burning house and the script fields of its objects.
   kvgSaveInt($Town::wood);
   kvgSaveInt($Town::stone);
   kvgSaveInt($Town::food);
   kvgSaveInt($Town::water);
   kvgSaveInt($Town::gold);
   kvgSaveInt($Town::happiness);
   kvgSaveInt($Town::goalStep);
   kvgSaveBool($Town::fireDone);
   kvgSaveBool($Town::banditsDone);
   kvgSaveInt(townClockMs());
   kvgSaveInt(isObject($Town::fire) ? $Town::fire.saveID : 0);
   for (%n = 0; %n < %count; %n++)
   {
      %obj = townSavedObject(%n);
      // By name, so that the same fields save the same bytes.
      %fields = %obj.getDynamicFieldCount();
      for (%f = 0; %f < %fields; %f++)
         %pair[%f] = %obj.getDynamicField(%f);
      for (%f = 0; %f < %fields; %f++)
         for (%g = %f + 1; %g < %fields; %g++)
            if (strcmp(getField(%pair[%g], 0), getField(%pair[%f], 0)) < 0)
            {
               %swap = %pair[%f];
               %pair[%f] = %pair[%g];
               %pair[%g] = %swap;
            }
      kvgSaveInt(%fields);
      for (%f = 0; %f < %fields; %f++)
      {
         kvgSaveString(getField(%pair[%f], 0));
         %ok = townSaveField(getFields(%pair[%f], 1)) && %ok;
      }
   }
   // The current goal's dialog as the server posts it to the local player,
   // with its image: the client's copy may still be the last goal's.
   %dialog = 0;
   if ($Town::goalStep !$= "" && $Town::goalStep < $Town::goalCount)
   {
      %dialog = townGoalDialogData();
      %image = townPortraitImage(townGoalKind($Town::goalVertex[$Town::goalStep]));
      if (%image)
         %dialog.SetTaskImage(%image);
   }
   %ok = kvgSaveBool(%dialog) && %ok;
   if (%dialog)
      %ok = kvgSaveTaskDialog(%dialog) && %ok;
   townDropDialog(%dialog);
   %ok = townSaveCounts() && %ok;
   %ok = kvgStopSaveGame() && %ok;
   if (%toFile !$= "")
      return %ok;
   if (%ok && !kvgSaveCurrentProfile(townProgressFile()))
      echo("Town: the badges could not be kept in the profile");
   if (%ok && %toFile $= "")
      townWriteSlotNote(%file, "town " @ mFloor(townNow() / 60));
   if (%ok)
      echo("Town: saved to slot " @ %slot);
   else
      error("Town: the save to slot " @ %slot @ " failed: " @ kvgGetSaveFailure());
   return %ok;
}

// What the goals count: each kind placed, each stock gathered, the current
// goal's base.
function townSaveCounts()
{
   %ok = true;
   for (%i = 0; %i < getWordCount($Town::countedKinds); %i++)
      %ok = kvgSaveInt($Town::placed[getWord($Town::countedKinds, %i)]) && %ok;
   for (%i = 0; %i < getWordCount($Town::countedStocks); %i++)
      %ok = kvgSaveInt($Town::gathered[getWord($Town::countedStocks, %i)]) && %ok;
   %ok = kvgSaveInt($Town::goalBaseStep $= "" ? -1 : $Town::goalBaseStep) && %ok;
   %ok = kvgSaveInt($Town::goalBase) && %ok;
   // The growth's and the second fire's clocks, what grows back when.
   %ok = kvgSaveInt($Town::newcomerAt $= "" ? -1 : mFloor($Town::newcomerAt * 1000)) && %ok;
   %ok = kvgSaveBool($Town::fire2Done) && %ok;
   return kvgSaveString($Town::regrow) && %ok;
}

// Read aside (into $Town::loaded*) until the load is whole.
function townLoadCounts()
{
   for (%i = 0; %i < getWordCount($Town::countedKinds); %i++)
      $Town::loadedPlaced[%i] = kvgLoadInt();
   for (%i = 0; %i < getWordCount($Town::countedStocks); %i++)
      $Town::loadedGathered[%i] = kvgLoadInt();
   $Town::loadedBaseStep = kvgLoadInt();
   $Town::loadedBase = kvgLoadInt();
   $Town::loadedNewcomerAt = kvgLoadInt();
   $Town::loadedFire2 = kvgLoadBool();
   $Town::loadedRegrow = kvgLoadString();
   $Town::loadedCounts = true;
   return $Town::loadedBaseStep >= -1 && $Town::loadedBaseStep <= $Town::goalCount;
}

function townTakeLoadedCounts()
{
   if (!$Town::loadedCounts)
      return;
   $Town::loadedCounts = false;
   for (%i = 0; %i < getWordCount($Town::countedKinds); %i++)
      $Town::placed[getWord($Town::countedKinds, %i)] = $Town::loadedPlaced[%i];
   for (%i = 0; %i < getWordCount($Town::countedStocks); %i++)
      $Town::gathered[getWord($Town::countedStocks, %i)] = $Town::loadedGathered[%i];
   $Town::goalBaseStep = $Town::loadedBaseStep < 0 ? "" : $Town::loadedBaseStep;
   $Town::goalBase = $Town::loadedBase;
   $Town::newcomerAt = $Town::loadedNewcomerAt < 0 ? "" : $Town::loadedNewcomerAt / 1000;
   $Town::fire2Done = $Town::loadedFire2;
   // Only what the town grows: "kind x y angle due" fields.
   $Town::regrow = "";
   for (%i = 0; %i < getFieldCount($Town::loadedRegrow); %i++)
   {
      %entry = getField($Town::loadedRegrow, %i);
      %kind = getWord(%entry, 0);
      if (getWordCount(%entry) == 5 && (%kind $= "PineData" || %kind $= "OakData" || %kind $= "RockData"))
         $Town::regrow = trim($Town::regrow TAB %entry);
   }
}

// A load that breaks off after the running town was replaced puts back the
// town it kept aside.
function townLoadFailed(%file, %why)
{
   kvgStopLoadGame();
   error("Town: " @ %file @ " " @ %why);
   %keep = $Town::loadKeep;
   $Town::loadKeep = "";
   if (%keep !$= "")
   {
      if (townLoad($Town::loadSlot, $Town::loadStill, %keep))
         error("Town: " @ %file @ " is cut off or damaged; nothing of it was loaded");
      else
         error("Town: the running town could not be put back after " @ %file);
      fileDelete(%keep);
   }
   return false;
}

// Reads a saved town over the running one: its objects replace the town's.
// %still: the town's tick is not started again. %fromFile: read from there
// instead (the town kept aside).
function townLoad(%slot, %still, %fromFile)
{
   %file = %fromFile !$= "" ? %fromFile : townSlotFile(%slot);
   if (%file $= "" || !isFile(%file) || !$Server::town)
   {
      error("Town: no saved town in slot " @ %slot);
      return false;
   }
   if (!kvgStartLoadGame(%file))
   {
      error("Town: cannot read " @ %file);
      return false;
   }
   if (kvgLoadString() !$= "town")
      return townLoadFailed(%file, "holds no town of this version (an earlier version wrote its town " @
         "after the game's sections); nothing of it was loaded");
   // Version 6 kept no goal dialog: the goal step brings it again.
   // Version 7 kept no counts of the goals: the current goal counts from the
   // load.
   %version = kvgLoadInt();
   if (%version < 6 || %version > 8)
      return townLoadFailed(%file, "was saved by another version of the town (" @ %version @
         "; this one reads 6 to 8); nothing of it was loaded");
   %count = kvgLoadInt();
   if (%count < 0 || %count > 100000)
      return townLoadFailed(%file, "is damaged");
   // The town as saved replaces the one running, which is kept aside until
   // the load is whole.
   if (%fromFile $= "" && townSave(%slot, %file @ ".keep"))
   {
      $Town::loadKeep = %file @ ".keep";
      $Town::loadSlot = %slot;
      $Town::loadStill = %still;
   }
   cancel($Town::tickEvent);
   // Dialogs on their way are about the objects that go now; the saved
   // town brings its own.
   if (isObject(TaskListener))
      TaskListener.clearMessageQueue();
   while (isObject(TownGoalImages) && TownGoalImages.getCount() > 0)
      TownGoalImages.getObject(0).delete();
   while (TownObjects.getCount() > 0)
      TownObjects.getObject(0).delete();
   for (%i = 0; %i < %count; %i++)
   {
      %class = kvgLoadString();
      %data = kvgLoadString();
      %saveID = kvgLoadInt();
      %name = kvgLoadString();
      %team = kvgLoadInt();
      %xform = kvgLoadString();
      %health[%i] = kvgLoadFloat();
      if (%class !$= "KVGameObj" && %class !$= "KVChainObj" && %class !$= "KVLinkObj")
         return townLoadFailed(%file, "names no game object class " @ %class);
      if (!isObject(%data) || !%data.isMemberOfClass("KVGameObjData"))
         return townLoadFailed(%file, "names no kind " @ %data);
      switch$ (%class)
      {
         case "KVChainObj": %obj = new KVChainObj() { dataBlock = %data; saveID = %saveID; teamNumber = %team; };
         case "KVLinkObj": %obj = new KVLinkObj() { dataBlock = %data; saveID = %saveID; teamNumber = %team; };
         default: %obj = new KVGameObj() { dataBlock = %data; saveID = %saveID; teamNumber = %team; };
      }
      if (!isObject(%obj))
         return townLoadFailed(%file, "holds an object of " @ %data @ " that could not be made");
      if (%name !$= "")
         %obj.setName(%name);
      %obj.setTransform(%xform);
      TownObjects.add(%obj);
      %obj[%i] = %obj;
      if (!%obj.loadFromFile())
         return townLoadFailed(%file, "holds a damaged record of " @ %data);
   }
   if (!kvgLoadGame(false))
      return townLoadFailed(%file, "holds damaged game sections");
   if (!kvgLoadTrains())
      return townLoadFailed(%file, "holds a damaged train section");
   for (%r = 0; %r < 5; %r++)
      %res[%r] = kvgLoadInt();
   %happy = kvgLoadInt();
   %goal = kvgLoadInt();
   %fireDone = kvgLoadBool();
   %bandits = kvgLoadBool();
   %elapsed = kvgLoadInt();
   %fire = kvgLoadInt();
   for (%i = 0; %i < %count; %i++)
   {
      %fields = kvgLoadInt();
      if (%fields < 0 || %fields > 1000)
         return townLoadFailed(%file, "is damaged");
      for (%f = 0; %f < %fields; %f++)
      {
         %field = kvgLoadString();
         if (kvgLoadInt() == 1)
            %value = kvgGetGameObject(kvgLoadInt());
         else
            %value = kvgLoadString();
         %obj[%i].setFieldValue(%field, %value);
      }
      %obj[%i].health = %health[%i];
   }
   %dialog = 0;
   if (%version >= 7 && kvgLoadBool())
   {
      %dialog = kvgLoadTaskDialog();
      if (!%dialog)
         return townLoadFailed(%file, "holds a damaged goal dialog");
   }
   if (%version >= 8 && !townLoadCounts())
   {
      townDropDialog(%dialog);
      return townLoadFailed(%file, "holds damaged counts of the goals");
   }
   if (!kvgStopLoadGame())
   {
      townDropDialog(%dialog);
      return townLoadFailed(%file, "ends early");
   }
   // Whole: the town kept aside goes.
   if (%fromFile $= "" && $Town::loadKeep !$= "")
   {
      fileDelete($Town::loadKeep);
      $Town::loadKeep = "";
   }
   $Town::wood = %res[0];
   $Town::stone = %res[1];
   $Town::food = %res[2];
   $Town::water = %res[3];
   $Town::gold = %res[4];
   $Town::happiness = %happy;
   // The saved happiness holds what the damaged buildings cost: each
   // building's component knows it has paid, so the load charges nothing.
   for (%i = 0; %i < %count; %i++)
      townKeepDamageHappiness(%obj[%i]);
   // The goals are the task system's, loaded with the game's sections.
   if (%version < 8)
   {
      townResetCounts();
      $Town::newcomerAt = "";
      $Town::fire2Done = %fireDone;
      $Town::regrow = "";
   }
   townTakeLoadedCounts();
   townFindRepairs();
   $Town::goalStep = townGoalStep();
   if ($Town::goalStep != %goal)
      echo("Town: " @ %file @ " was saved at goal " @ %goal @ ", its tasks are at goal " @ $Town::goalStep);
   // The saved goal dialog is open again as it was, when it is still the
   // current goal's; else the goal step sends a new one.
   %kept = %dialog && $Town::goalStep < $Town::goalCount &&
      %dialog.GetTaskName() $= $Town::goal[$Town::goalStep] && isFunction("townOpenGoalDialog");
   if (%kept)
      townGoalDialogOpen(%dialog);
   else
      townDropDialog(%dialog);
   $Town::fireDone = %fireDone;
   $Town::fire = %fire > 0 ? kvgGetGameObject(%fire) : 0;
   $Town::banditsDone = %bandits;
   // The late disasters go by the loaded clock from the next tick.
   $TownFx::lateManager = "";
   townBanditsOf(townBanditAttackNow());
   // The bandits waiting at the camp wait hidden again, off the minimap
   // too (their camp's point shows them when the attack takes them).
   for (%i = 0; %i < %count; %i++)
      if (townWaiting(%obj[%i]))
      {
         %obj[%i].startFade(0, 0, true);
         %obj[%i].showMesh(false);
      }
   $Town::clockBase = ($Town::pausedAt !$= "" ? $Town::pausedAt : getSimTime()) - %elapsed;
   $Town::elapsed = townNow();
   echo("Town: loaded slot " @ %slot @ " objects " @ %count);
   townResourcesFromScript();
   if (%still)
      return true;
   townObjectsChanged();
   townShowGoal(%kept);
   townTick();
   return true;
}

function townDropDialog(%dialog)
{
   if (!isObject(%dialog))
      return;
   if (isObject(%dialog.image))
      %dialog.image.delete();
   %dialog.delete();
}

// Sets a building's paid damage happiness to what its health costs.
function townKeepDamageHappiness(%obj)
{
   %b = townComponent(%obj, $CID_BUILDING);
   %data = %obj.getDataBlock();
   // Each kind's building block is named after it (HouseData, HouseBuilding).
   %cmpData = strreplace(%data.getName(), "Data", "Building");
   if (!isObject(%b) || !isObject(%cmpData) || %data.healthMax <= 0 || %obj.teamNumber != 1)
      return;
   %b.damageHappiness = %cmpData.GetDamageHappiness(%obj.health * 100 / %data.healthMax);
}

// One line of the town's state: what a saved and a loaded town must share.
function townState()
{
   townSyncResources();
   %kinds = "";
   %list = "SettlerData HouseData WoodcutterData StorehouseData TownHallData PineData OakData RockData";
   for (%i = 0; %i < getWordCount(%list); %i++)
      %kinds = %kinds SPC getWord(%list, %i) @ "=" @ townKindCount(getWord(%list, %i));
   return "wood=" @ $Town::wood @ " stone=" @ $Town::stone @ " goal=" @ $Town::goalStep @ townTaskState() @ %kinds;
}

// ---- what a client can draw ----
// A settler is this many ghost-always objects: itself and the five
// components of SettlerData.
$Town::settlerGhosts = 6;

// The most settlers the town may grow to: a client draws the town whole
// while its ghost-always objects stay within getGhostLimit(). Growth stops
// here (townMayGrow).
function townSettlerCap()
{
   %room = getGhostLimit() - GhostAlwaysSet.getCount();
   return townKindCount("SettlerData") + mFloor(%room / $Town::settlerGhosts);
}

// Whether one more settler may come; at the cap the player is told once.
function townMayGrow()
{
   if (townKindCount("SettlerData") < townSettlerCap())
      return true;
   if (!$Town::capTold)
   {
      $Town::capTold = true;
      echo("Town: settler cap " @ townSettlerCap());
      townTellClients("The town is full: no more settlers can come (a view draws no more).");
   }
   return false;
}

// A line on every player's screen (the local player's and each joined
// one's), for a while or (stays) for good.
function townTellClients(%text, %stays)
{
   for (%i = 0; %i < ClientGroup.getCount(); %i++)
      townTellClient(ClientGroup.getObject(%i), %text, %stays);
}
function townTellClient(%client, %text, %stays)
{
   if (%client.getAddress() $= "local")
   {
      if (isFunction("clientCmdTownLine"))
         clientCmdTownLine(%text, %stays);
   }
   else
      commandToClient(%client, 'TownLine', %text, %stays);
}

// A town past what a client can draw: activation ghosted the objects a view
// needs first and left %wanted - %ghosted others out. The client is told
// which settlers it will not see.
function GameConnection::onGhostLimit(%client, %wanted, %ghosted)
{
   %settlers = 0;
   %unseen = 0;
   for (%i = 0; isObject(TownObjects) && %i < TownObjects.getCount(); %i++)
   {
      %obj = TownObjects.getObject(%i);
      if (%obj.getDataBlock().getName() !$= "SettlerData")
         continue;
      %settlers++;
      if (%client.getGhostID(%obj) < 0)
         %unseen++;
   }
   if (%settlers > 0)
      %text = "This town is too big to show whole: " @ %unseen @ " of its " @ %settlers @ " settlers are not drawn (" @
         %wanted - %ghosted @ " of " @ %wanted @ " objects left out).";
   else
      %text = "This world is too big to show whole: " @ %wanted - %ghosted @ " of its " @ %wanted @
         " objects are not drawn.";
   echo("Town: ghost limit: " @ %text);
   townTellClient(%client, %text, true);
}

exec("server/town/townAI.cs");
exec("server/town/townTerrain.cs");

// The town's clock in seconds: game time (sim time, which the time scale
// speeds up) since the town began, its milliseconds saved with the town so
// that the times its objects keep in their fields go on after a load.
function townNow()
{
   return townClockMs() / 1000;
}
function townClockMs()
{
   return ($Town::pausedAt !$= "" ? $Town::pausedAt : getSimTime()) - $Town::clockBase;
}

// The engine's pause holds the game's step at 0; the town's clock, counted
// in sim time, stands with it and goes on from where it stood, the
// weather's times with it.
function OnGamePause()
{
   $Town::pausedAt = getSimTime();
   if (isFunction("townWeatherHold"))
      townWeatherHold();
}
function OnGameUnpause()
{
   if ($Town::pausedAt !$= "")
      $Town::clockBase += getSimTime() - $Town::pausedAt;
   $Town::pausedAt = "";
   if (isFunction("townWeatherResume"))
      townWeatherResume();
}

// ---- repairs ----
// A damaged building of the town is mended on a player's order: every
// repairTime game seconds of its building block the town pays the block's
// repair gold and the building gets repairAmount health back, until it
// stands whole or the gold runs out. Its component's repair flag says so
// meanwhile (the selection panel shows it). The repair's next step is the
// building's field repairAt, saved with it.
function townBuildingComponent(%obj)
{
   %b = townComponent(%obj, $CID_BUILDING);
   return isObject(%b) ? %b : townComponent(%obj, $CID_TARGETBUILDING);
}

// The gold a whole repair of %obj costs now, or -1 when it cannot be repaired.
function townRepairGold(%obj)
{
   %data = %obj.getDataBlock();
   %cmpData = strreplace(%data.getName(), "Data", "Building");
   if (!isObject(%cmpData) || %cmpData.repairAmount <= 0 || %data.healthMax <= 0)
      return -1;
   return mCeil((%data.healthMax - %obj.health) / %cmpData.repairAmount) * %cmpData.repairgold;
}

// Why %obj cannot be repaired for the player of %team ("" when it can).
function townRepairBlock(%obj, %team)
{
   if (!isObject(%obj) || !isObject(TownObjects) || %obj.getGroup() != TownObjects.getId() ||
      %obj.getDataBlock().category !$= "buildings" || %obj.teamNumber != %team)
      return "Only the town's own buildings can be repaired.";
   %b = townBuildingComponent(%obj);
   if (!isObject(%b) || townRepairGold(%obj) < 0)
      return "This building cannot be repaired.";
   if (%obj.health >= %obj.getDataBlock().healthMax)
      return "The " @ townShownKind(%obj) @ " is not damaged.";
   if (%b.OnFire())
      return "Put the fire out first.";
   if (%b.UnderRepair())
      return "The " @ townShownKind(%obj) @ " is being repaired.";
   %cmpData = strreplace(%obj.getDataBlock().getName(), "Data", "Building");
   if (townCount("gold") < %cmpData.repairgold)
      return "Not enough gold to repair the " @ townShownKind(%obj) @ ".";
   return "";
}

// The kind of %obj as a line names it after "the": "house", "town hall".
function townShownKind(%obj)
{
   %name = townBlockName(%obj.getDataBlock());
   return getSubStr(%name, strstr(%name, " ") + 1, 100);
}

// Starts the repair of %obj; the refusal goes to %client's screen.
function townRepair(%obj, %client)
{
   %team = isObject(%client) && %client.getAddress() !$= "local" ? kvgGetConnectionTeam(%client) : 1;
   %why = townRepairBlock(%obj, %team);
   if (%why !$= "")
   {
      echo("Town: repair refused: " @ %why);
      if (isObject(%client))
         townTellClient(%client, %why);
      return false;
   }
   townBuildingComponent(%obj).SetRepair(true);
   %obj.repairAt = mFloatLength(townNow(), 3);
   echo("Town: repairing " @ townName(%obj) @ " for up to " @ townRepairGold(%obj) @ " gold");
   $Town::repairs = trim($Town::repairs SPC %obj.getId());
   return true;
}

function serverCmdTownRepair(%client, %ghostIndex)
{
   if (!townIsPlayer(%client))
   {
      echo("Town: repair refused for connection " @ %client);
      return;
   }
   townRepair(%client.resolveObjectFromGhostIndex(mFloor(%ghostIndex)), %client);
}

// Each repair's steps that are due.
function townRepairTick()
{
   %kept = "";
   for (%i = 0; %i < getWordCount($Town::repairs); %i++)
   {
      %obj = getWord($Town::repairs, %i);
      if (isObject(%obj) && townRepairStep(%obj))
         %kept = trim(%kept SPC %obj);
   }
   $Town::repairs = %kept;
}

// One step of %obj's repair when it is due; false once the repair is over.
function townRepairStep(%obj)
{
   %b = townBuildingComponent(%obj);
   if (!isObject(%b) || !%b.UnderRepair())
      return false;
   if (townNow() < %obj.repairAt)
      return true;
   %data = %obj.getDataBlock();
   %cmpData = strreplace(%data.getName(), "Data", "Building");
   %kind = townShownKind(%obj);
   if (%b.OnFire() || %obj.health <= 0)
   {
      %b.SetRepair(false);
      echo("Town: the repair of " @ townName(%obj) @ " stops");
      return false;
   }
   if (!townSpend("gold", %cmpData.repairgold))
   {
      %b.SetRepair(false);
      echo("Town: the repair of " @ townName(%obj) @ " stops: no gold");
      townTellClients("The repair of the " @ %kind @ " stops: not enough gold.");
      return false;
   }
   %health = %obj.health + %cmpData.repairAmount;
   %obj.health = %health < %data.healthMax ? %health : %data.healthMax;
   %obj.repairAt = mFloatLength(townNow() + %cmpData.repairTime, 3);
   if (%obj.health < %data.healthMax)
      return true;
   %b.SetRepair(false);
   %obj.repairAt = "";
   echo("Town: " @ townName(%obj) @ " is repaired");
   townTellClients("The " @ %kind @ " is repaired.");
   return false;
}

// ---- upgrades ----
// A building whose kind has an upgrade (its block's upgrade 1, with its
// upgradeCost and upgradeText) is upgraded once on a player's order, for
// that gold, wood and stone. The upgrade is kept with the object and saved
// with it.
$Town::upgradeId = 1;
$Town::upgradePays = "gold wood stone";

// What the upgrade of a kind costs, as "gold wood stone".
function townUpgradeCost(%data)
{
   %cost = %data.upgradeCost;
   return mFloor(getWord(%cost, 0)) SPC mFloor(getWord(%cost, 1)) SPC mFloor(getWord(%cost, 2));
}

// Why %obj cannot be upgraded for the player of %team ("" when it can).
function townUpgradeBlock(%obj, %team)
{
   if (!isObject(%obj) || !isObject(TownObjects) || %obj.getGroup() != TownObjects.getId() ||
      %obj.getDataBlock().category !$= "buildings" || %obj.teamNumber != %team)
      return "Only the town's own buildings can be upgraded.";
   %data = %obj.getDataBlock();
   if (%data.upgradeText $= "" || %obj.health <= 0)
      return "This building cannot be upgraded.";
   if (%obj.IsUpgraded($Town::upgradeId) || !%obj.CanUpgrade($Town::upgradeId))
      return "The " @ townShownKind(%obj) @ " is upgraded already.";
   %b = townBuildingComponent(%obj);
   if (!isObject(%b) || %b.GetState() != 2)
      return "The " @ townShownKind(%obj) @ " is not finished.";
   if (%b.OnFire())
      return "Put the fire out first.";
   %cost = townUpgradeCost(%data);
   for (%i = 0; %i < 3; %i++)
   {
      %what = getWord($Town::upgradePays, %i);
      if (townCount(%what) < getWord(%cost, %i))
         return "Not enough " @ %what @ ": the upgrade costs " @ getWord(%cost, %i) SPC %what @ ".";
   }
   return "";
}

// Upgrades %obj; the refusal goes to %client's screen.
function townUpgrade(%obj, %client)
{
   %team = isObject(%client) && %client.getAddress() !$= "local" ? kvgGetConnectionTeam(%client) : 1;
   %why = townUpgradeBlock(%obj, %team);
   if (%why !$= "")
   {
      echo("Town: upgrade refused: " @ %why);
      if (isObject(%client))
         townTellClient(%client, %why);
      return false;
   }
   %data = %obj.getDataBlock();
   %cost = townUpgradeCost(%data);
   if (!townSpend("gold", getWord(%cost, 0)) || !townSpend("wood", getWord(%cost, 1)) ||
      !townSpend("stone", getWord(%cost, 2)) || !%obj.Upgrade($Town::upgradeId))
   {
      error("Town: the upgrade of " @ townName(%obj) @ " failed");
      return false;
   }
   echo("Town: " @ townName(%obj) @ " is upgraded for " @ getWord(%cost, 0) @ " gold, " @ getWord(%cost, 1) @
      " wood and " @ getWord(%cost, 2) @ " stone");
   townTellClients("The " @ townShownKind(%obj) @ " is upgraded: " @ %data.upgradeText @ ".");
   for (%i = 0; %i < ClientGroup.getCount(); %i++)
      if (ClientGroup.getObject(%i).townJoined)
         townSendUpgraded(ClientGroup.getObject(%i), %obj);
   return true;
}

// A joined player's ghost of a building keeps no record of its upgrade:
// the server names it to the client (at the upgrade and at the join) once
// it has a ghost there.
function townSendUpgraded(%client, %obj, %tries)
{
   if (!isObject(%client) || !isObject(%obj))
      return;
   %index = %client.getGhostID(%obj);
   if (%index >= 0)
      commandToClient(%client, 'TownUpgraded', %index);
   else if (%tries < 200)
      schedule(50, 0, townSendUpgraded, %client, %obj, %tries + 1);
}

function serverCmdTownUpgrade(%client, %ghostIndex)
{
   if (!townIsPlayer(%client))
   {
      echo("Town: upgrade refused for connection " @ %client);
      return;
   }
   townUpgrade(%client.resolveObjectFromGhostIndex(mFloor(%ghostIndex)), %client);
}

// The repairs of a loaded town: its buildings with their repair flags set.
function townFindRepairs()
{
   $Town::repairs = "";
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %obj = TownObjects.getObject(%i);
      if (%obj.getDataBlock().category !$= "buildings")
         continue;
      %b = townBuildingComponent(%obj);
      if (isObject(%b) && %b.UnderRepair())
         $Town::repairs = trim($Town::repairs SPC %obj.getId());
   }
}
