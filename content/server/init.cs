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
   // The component types (the cameras among them) and the message router.
   kvgBuildObjectSystem();
   kvgBuildMessageRouter();
   kvgRegisterObjectMsgs();
   // The object lists the game objects file themselves in.
   kvgBuildObjectDatabase();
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
   placeOnTerrain(MissionGroup);
   $Server::objectCount = countObjects(MissionGroup);
   echo("Demo: mission objects " @ $Server::objectCount);
   startAiPaths();
   exec("server/valleyWeather.cs");
   valleyStartWeather();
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
   if (isFunction("valleyStopWeather"))
      valleyStopWeather();
   if ($Server::town)
      destroyTownServer();
   if (isObject(LocalClientConnection))
      LocalClientConnection.delete();
   if (isObject(ServerGroup))
      ServerGroup.delete();
   kvgDestroyObjectDatabase();
   if (isFunction("deleteDataBlocks"))
      deleteDataBlocks();
   echo("--- Server stopped");
}

// Puts the shapes, emitter nodes and path markers of the group (and of its groups) on the
// terrain: each keeps its x, y and turn and takes the ground's height.
function placeOnTerrain(%group)
{
   if (!isObject(Terrain))
      return;
   for (%i = 0; %i < %group.getCount(); %i++)
   {
      %obj = %group.getObject(%i);
      if (%obj.isMemberOfClass("SimGroup") || %obj.isMemberOfClass("Path"))
         placeOnTerrain(%obj);
      else if (%obj.isMemberOfClass("StaticShape") || %obj.isMemberOfClass("TSStatic") ||
               %obj.isMemberOfClass("Marker") || %obj.isMemberOfClass("ParticleEmitterNode"))
      {
         %t = %obj.getTransform();
         %x = getWord(%t, 0);
         %y = getWord(%t, 1);
         %obj.setTransform(%x SPC %y SPC getTerrainHeight(%x SPC %y) SPC getWords(%t, 3, 6));
      }
   }
}

// The walker: a shape with a "path" field plays its walk and goes round the
// markers of its path, msToNext milliseconds from each to the next, facing
// where it goes, on the ground.
function startAiPaths()
{
   if (!isObject(Walker) || !isObject(Walker.path) || Walker.path.getCount() < 2)
      return;
   if (Walker.isMethod("playThread"))
      Walker.playThread(0, "walk");
   Walker.walkStart = getSimTime();
   walkerStep(Walker);
}

function walkerStep(%walker)
{
   %path = %walker.path;
   if (!isObject(%path))
      return;
   %count = %path.getCount();
   %legs = %path.isLooping ? %count : %count - 1;
   %total = 0;
   for (%i = 0; %i < %legs; %i++)
      %total += legTime(%path.getObject(%i));
   %t = (getSimTime() - %walker.walkStart) % %total;
   for (%i = 0; %i < %legs - 1; %i++)
   {
      %ms = legTime(%path.getObject(%i));
      if (%t < %ms)
         break;
      %t -= %ms;
   }
   %from = %path.getObject(%i).getPosition();
   %to = %path.getObject((%i + 1) % %count).getPosition();
   %f = %t / legTime(%path.getObject(%i));
   if (%f > 1)
      %f = 1;
   %x = getWord(%from, 0) + (getWord(%to, 0) - getWord(%from, 0)) * %f;
   %y = getWord(%from, 1) + (getWord(%to, 1) - getWord(%from, 1)) * %f;
   %heading = mAtan(getWord(%from, 0) - getWord(%to, 0), getWord(%to, 1) - getWord(%from, 1));
   %walker.setTransform(%x SPC %y SPC getTerrainHeight(%x SPC %y) SPC "0 0 1" SPC %heading);
   // Bound to the walker: its deletion ends the walk.
   %walker.schedule(32, "walkStep");
}

// Milliseconds from the marker to the next (at least 1).
function legTime(%marker)
{
   return %marker.msToNext > 1 ? %marker.msToNext : 1;
}

function StaticShape::walkStep(%this)
{
   walkerStep(%this);
}

// The god camera's settings, read by each camera the mission adds: field of
// view and yaw in degrees, and the zoom levels (height, pitch in degrees,
// pan speed), nearest first. Zooming in stops at level 1.
function setGodCameraSettings()
{
   $KVGodCamera::FOV = 45;
   $KVGodCamera::Yaw = -90;
   $KVGodCamera::RotationSpeed = 20;
   $KVGodCamera::SnapSpeed = 3;
   $KVGodCamera::ZoomSpeed = 150;
   $KVGodCamera::RadiusOffset = 25;
   $KVGodCamera::ZoomLevel0 = "50 15 30";
   $KVGodCamera::ZoomLevel1 = "80 16 45";
   $KVGodCamera::ZoomLevel2 = "120 18 60";
   $KVGodCamera::ZoomLevel3 = "240 50 80";
   for (%i = 4; %i < 10; %i++)
      $KVGodCamera::ZoomLevel[%i] = "0 0 0";
}

// The client's lighting pass keys its cache by the mission file's CRC, which
// only the server's side of a connection can send.
function serverSendMissionCRC(%client)
{
   if (%client.isMethod("setMissionCRC"))
      %client.setMissionCRC(getFileCRC($Server::missionFile));
}

// The server half of the local join: data blocks and ghosting; the god
// camera becomes the control object once the normal ghosting runs.
function serverJoinLocal(%client)
{
   serverSendMissionCRC(%client);
   if (%client.isMethod("transmitDataBlocks"))
      %client.transmitDataBlocks(0);
   // The paths (the interiors' doors move along theirs) before the ghosts.
   if (%client.isMethod("transmitPaths"))
      %client.transmitPaths();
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

exec("server/town/town.cs");
