// Server of the orders over UDP: two settlers of team 1 and one of team 2,
// ghosted to the one client, whose connection commands team 1. A move puts
// the settlers the dispatcher let through at the point; a build order puts a
// hut there when the point is clear and the stock pays for it.
enableWinConsole(true);
$Pref::Server::Password = "";
setNetPort($Game::argv2);
allowConnections(true);
kvgBuildObjectSystem();
kvgBuildMessageRouter();
kvgRegisterObjectMsgs();
kvgBuildObjectDatabase();
kvgBuildCommandSystem(true);
kvgStartCommandSystem();
datablock ShapeBaseData(PlayerData) { cameraDefaultFov = 80; };
datablock KVGameObjData(Walker) { healthMax = 10; };
datablock KVGameObjData(Hut) { woodCost = 10; };
datablock KVGameObjData(Palace) { woodCost = 500; };
$stock = 30;
new SimGroup(Town);
Town.add(new KVGameObj(Own1) { dataBlock = Walker; teamNumber = 1; position = "1 1 0"; });
Town.add(new KVGameObj(Own2) { dataBlock = Walker; teamNumber = 1; position = "2 1 0"; });
Town.add(new KVGameObj(Other) { dataBlock = Walker; teamNumber = 2; position = "3 1 0"; });
Town.add(new KVGameObj(Rock) { dataBlock = Hut; teamNumber = 0; position = "40 40 0"; });
for (%i = 0; %i < Town.getCount(); %i++)
   Town.getObject(%i).setScopeAlways();

function onMove(%target, %list, %connection, %kind)
{
   %names = "";
   for (%i = 0; %i < %list.GetSize(); %i++)
   {
      %obj = %list.GetID(%i);
      %obj.setTransform(%target);
      %names = %names SPC %obj.getName();
   }
   echo("S: move" @ %names @ " to " @ %target @ " team " @ kvgGetConnectionTeam(%connection));
   return %list.GetSize() > 0;
}
CmdDispatcher.notifyOnCmdRequest($CSC_MOVE, onMove);

function onBuild(%target, %list, %connection, %kind)
{
   %team = kvgGetConnectionTeam(%connection);
   %why = "";
   if (%team != 1)
      %why = "team " @ %team;
   else if (!isObject(%kind) || %kind.getClassName() !$= "KVGameObjData")
      %why = "kind " @ %kind;
   else if (%kind.woodCost > $stock)
      %why = "cost " @ %kind.woodCost;
   else
      for (%i = 0; %i < Town.getCount(); %i++)
         if (VectorDist(Town.getObject(%i).getPosition(), %target) < 10)
            %why = "blocked by " @ Town.getObject(%i).getDataBlock().getName();
   if (%why !$= "")
   {
      echo("S: build refused: " @ %why);
      return false;
   }
   $stock -= %kind.woodCost;
   %hut = new KVGameObj() { dataBlock = %kind; teamNumber = %team; position = %target; };
   Town.add(%hut);
   %hut.setScopeAlways();
   echo("S: built " @ %kind.getName() @ " at " @ %target @ " stock " @ $stock);
   return true;
}
CmdDispatcher.notifyOnCmdRequest($CSC_BUILD, onBuild);

// The client asks to act for another team: its orders are that team's.
function serverCmdTeam(%client, %team)
{
   kvgSetConnectionTeam(%client, %team);
   echo("S: team " @ %team);
}

function GameConnection::onConnectRequest(%this, %address, %name) { return ""; }
function GameConnection::onConnect(%this, %name)
{
   echo("S: connect " @ %name);
   kvgSetConnectionTeam(%this, 1);
   %this.transmitDataBlocks(1);
}
function GameConnection::onDataBlocksDone(%this, %sequence)
{
   %player = new ShapeBase(Player) { dataBlock = PlayerData; };
   %this.setControlObject(%player);
   // Data blocks come to a remote client without their names: it orders
   // the kinds by id.
   commandToClient(%this, 'Kinds', Hut.getId(), Palace.getId());
   %this.activateGhosting();
}
function GameConnection::onDrop(%this, %reason)
{
   echo("S: drop " @ %reason);
   quit();
}
schedule(90000, 0, quit);
