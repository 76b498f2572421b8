// The game's script functions, values and hooks as the game itself has
// them: one row per case, each with the value the rules give (run by
// tests/support/runGameScript.cmake with parts_ai.xml and parts_tech.xml).
// Rows that need the game to run a while (the AI's behaviour) are checked
// once it has; the last line counts the rows that went wrong.
enableWinConsole(true);
for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
   kvgLoadXML();
kvgBuildObjectSystem();
kvgBuildMessageRouter();
kvgBuildObjectDatabase();
kvgLoadObjectStrings();
kvgRegisterObjectMsgs();

$P::rows = 0;
$P::wrong = 0;
function row(%name, %got, %want)
{
   $P::rows++;
   if (%got $= %want)
      return;
   $P::wrong++;
   echo("P: " @ %name @ ": got \"" @ %got @ "\", want \"" @ %want @ "\"");
}

datablock KVResourceData(StockData)
{
   goldCount = 100; goldMax = 500; foodCount = 10; foodMax = 1000;
   happinessCount = 160; happinessRates = "0.5 0.75 1 1.5 2"; happinessLevel = "Mood";
};
datablock CCmpBuildingData(HutBuilding) { flammable = true; employeeMax = 2; };
datablock CCmpBuildingData(ShedBuilding) { flammable = true; repairAmount = 7; repairGold = 4; };
datablock CCmpCharacterData(WorkerCharacter) { canWork = true; };
datablock CCmpCombatData(WorkerCombat) { category = "combat"; };
datablock CCmpAIData(WorkerAI) { aicmp = "com_probe"; };
datablock KVGameObjData(HutData) { addCmpData = "HutBuilding"; healthMax = 100; goldCost = 250; };
datablock KVGameObjData(HallData) { addCmpData = "HutBuilding"; healthMax = 300; };
datablock KVGameObjData(MillData) { addCmpData = "HutBuilding"; };
datablock KVGameObjData(ShedData) { addCmpData = "ShedBuilding"; healthMax = 100; goldCost = 250; };
datablock KVGameObjData(Worker) { addCmpData = "WorkerCharacter"; addCmpData = "WorkerAI"; healthMax = 50; };
datablock KVGameObjData(Fighter) { addCmpData = "WorkerCharacter"; addCmpData = "WorkerCombat"; };
datablock KVFireData(Blaze) { duration = -1; startStrength = 2; spreadChance = 0; damageTime = 1000; };
datablock KVIllnessData(Flu) { duration = -1; spreadCount = 0; spreadChance = 0; spreadTime = 1000; };
kvgBuildAISystem();

new KVResourceStack(Stock) { dataBlock = StockData; };
Stock.initialize();
new KVHappinessLevelState(Mood);
new KVDisasterManager(Disasters) { fireData = Blaze; illnessData = Flu; };
function KVDisaster::OnDestroyDisaster(%this) { Disasters.DestroyDisaster(%this); }

function building(%obj) { return KVGQueryInterface(%obj.getId(), $CID_BUILDING); }
function ai(%obj) { return KVGQueryInterface(%obj.getId(), $CID_AI); }
function place(%name, %data, %x, %team, %state)
{
   %obj = new KVGameObj(%name) { dataBlock = %data; position = %x SPC "0 0"; teamNumber = %team; };
   if (%state !$= "")
      building(%obj).SetState(%state);
   return %obj;
}

