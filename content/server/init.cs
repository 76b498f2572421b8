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
   setGodCameraSettings();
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

// The god camera's settings, read by each camera the mission adds: field of
// view and yaw in degrees, and the zoom levels (height, pitch in degrees,
// pan speed), nearest first. Zooming in stops at level 1.
function setGodCameraSettings()
{
   $KVGodCamera::FOV = 45;
   $KVGodCamera::Yaw = 0;
   $KVGodCamera::RotationSpeed = 20;
   $KVGodCamera::SnapSpeed = 3;
   $KVGodCamera::ZoomSpeed = 150;
   $KVGodCamera::ZoomLevel0 = "60 35 30";
   $KVGodCamera::ZoomLevel1 = "110 45 45";
   $KVGodCamera::ZoomLevel2 = "170 50 60";
   $KVGodCamera::ZoomLevel3 = "240 60 80";
   for (%i = 4; %i < 10; %i++)
      $KVGodCamera::ZoomLevel[%i] = "0 0 0";
}

// The server half of the local join: data blocks and ghosting; the god
// camera becomes the control object once the normal ghosting runs.
function serverJoinLocal(%client)
{
   if (%client.isMethod("transmitDataBlocks"))
      %client.transmitDataBlocks(0);
   if (%client.isMethod("activateGhosting"))
      %client.activateGhosting();
}

function GameConnection::onGhostAlwaysObjectsReceived(%client)
{
   if (%client.getId() != LocalClientConnection.getId())
      return;
   if (isFunction("LoadGodCameras") && LoadGodCameras(%client))
      echo("Demo: camera " @ %client.getControlObject());
   else
      error("Demo: the mission has no god camera");
}
