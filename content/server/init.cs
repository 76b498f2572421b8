// The server of this process: the data blocks and the mission's objects.

function createServer(%missionFile)
{
   destroyServer();
   if (!isFile(%missionFile))
   {
      error("Demo: no mission file " @ %missionFile);
      return false;
   }
   echo("--- Starting the server on " @ %missionFile);
   $Server::running = true;
   $Server::missionFile = %missionFile;
   new SimGroup(ServerGroup);
   exec("server/datablocks.cs");
   // The mission's objects go into the server's group.
   exec(%missionFile);
   if (!isObject(MissionGroup))
   {
      error("Demo: " @ %missionFile @ " made no MissionGroup");
      destroyServer();
      return false;
   }
   ServerGroup.add(MissionGroup);
   $Server::objectCount = countObjects(MissionGroup);
   echo("Demo: mission objects " @ $Server::objectCount);
   startAiPaths();
   return true;
}

function countObjects(%group)
{
   %n = 0;
   for (%i = 0; %i < %group.getCount(); %i++)
   {
      %obj = %group.getObject(%i);
      %n++;
      if (%obj.isMemberOfClass("SimGroup"))
         %n += countObjects(%obj);
   }
   return %n;
}

function destroyServer()
{
   if (!$Server::running)
      return;
   $Server::running = false;
   if (isObject(LocalClientConnection))
      LocalClientConnection.delete();
   if (isObject(ServerGroup))
      ServerGroup.delete();
   if (isFunction("deleteDataBlocks"))
      deleteDataBlocks();
   echo("--- Server stopped");
}

// The walker: each character with a "path" field walks the markers of its path.
function startAiPaths()
{
   if (!isObject(WalkerPath) || !isObject(Walker))
      return;
   if (Walker.isMethod("followPath"))
      Walker.followPath(WalkerPath, -1);
   else if (Walker.isMethod("setMoveDestination") && WalkerPath.getCount() > 0)
      Walker.setMoveDestination(WalkerPath.getObject(0).position);
}

// The server half of the local join: ghosting, the camera as control object.
function serverJoinLocal(%client)
{
   if (%client.isMethod("transmitDataBlocks"))
      %client.transmitDataBlocks(0);
   if (%client.isMethod("activateGhosting"))
      %client.activateGhosting();
   %camera = "";
   if (isObject(DemoCamera))
      %camera = DemoCamera;
   if (isObject(%camera) && %client.isMethod("setControlObject"))
      %client.setControlObject(%camera);
   return %camera;
}