// The object manager's queries.
place(HallA, HallData, 0, 1, 2);
place(HutA, HutData, 20, 1, 1);
place(ShedA, ShedData, 200, 1, 2);
place(ShedB, ShedData, 210, 1, 2);
place(Raider, Worker, 300, 2);
place(Settler, Worker, 60, 1);
place(Guard, Fighter, 80, 1);
row("a hut going up is being constructed", KVGIsBeingConstructed("HutData"), 1);
row("a mill nobody builds is not", KVGIsBeingConstructed("MillData"), 0);
row("a worker's data block is no combat character's", KVGIsCombatCharacterDataBlock(Worker), 0);
row("a fighter's data block is a combat character's", KVGIsCombatCharacterDataBlock(Fighter), 1);
row("no data block", KVGIsCombatCharacterDataBlock(NoSuchData), 0);
%picks = "";
for (%i = 0; %i < 20; %i++)
{
   %pick = kvgGetRandomPlayerCharacterObj();
   if (%pick == Raider.getId() || (%pick != Settler.getId() && %pick != Guard.getId()))
      %picks = %picks SPC %pick;
}
row("random player characters are the player's", %picks, "");
%selected = new KVGameObjList();
%selected.AddObject(Settler.getId());
kvgSetSelectedGroup(%selected);
row("the selected settler", KVGIsSelected(Settler), 1);
row("the guard is not selected", KVGIsSelected(Guard), 0);
%selected.AddObject(Guard.getId());
row("both selected", KVGIsSelected(Settler) SPC KVGIsSelected(Guard), "1 1");
kvgSetSelectedGroup(0);

// Repair values a building data block leaves open, from its game object's.
row("repair amount from healthMax", HutBuilding.repairAmount, 100);
row("gold repair cost", HutBuilding.repairGold, 3);
row("wood repair cost without a wood cost", HutBuilding.repairWood, 0);
row("repair values set stay", ShedBuilding.repairAmount SPC ShedBuilding.repairGold SPC ShedBuilding.repairStone,
    "7 4 0");

// Happiness at level 4 of "0.5 0.75 1 1.5 2" doubles the production rates.
%gold = Stock.getResource().GetResource(1);
row("happiness level", Mood.getHappinessLevel(), 4);
%before = %gold.getProductionRate();
Stock.getResource().updateHappinessRates();
row("gold rate at level 4", %gold.getProductionRate() / %before, 2);
Stock.getResource().updateHappinessRates();
row("the same level again", %gold.getProductionRate() / %before, 2);

// A scenario on the resource stack.
new KVScenario(Trip) { resourceGoldMax = 200; resourceGoldForward = 50; resourceGoldBackward = false; };
Stock.push(Trip);
row("pushed scenarios", Stock.getStackCount(), 1);
row("gold in the scenario", %gold.getCount() SPC %gold.getMax(), "50 200");
Stock.pop();
row("popped", Stock.getStackCount() SPC %gold.getCount() SPC %gold.getMax(), "0 100 500");


// The disasters take the components the rules name.
%fire = Disasters.CreateDisaster(6, ShedA);
row("a fire on a building component", isObject(%fire) && %fire.applyFire(building(ShedB)), 1);
row("not on the game object", isObject(%fire) && %fire.applyFire(HallA), 0);

// A chain takes the length a client predicted.
datablock KVGameObjData(Span) { footprintXSize = 2; footprintYSize = 4; };
datablock KVGameObjData(SpanEnd) { footprintXSize = 2; footprintYSize = 2; };
datablock KVChainObjData(Bridge) { middleChain = "Span 1 4"; startChain = "0 10"; endChain = "SpanEnd 0 2"; };
%bridge = new KVChainObj() { dataBlock = Bridge; position = "500 500 0"; loadLength = 3; };
UpdateServerLength(%bridge, 5);
row("the server's chain length", %bridge.GetChainCount() SPC %bridge.getLastChainObj().GetPrevChainObj().dataBlock,
    "5 Span");
RemoveAllClientNodes(%bridge);
row("server pieces are no client nodes", %bridge.GetChainCount(), 5);
row("nobody stands on the bridge", %bridge.CanDemolish(), 1);

