// The client's half of joining the mission over the local connection, in
// phases that move the loading screen's progress bar.

function setLoadingProgress(%value, %text)
{
   $Client::loadProgress = %value;
   if (isObject(LoadingProgress))
      LoadingProgress.setValue(%value);
   if (isObject(LoadingProgressText))
      LoadingProgressText.setValue(%text);
   echo("Demo: loading " @ mFloor(%value * 100) @ "% " @ %text);
}

// The loading screen's title names what loads.
function setLoadingTitle(%text)
{
   if (isObject(LoadingTitle))
      LoadingTitle.setText(%text);
   echo("Demo: " @ %text);
}

function connectToLocalServer()
{
   setLoadingProgress(0.25, "Mission objects");
   // A connection of the game's own class where the engine has one.
   %class = classExists("GameConnection") ? "GameConnection" : "NetConnection";
   %conn = eval("return new " @ %class @ "(ServerConnection);");
   if (!isObject(%conn))
   {
      error("Demo: no connection could be made");
      onMissionLoadFailed();
      return;
   }
   %result = %conn.connectLocal();
   // The lighting pass names its cache after the mission (the server sends
   // the mission file's CRC it keys the cache by).
   $Client::MissionFile = $Server::missionFile;
   if (%result !$= "")
      echo("Demo: no local connection (" @ %result @ "); the client sees the server's objects as they are");
   setLoadingProgress(0.5, "Data blocks");
   schedule(50, 0, clientLoadPhase, 2);
}

// Whether a look for something the connection brings goes on: until both
// %limit looks and 10 s of real time since %since have passed (one slow frame
// runs many looks before the connection moves on).
function clientKeepsLooking(%tries, %limit, %since)
{
   return %tries < %limit || getRealTime() - %since < 10000;
}

function clientLoadPhase(%phase, %tries, %since)
{
   if ($Client::screen !$= "loading")
      return;
   if (%phase == 2)
   {
      setLoadingProgress(0.75, "Ghosting");
      if (isObject(LocalClientConnection))
         serverJoinLocal(LocalClientConnection);
      schedule(50, 0, clientLoadPhase, 3);
   }
   else if (%phase == 3)
   {
      // The mission is shown once the camera is the control object (the
      // server hands it over when the normal ghosting runs).
      if (%since $= "")
         %since = getRealTime();
      if (!clientHasCamera() && clientKeepsLooking(%tries, 200, %since))
      {
         schedule(50, 0, clientLoadPhase, 3, %tries + 1, %since);
         return;
      }
      if (!clientHasCamera())
         error("Demo: no camera after " @ %tries @ " tries");
      clientLightMission();
   }
}

// The mission lighting pass: lit afresh on the first start, from its cache
// afterwards; the loading screen shows how far it is.
function clientLightMission()
{
   setLoadingProgress(0.9, "Lighting the mission");
   $Client::lightingDone = false;
   if (isFunction("lightScene") && lightScene("onMissionLightingDone", ""))
      clientLightingProgress();
   else if (!$Client::lightingDone)
      onMissionLightingDone();
}

function clientLightingProgress()
{
   if ($Client::lightingDone || $Client::screen !$= "loading")
      return;
   %percent = mFloor($SceneLighting::lightingProgress * 100);
   if (isObject(LoadingProgress))
      LoadingProgress.setValue($SceneLighting::lightingProgress);
   if (isObject(LoadingProgressText))
      LoadingProgressText.setValue("Lighting the mission: " @ %percent @ "%");
   schedule(100, 0, clientLightingProgress);
}

function onMissionLightingDone()
{
   if ($Client::lightingDone)
      return;
   $Client::lightingDone = true;
   if ($Client::screen !$= "loading")
      return;
   setLoadingProgress(1, "Done");
   schedule(50, 0, onMissionLoaded);
}

function clientHasCamera()
{
   return isObject(ServerConnection) && ServerConnection.isMethod("getControlObject") &&
      ServerConnection.getControlObject() != 0;
}

function onMissionLoadFailed()
{
   destroyServer();
   showMainMenu();
}

// The mission is up: the play view, the camera bindings.
function onMissionLoaded()
{
   if ($Client::screen !$= "loading")
      return;
   $Client::screen = "mission";
   setCanvasContent(PlayGui);
   if (Canvas.isMethod("cursorOff"))
      Canvas.cursorOff();
   moveMap.push();
   // The replicators' ghosts are here: each client places its own copies.
   if (isFunction("StartFoliageReplication"))
   {
      StartFoliageReplication();
      StartClientReplication();
   }
   if ($Client::town)
      townClientStarted();
   echo("Demo: mission loaded");
   if ($Demo::quitWhenReady)
      quit();
}

function disconnectFromServer()
{
   moveMap.pop();
   if (isObject(ServerConnection))
      ServerConnection.delete();
}

// The connection counts the objects that are always ghosted as they arrive.
function onGhostAlwaysStarted(%count)
{
   $Client::ghostsTotal = %count;
   $Client::ghostsReceived = 0;
}

function onGhostAlwaysObjectReceived()
{
   $Client::ghostsReceived++;
}

// A data block from a server in another process (the local one hands them
// over at once).
function onDataBlockObjectReceived(%index, %total)
{
   $Client::dataBlocksReceived = %index + 1;
   $Client::dataBlocksTotal = %total;
}
