// The game's disasters on real components and the town's own objects: a
// fire set on one hut spreads to the hut beside it, not to the far one, and
// ends once both are put out; an earthquake takes its whole damage from
// every hut over its duration; a cave-in sends the hut's worker away and,
// once its rubble is gone, back; a famine takes its share of the town's
// food; a train heist takes its HUD icon only while its train is enabled;
// an illness passes from one worker's AI to the nearest and ends when both
// are well (run by tests/support/runGameScript.cmake with ai_manager.xml,
// whose "setsick" action runs the script node "Sick" below).
enableWinConsole(true);
for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
   kvgLoadXML();
kvgBuildObjectSystem();
kvgBuildMessageRouter();
kvgBuildObjectDatabase();

datablock KVResourceData(StockData) { foodCount = 10; foodMax = 1000; happinessCount = 50; happinessRates = "1 1 1 1 1"; };
datablock CCmpBuildingData(HutBuilding) { flammable = true; employeeMax = 2; };
datablock CCmpCharacterData(WorkerCharacter) { canWork = true; };
datablock CCmpAIData(WorkerAI) { aicmp = "com_worker"; };
datablock KVGameObjData(Hut) { addCmpData = "HutBuilding"; healthMax = 100; };
datablock KVGameObjData(Worker) { addCmpData = "WorkerCharacter"; addCmpData = "WorkerAI"; healthMax = 50; };
datablock KVGameObjData(Rubble) { healthMax = 10; };
datablock KVFireData(Blaze)
{
   duration = -1; startStrength = 2; spreadStrength = 1; spreadCount = 1; spreadChance = 100;
   spreadRadius = 15; spreadTime = 1; damageTime = 1000; damageStrength = 1;
};
datablock KVEarthquakeData(Quake) { duration = 2; damageLow = 10; damageHigh = 10; shakeDistance = 1; };
datablock KVCaveInData(Collapse) { duration = -1; addCaveIn = "Hut Rubble 2 0"; };
datablock KVFamineData(Hunger) { duration = -1; resource = 5; cost = 0.25; };
datablock KVScenarioDisasterData(Heist) { type = 11; duration = -1; addTrain = "HeistSkin HeistIcon"; };
datablock KVIllnessData(Flu) { duration = -1; spreadCount = 1; spreadChance = 100; spreadRadius = 15; spreadTime = 1; };
kvgBuildAISystem();

new KVResourceStack(Stock) { dataBlock = StockData; };
Stock.initialize();
new GuiControlProfile(IconProfile);
new KVImage(HeistIcon) { profile = IconProfile; visible = "0"; };
new KVDisasterManager(Disasters) { fireData = Blaze; caveInData = Collapse; famineData = Hunger; trainHeistData = Heist;
   illnessData = Flu; earthquakeData = Quake; };

function KVDisaster::OnDestroyDisaster(%this) { Disasters.DestroyDisaster(%this); }
function CreateSaveObject(%data)
{
   $D::made = new KVGameObj() { dataBlock = %data; teamNumber = 1; };
   return $D::made;
}

function AISMN_Sick::Update(%this, %ai) { ReturnValue(%ai, $D::cured ? EndStateMachine() : -1); }
function AISMN_Civ::Update(%this, %ai) { ReturnValue(%ai, EndStateMachine()); }

function building(%obj) { return KVGQueryInterface(%obj.getId(), $CID_BUILDING); }
function burning(%obj) { return building(%obj).GetFireStrength() > 0; }
function hut(%name, %x)
{
   %obj = new KVGameObj(%name) { dataBlock = Hut; position = %x SPC "0 0"; teamNumber = 1; };
   building(%obj).SetState(2);
}
hut(HutA, 0);
hut(HutB, 10);
hut(HutC, 100);
function worker(%name, %x)
{
   return new KVGameObj(%name) { dataBlock = Worker; position = %x SPC "5 0"; teamNumber = 1; };
}
$D::worker = worker(Digger, 0);
KVGEmployObject($D::worker.getId(), HutA.getId());

$D::fire = Disasters.CreateDisaster(6, HutA);
echo("D: fire " @ ($D::fire != 0) @ burning(HutA) @ burning(HutB) @ burning(HutC));
$D::start = $Sim::Time;
$timeScale = 4;

function timedOut(%what)
{
   if ($Sim::Time - $D::start < 240)
      return false;
   echo("D: timed out " @ %what);
   quit();
   return true;
}

function waitForSpread()
{
   if (timedOut("spreading"))
      return;
   if (!burning(HutB))
   {
      schedule(10, 0, waitForSpread);
      return;
   }
   echo("D: spread " @ burning(HutC));
   for (%i = 0; %i < 3; %i++)
   {
      %b = building(getWord("HutA HutB HutC", %i));
      %b.ExtinguishFire(%b.GetFireStrength());
   }
   waitForOut();
}

function waitForOut()
{
   if (timedOut("putting out"))
      return;
   if (Disasters.HasDisaster(6))
   {
      schedule(10, 0, waitForOut);
      return;
   }
   echo("D: fire out");
   for (%i = 0; %i < 3; %i++)
      $D::health[%i] = getWord("HutA HutB HutC", %i).health;
   $D::start = $Sim::Time;
   echo("D: earthquake " @ (Disasters.CreateDisaster(7) != 0));
   waitForTheQuake();
}

function waitForTheQuake()
{
   if (timedOut("shaking"))
      return;
   if (Disasters.HasDisaster(7))
   {
      schedule(10, 0, waitForTheQuake);
      return;
   }
   %lost = "";
   for (%i = 0; %i < 3; %i++)
      %lost = %lost SPC mFloor($D::health[%i] - getWord("HutA HutB HutC", %i).health + 0.5);
   echo("D: shaken" @ %lost);
   afterTheQuake();
}

function afterTheQuake()
{
   %cave = Disasters.CreateDisaster(10);
   echo("D: cave-in " @ (%cave != 0) SPC building(HutA).GetEmployeeCount() SPC isObject($D::made));
   $D::made.delete();
   echo("D: rubble gone " @ Disasters.HasDisaster(10) SPC building(HutA).GetEmployeeCount());

   %famine = Disasters.CreateDisaster(1);
   Disasters.DestroyDisaster(%famine);
   echo("D: famine " @ (%famine != 0) SPC Stock.getResource().GetResource(5).getCount());

   echo("D: heist without its train " @ Disasters.CreateDisaster(11));
   KVGEnableStationTrain("HeistSkin", "HeistTrain");
   %heist = Disasters.CreateDisaster(11);
   echo("D: heist " @ (%heist != 0) @ HeistIcon.isVisible());
   Disasters.DestroyDisaster(%heist);
   echo("D: heist over " @ HeistIcon.isVisible());

   worker(SickA, 200);
   worker(SickB, 205);
   worker(SickC, 400);
   $D::flu = Disasters.CreateDisaster(8, SickA);
   echo("D: illness " @ ($D::flu != 0) SPC $D::flu.GetDisasterObjectCount());
   waitForContagion();
}

function waitForContagion()
{
   if (timedOut("spreading the illness"))
      return;
   if ($D::flu.GetDisasterObjectCount() < 2)
   {
      schedule(10, 0, waitForContagion);
      return;
   }
   echo("D: caught " @ ($D::flu.GetDisasterObject(1) == SickB.getId()));
   $D::cured = true;
   waitForHealth();
}

function waitForHealth()
{
   if (timedOut("healing"))
      return;
   if (Disasters.HasDisaster(8))
   {
      schedule(10, 0, waitForHealth);
      return;
   }
   echo("D: illness over " @ isObject($D::flu));
   quit();
}
waitForSpread();