// A game object's addLight list: light objects of the lighting kit at their
// offsets, off until turned on, deleted with the object.
datablock fxLightData(PartsLamp) { Colour = "1 0.8 0.5 1"; Radius = 10; };
datablock lkLightObjectData(PartsSpot) { Colour = "0.3 0.5 1 1"; Radius = 20; };
datablock KVGameObjData(LitHut) { addCmpData = "HutBuilding"; addLight = "1 2 3 PartsLamp"; addLight = "0 0 5 PartsSpot"; };
function lightsNow()
{
   %t = "";
   for (%i = 0; %i < RootGroup.getCount(); %i++)
   {
      %o = RootGroup.getObject(%i);
      if (%o.getClassName() $= "fxLight" || %o.getClassName() $= "lkLightObject")
         %t = %t @ "|" @ %o.getClassName() SPC %o.getPosition() SPC %o.Enable;
   }
   return %t;
}
%lit = place(LitA, LitHut, 400, 1, 2);
row("the object's lights, off", lightsNow(), "|fxLight 401 2 3 0|lkLightObject 400 0 5 0");
row("it has the lamp", hasLight(LitA, PartsLamp) SPC hasLight(LitA), "1 1");
turnLightOn(LitA, PartsLamp);
row("the lamp turned on", lightsNow(), "|fxLight 401 2 3 1|lkLightObject 400 0 5 0");
turnLightOn(LitA);
turnLightOff(LitA, PartsLamp);
row("all on, then the lamp off", lightsNow(), "|fxLight 401 2 3 0|lkLightObject 400 0 5 1");
%lit.delete();
row("deleted with their object", lightsNow(), "");
// A light deleted on its own leaves its object's list: switching and deleting
// the object afterwards touch only the light that is left.
%lit = place(LitB, LitHut, 400, 1, 2);
for (%i = RootGroup.getCount() - 1; %i >= 0; %i--)
   if (RootGroup.getObject(%i).getClassName() $= "fxLight")
      RootGroup.getObject(%i).delete();
turnLightOn(LitB);
row("the spot left, turned on", lightsNow(), "|lkLightObject 400 0 5 1");
%lit.delete();
row("and gone with its object", lightsNow(), "");

// The play view's shift key.
row("shift is a console variable", $KVControl::Shift, 0);

// The illness takes the AI component and the AI's behaviour state has the
// default strings; both once the AI has run its first behaviour.
function AISMN_Sick::Update(%this, %ai) { ReturnValue(%ai, -1); }
function AISMN_Probe::Update(%this, %ai)
{
   if ($P::probed $= "")
   {
      $P::probed = GetStringVariable(%ai, "anim") SPC GetStringVariable(%ai, "time") SPC
         GetStringVariable(%ai, "speed") SPC GetStringVariable(%ai, "mount0") SPC GetStringVariable(%ai, "mount2") SPC
         GetStringVariable(%ai, "tool");
   }
   ReturnValue(%ai, -1);
}
$P::start = $Sim::Time;
function waitForTheProbe()
{
   if ($P::probed $= "" && $Sim::Time - $P::start < 60)
   {
      schedule(10, 0, waitForTheProbe);
      return;
   }
   row("behaviour strings", $P::probed, "walk 5 1 none axe saw");

   // The tech tree on the buildings that stand (their states taken by now).
   new GameConnection(Player);
   new KVTechManager(Tech);
   Tech.addTreeList("techtrees");
   %tree = Tech.buildTech(Player).getTree("PartsTech");
   %tree.updateTree(Player);
   row("the hall stands", %tree.isVertexInState("HallData", $TECHV_BUILT), 1);
   row("the hut can be built", %tree.isVertexInState("HutData", $TECHV_AVAIL), 1);
   row("the mill waits for a hut", %tree.isVertexInState("MillData", $TECHV_UNAVAIL), 1);

   %flu = Disasters.CreateDisaster(8, Settler);
   place(Patient, Worker, 100, 1);
   place(Visitor, Worker, 120, 1);
   row("illness on an AI component", isObject(%flu) && %flu.applyIllness(ai(Patient)), 1);
   row("not on the game object", isObject(%flu) && %flu.applyIllness(Visitor), 0);
   echo("P: " @ $P::rows @ " rows, " @ $P::wrong @ " wrong");
   quit();
}
waitForTheProbe();
