// The player's orders through both sides of the command system in the game:
// a move order for two settlers gives each of them a "move" action; an
// attack on a neutral rock is answered false and one settler's denial is
// played (run by ../runHeardOrders.cmake, which listens to the mixer).
enableWinConsole(true);
for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
   kvgLoadXML();
// The data blocks come before the connection, which sends them.
datablock CCmpAIData(OrderAI) { aicmp = "com_orders"; speed = 4; };
datablock KVGameObjData(SettlerObj) { category = "settlers"; audioList = "DNY: DenyVocal"; };
datablock KVGameObjData(RockObj) { category = "props"; };
new TerrainBlock(Terrain) { terrainFile = "lake.ter"; borderRadius = 120; };
KVGSetTextureFootprint(0, 0);
kvgBuildObjectSystem();
kvgBuildMessageRouter();
kvgBuildAISystem();
kvgAIInitPathingGrids();
kvgAIInitMapBasedSystems(2);
new GameConnection(ServerConnection);
echo("H: connect [" @ ServerConnection.connectLocal() @ "]");
kvgBuildCommandSystem(true);
kvgBuildCommandSystem(false);
kvgStartCommandSystem();
kvgAIRegisterCommands();
echo("H: driver " @ OpenALInitDriver());
new AudioDescription(VocalDesc) { volume = 1; isLooping = false; is3D = false; };
new AudioProfile(DenyVocal) { fileName = "tone440.wav"; description = VocalDesc; };
function AudioPlayVocal(%clip)
{
   $H::voice = alxPlay(%clip);
   echo("H: vocal " @ %clip @ " playing " @ ($H::voice != 0));
   return $H::voice;
}

function AISMN_Walk::OnEnter(%this, %ai)
{
   %owner = GetThisObject(%ai);
   echo("H: " @ %owner.getName() @ " walks");
}
function AISMN_Walk::Update(%this, %ai) { ReturnValue(%ai, -1); }

new KVGameObjList(Selection);
function settler(%name, %x)
{
   %s = new KVGameObj(%name) { dataBlock = SettlerObj; position = %x SPC "-384 10"; teamNumber = 1; };
   %ai = new CCmpAI() { dataBlock = OrderAI; };
   addCmpToObject(%s.getId(), %ai.getId());
   $H::ai[%name] = %ai;
}
settler(Ann, -484);
settler(Bob, -478);
new KVGameObj(Rock) { dataBlock = RockObj; position = "-470 -384 10"; teamNumber = 0; };
// The player orders the client's ghosts of them.
function ghost(%object) { return kvgResolveGhost(kvgGetGhostIndex(%object)); }
function GameConnection::onGhostAlwaysObjectsReceived(%client)
{
   Selection.AddObject(ghost(Ann));
   Selection.AddObject(ghost(Bob));
   $H::rock = ghost(Rock);
   echo("H: ghosts " @ Selection.GetSize() @ " " @ ($H::rock != 0));
   order($CSC_MOVE);
   }
LocalClientConnection.transmitDataBlocks(0);
LocalClientConnection.activateGhosting();

function order(%command)
{
   CmdStateTracker.setCommand(%command);
   if (%command == $CSC_MOVE)
      CmdStateTracker.setLocTarget("-470 -390 0");
   else
      CmdStateTracker.setObjTarget($H::rock);
   CmdStateTracker.setSelection(Selection);
   CmdStateTracker.sendCmdRequest();
   $H::ordered = %command;
}

// The input state machine waits until an order is out, then watches for its
// answer from the select state's update.
function CmdWait::OnUpdate(%this) { return $H::ordered ? $CSWI_SELECT : $CSWI_WAIT; }
function CmdSelect::OnUpdate(%this)
{
   if (!CmdStateTracker.cmdResponseReceived())
      return $CSSI_SELECT;
   %command = $H::ordered;
   $H::ordered = 0;
   CmdStateTracker.clearCmdResponse();
   echo("H: answer " @ %command @ " " @ CmdStateTracker.cmdRequestSuccess() @ " Ann " @
        $H::ai[Ann].getCurrAction() @ " Bob " @ $H::ai[Bob].getCurrAction());
   if (%command == $CSC_MOVE)
      schedule(0, 0, order, $CSC_ATTACK);
   else
      schedule(0, 0, listen, 0);
   return $CSSI_SELECT;
}

// Until the denial has been played out (bounded).
function listen(%tries)
{
   if ($H::voice && alxIsPlaying($H::voice) && %tries < 500)
   {
      schedule(10, 0, listen, %tries + 1);
      return;
   }
   echo("H: done " @ %tries);
   kvgShutdownCommandSystem();
   quit();
}
