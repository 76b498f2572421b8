// The town on the client: starting a new or a saved town from the menu, the
// play view's panels, the mouse (select with a click, order with the right
// button, place from the build menu) and the in-game menu on Escape.

// The slot the town being played was loaded from or last saved to (-1 for
// a new town): saving there again asks nothing.
$Town::slot = -1;

function MainMenuGui::onNewTown()
{
   if ($Client::screen $= "menu")
      startTown(-1);
}

// The town saved last.
function MainMenuGui::onLoadTown()
{
   if ($Client::screen $= "menu")
      startTown($pref::Town::lastSlot);
}

// Starts the town mission on the server of this process; a slot of 0 or
// more loads that saved town once the mission is up.
function startTown(%loadSlot)
{
   if ($Client::screen $= "loading" || $Client::screen $= "mission")
      return;
   $Client::screen = "loading";
   $Client::town = true;
   $Client::townLoadSlot = %loadSlot;
   $Town::slot = %loadSlot;
   echo("Demo: starting " @ $pref::Town::mission);
   setLoadingTitle("Loading the town valley");
   setLoadingProgress(0, "Starting the server");
   setCanvasContent(LoadingGui);
   if (!createTownServer($pref::Town::mission))
   {
      echo("Demo: the town could not be started");
      $Client::town = false;
      showMainMenu();
      return;
   }
   townCameraLevels();
   connectToLocalServer();
}

// A town is looked down on: steeper levels than the fly-over's, read by
// the god camera as the connection loads it. Zooming in stops at level 1;
// the town starts at level 2, so both ways go somewhere.
function townCameraLevels()
{
   $KVGodCamera::ZoomLevel0 = "50 35 30";
   $KVGodCamera::ZoomLevel1 = "50 35 30";
   $KVGodCamera::ZoomLevel2 = "80 40 45";
   $KVGodCamera::ZoomLevel3 = "120 45 60";
   $KVGodCamera::ZoomLevel4 = "240 55 80";
}

// Joins a town another process hosts (townHost) at an address such as
// "IP:127.0.0.1:28000": the player's side of the game systems here, the
// town's objects as ghosts, the play view once the server has made the god
// camera the control object. Orders go to that server, which checks them.
function joinTown(%address)
{
   if ($Client::screen $= "loading" || $Client::screen $= "mission")
      return;
   $Client::screen = "loading";
   $Client::town = true;
   $Client::remoteTown = true;
   $Client::townLoadSlot = -1;
   $Town::slot = -1;
   echo("Demo: joining " @ %address);
   setLoadingTitle("Joining the town valley");
   setLoadingProgress(0, "Joining the town");
   setCanvasContent(LoadingGui);
   setNetPort(0);
   townLoadXML();
   kvgBuildObjectSystem();
   kvgBuildMessageRouter();
   kvgRegisterObjectMsgs();
   kvgBuildObjectDatabase();
   kvgBuildCommandSystem(false);
   kvgStartCommandSystem();
   // The goals' dialogs and the pings come to this player's task listener.
   KVGBuildTaskManager(false);
   townGoalStrings();
   TaskListener.startListen($MSG_TASKDLG);
   townCameraLevels();
   %conn = new GameConnection(ServerConnection);
   %conn.setConnectArgs("player");
   %conn.connect(%address);
}

// Whether the name is a kind's block that the joined town's connection
// brought.
function townJoinedKind(%name)
{
   return $Client::remoteTown && %name !$= "" && isObject(%name) && %name.isMemberOfClass("KVGameObjData") &&
      %name.getGroup() == ServerConnection.getId();
}

// A joined town's kind: the script fields the panels, picks and build menu
// read, and its shadow, on the block of that name the server sent.
function clientCmdTownKind(%name, %nameKey, %category, %canSelect, %woodCost, %stoneCost, %portrait, %shadow,
   %shadowScale, %healthMax, %upgradeCost, %upgradeText, %repair)
{
   if (!townJoinedKind(%name))
      return;
   %name.nameKey = %nameKey;
   %name.category = %category;
   %name.canSelect = %canSelect;
   %name.woodCost = %woodCost;
   %name.stoneCost = %stoneCost;
   %name.portraitImage = %portrait;
   %name.shadowDecal = %shadow;
   %name.shadowScale = %shadowScale;
   %name.healthMax = %healthMax;
   %name.upgradeCost = %upgradeCost;
   %name.upgradeText = %upgradeText;
   %name.repairStep = %repair;
}

// A joined town's counts (wood stone food gold happiness water) and each
// buildable kind's tech state (kind, state), as townSendStates sends them.
function clientCmdTownState(%state)
{
   if (!$Client::remoteTown)
      return;
   $Town::wood = getWord(%state, 0);
   $Town::stone = getWord(%state, 1);
   $Town::food = getWord(%state, 2);
   $Town::gold = getWord(%state, 3);
   $Town::happiness = getWord(%state, 4);
   $Town::water = getWord(%state, 5);
   for (%i = 6; %i + 1 < getWordCount(%state); %i += 2)
   {
      %kind = getWord(%state, %i);
      if (strstr(" " @ $Town::buildable @ " ", " " @ %kind @ " ") >= 0)
         $Town::joinedTech[%kind] = getWord(%state, %i + 1);
   }
   townUpdateHud();
}

function townJoinedCount(%name)
{
   switch$ (%name)
   {
      case "wood": return $Town::wood;
      case "stone": return $Town::stone;
      case "food": return $Town::food;
      case "gold": return $Town::gold;
      case "happiness": return $Town::happiness;
      case "water": return $Town::water;
   }
   return 0;
}

function GameConnection::onConnectionAccepted(%this)
{
   if ($Client::remoteTown)
      setLoadingProgress(0.5, "Town objects");
}

// The server hands the god camera over once the ghosts are in.
function GameConnection::initialControlSet(%this)
{
   if ($Client::remoteTown && $Client::screen $= "loading")
      clientLightMission();
}

function GameConnection::onConnectionDropped(%this, %reason)
{
   if ($Client::remoteTown)
      echo("Demo: the town's server dropped the connection: " @ %reason);
}

// Called once the mission is shown.
function townClientStarted()
{
   townHudShow(true);
   if (isObject(TownHud) && !PlayGui.isMember(TownHud))
      PlayGui.add(TownHud);
   townMakeHudStock();
   // The frame round a drag: its eight pieces (content/hud/makeHud.py).
   %ok = PlayGui.loadAreaSelectImageUL("hud/frame_ul") && PlayGui.loadAreaSelectImageTop("hud/frame_top") &&
      PlayGui.loadAreaSelectImageUR("hud/frame_ur") && PlayGui.loadAreaSelectImageRight("hud/frame_right") &&
      PlayGui.loadAreaSelectImageLR("hud/frame_lr") && PlayGui.loadAreaSelectImageBottom("hud/frame_bottom") &&
      PlayGui.loadAreaSelectImageLL("hud/frame_ll") && PlayGui.loadAreaSelectImageLeft("hud/frame_left");
   if (!%ok)
      error("Town: the drag frame's pictures did not load");
   // The town is played with the mouse: its cursor stays on.
   if (Canvas.isMethod("cursorOn"))
      Canvas.cursorOn();
   townMap.push();
   $Town::selection = "";
   $Town::ordersWaiting = "";
   townSelectionChanged();
   townShadows();
   // The player commands the town's team (a town joined over the network:
   // its server says which).
   %local = isObject(LocalClientConnection);
   if (%local)
      kvgSetConnectionTeam(LocalClientConnection, 1);
   if ($Client::townLoadSlot >= 0)
      townLoad($Client::townLoadSlot);
   else if (%local)
      townStartClock();
   townUpdateHud();
   townMakeTaskButton();
   townAddPingIcons();
   // The goals' dialogs come to the task listener (TaskListener::HandleTaskDlgMsg).
   if (isObject(TaskListener))
      TaskListener.startListen($MSG_TASKDLG);
   townShowDialog($Town::goalDialog);
   if ($Client::townLoadSlot < 0)
      townAskGoalDialog();
   if ($Town::standingLine !$= "")
      townAlert($Town::standingLine);
   echo("Town: ready");
}

function townClientStopped()
{
   $Town::standingLine = "";
   townCancelPlacing();
   townGoalDialogOpen(0);
   townClearHealthBars();
   if (isObject(TownTaskButton))
      TownTaskButton.delete();
   for (%i = 0; %i < 3; %i++)
   {
      %dialog = getWord("TownMenuDlg TownSlotDlg TownConfirmDlg", %i);
      if (isObject(%dialog) && %dialog.isAwake())
         Canvas.popDialog(%dialog);
   }
   if (isObject(TownHud) && PlayGui.isMember(TownHud))
      PlayGui.remove(TownHud);
   townHudShow(false);
   if (isObject(TownHudStock))
      TownHudStock.delete();
   if (isObject(TownPings))
      TownPings.delete();
   townMap.pop();
   $Client::town = false;
   $Client::remoteTown = false;
}

// ---- panels ----
// The counts the HUD's items draw: a resource stack that mirrors the town's
// own counts. It lives in the server's group, so that it goes before the
// data blocks when the server stops. Its resource object becomes the one
// the game's production uses, so it takes the town's happiness rates.
function townMakeHudStock()
{
   // A joined town's stack goes with its connection.
   %owner = $Client::remoteTown ? ServerConnection : ServerGroup;
   if (isObject(TownHudStock) || !isObject(%owner))
      return;
   if (!isObject(TownHudStockData))
      datablock KVResourceData(TownHudStockData) { woodMax = 100000; stoneMax = 100000; foodMax = 100000;
         goldMax = 100000; happinessCount = 50;
         happinessRates = TownResourceData.happinessRates; happinessLevel = TownResourceData.happinessLevel; };
   %stack = new KVResourceStack(TownHudStock) { dataBlock = TownHudStockData; };
   %owner.add(%stack);
   %stack.initialize();
}

// Sets one count of the HUD's stack (a $Resource:: type).
function townHudCount(%type, %value)
{
   %resource = TownHudStock.getResource();
   if (!isObject(%resource))
      return;
   %part = %resource.GetResource(%type);
   if (isObject(%part))
      %part.setCount(%value);
}

function townUpdateHud()
{
   if (!isObject(TownHudStock))
      return;
   townHudCount($Resource::Wood, $Town::wood);
   townHudCount($Resource::Stone, $Town::stone);
   townHudCount($Resource::Food, $Town::food);
   townHudCount($Resource::Gold, $Town::gold);
   townHudCount($Resource::Happiness, $Town::happiness);
   townSelectionChanged();
   townUpdateBuildMenu();
   %tip = "Happiness: production x" @ townProductionRate();
   if (TownHappinessIcon.tooltip !$= %tip)
      TownHappinessIcon.tooltip = %tip;
}

// Each build button greyed while its kind cannot be built, its tooltip
// giving the cost and why.
$Town::buildButtons = "House Woodcutter Stonecutter Farm Storehouse Well";
function townUpdateBuildMenu()
{
   for (%i = 0; %i < getWordCount($Town::buildButtons); %i++)
   {
      %kind = getWord($Town::buildButtons, %i);
      %button = "TownBuild" @ %kind;
      %data = %kind @ "Data";
      if (!isObject(%button) || !isObject(%data))
         continue;
      %why = townBuildBlock(%data);
      %tip = %kind @ ": " @ townCostText(%data) @ (%why $= "" ? "" : " (" @ %why @ ")");
      if (%button.tooltip !$= %tip)
         %button.tooltip = %tip;
      if (%button.disabled != (%why !$= ""))
         %button.disabled = %why !$= "";
   }
}

// A task dialog from the server: its texts in the goal panel; the next
// one may follow at once (the panel keeps the last).
function TaskListener::HandleTaskDlgMsg(%this, %data, %obj)
{
   if (!isObject(%data))
   {
      %this.processNextMessage();
      return;
   }
   // A ping names its object by its ghost index plus one.
   if (%data.dlgDataId > 0)
   {
      townPingArrived(%data, %data.dlgDataId - 1);
      %this.processNextMessage();
      return;
   }
   echo("Town: dialog " @ %data.GetTaskName());
   // A goal met before its dialog came is not shown over the next one's. A
   // joined town's process keeps no task state: the server says.
   if ($Client::remoteTown)
      %met = %data.taskDone;
   else
      %met = isFunction("KVGIsTaskComplete") && KVGIsTaskComplete(%data.GetTaskName());
   if (%met)
   {
      if (!$Client::remoteTown && isObject(%data.image))
         %data.image.delete();
      %data.delete();
   }
   else
   {
      // A joined town's image is this side's own, of the kind's portrait.
      if ($Client::remoteTown)
         %data.image = townJoinedKind(%data.portraitKind) ? townPortraitImage(%data.portraitKind) : 0;
      townGoalDialogOpen(%data);
   }
   %this.processNextMessage();
}

// ---- the goal dialog ----
// The current goal's dialog stays open on the town hall's client copy
// until the next goal's (or none, 0) replaces it: its text in the goal box,
// its image (the goal building's portrait) beside it. The town's save keeps
// it, the image with it.
function townGoalDialogOpen(%data)
{
   %old = $Town::goalDlg;
   $Town::goalDlg = isObject(%data) ? %data.getId() : "";
   %image = isObject(%data) ? %data.image : 0;
   if (isObject(%old) && %old.getId() != $Town::goalDlg)
   {
      %on = %old.openOn;
      if (isObject(%on))
         for (%i = %on.NumTaskDialog() - 1; %i >= 0; %i--)
            if (%on.GetTaskDialog(%i) == %old.getId())
               %on.PopTaskDialog(%i);
      if (isObject(%old.image) && %old.image != %image)
         %old.image.delete();
      %old.delete();
   }
   %shown = isObject(%image) && isObject(TownGoalBox);
   if (%shown)
      TownGoalBox.add(%image);
   if (isObject(TownGoalText))
      TownGoalText.resize(%shown ? 32 : 6, 4, %shown ? 414 : 440, 20);
   if (!isObject(%data))
      return;
   %text = "";
   for (%i = 0; %i < %data.GetTaskDialogCount(); %i++)
      %text = %text @ (%i ? "\n" : "") @ %data.GetTaskDialog(%i);
   townShowDialog(%text);
   townGoalDialogToHall(%data.getId());
}

// Onto the hall's copy. A loaded town hall's copy comes a few ticks after
// the load, while the old one's is still there: for a while the dialog
// follows the newest copy.
function townGoalDialogToHall(%data, %tries, %since)
{
   if (%data != $Town::goalDlg || !isObject(%data) || (%tries !$= "" && !$Client::town))
      return;
   %hall = townHallGhost();
   if (%hall && %data.openOn != %hall)
   {
      %old = %data.openOn;
      for (%i = isObject(%old) ? %old.NumTaskDialog() - 1 : -1; %i >= 0; %i--)
         if (%old.GetTaskDialog(%i) == %data.getId())
            %old.PopTaskDialog(%i);
      %data.openOn = %hall;
      %hall.PushTaskDialog(%data);
   }
   if (%since $= "")
      %since = getRealTime();
   if ($Client::town && clientKeepsLooking(%tries, 200, %since))
      schedule(50, 0, townGoalDialogToHall, %data, %tries + 1, %since);
}

// The goal dialog the town's save keeps: the one open on the hall's copy
// (or on its way there).
function townOpenGoalDialog()
{
   return isObject($Town::goalDlg) ? $Town::goalDlg : 0;
}

// ---- pings ----
// The minimap's icons for an alert's objects (cells of hud/minimap_icons.png):
// a fire's fighters (1), the bandits of an attack (2), what another
// disaster strikes (3).
function townAddPingIcons()
{
   TownMinimap.AddAlertIcon(1, 0, 0.5, 0.25, 0.75);
   TownMinimap.AddAlertIcon(2, 0.25, 0.5, 0.5, 0.75);
   TownMinimap.AddAlertIcon(3, 0.5, 0.5, 0.75, 0.75);
}

// A ping's dialog stays on the object's client copy (the minimap draws the
// alert of its first dialog) until one of type 0 takes it away. The
// dialogs are kept in TownPings; those of copies gone since are dropped.
// %index: the copy's ghost index, whose copy may come a few ticks later; a
// ping one a later ping of it overtook is dropped, and one whose index now
// holds a ghost of another label than the ping's.
function townPingArrived(%data, %index, %tries, %since, %serial)
{
   if (%serial $= "")
   {
      $Town::pingSerial++;
      %serial = $Town::pingSerial;
      $Town::pingLatest[%index] = %serial;
      %since = getRealTime();
   }
   %obj = isObject(ServerConnection) ? ServerConnection.resolveGhostID(%index) : 0;
   // An index now held by another ghost (one deleted and its index reused
   // before the ping came) names nothing the ping is for.
   if (isObject(%obj) && (!%obj.isMemberOfClass("KVGameObj") || %obj.getServerLabel() !$= %data.objectLabel))
   {
      %data.delete();
      return;
   }
   if (!isObject(%obj) || $Town::pingLatest[%index] != %serial)
   {
      if (!isObject(%obj) && $Town::pingLatest[%index] == %serial && $Client::town &&
         clientKeepsLooking(%tries, 200, %since))
         schedule(50, 0, townPingArrived, %data, %index, %tries + 1, %since, %serial);
      else
         %data.delete();
      return;
   }
   if (!isObject(TownPings))
      new SimGroup(TownPings);
   for (%i = TownPings.getCount() - 1; %i >= 0; %i--)
      if (!isObject(TownPings.getObject(%i).pingOf))
         TownPings.getObject(%i).delete();
   townPingClear(%obj);
   if (%data.alertType <= 0)
   {
      %data.delete();
      return;
   }
   %data.pingOf = %obj;
   TownPings.add(%data);
   %obj.PushTaskDialog(%data);
}

function townPingClear(%obj)
{
   for (%i = %obj.NumTaskDialog() - 1; %i >= 0; %i--)
   {
      %dialog = %obj.GetTaskDialog(%i);
      if (isObject(%dialog) && %dialog.pingOf == %obj.getId())
      {
         %obj.PopTaskDialog(%i);
         %dialog.delete();
      }
   }
}

// An alert over the play view (the fire, the bandits), with its sound; ""
// takes it away.
function townAlert(%text)
{
   // A standing line (the town too big to show whole) comes back after.
   if (%text $= "")
      %text = $Town::standingLine;
   if (!isObject(TownAlertBox))
      return;
   TownAlertText.setValue(%text);
   TownAlertBox.setVisible(%text !$= "");
   if (%text !$= "")
      echo("Town: alert " @ %text);
}

// A line from the server: one that stays on the screen, or one shown for a
// while.
function clientCmdTownLine(%text, %stays)
{
   if (%stays)
      $Town::standingLine = %text;
   townAlert(%text);
   if (!%stays)
      schedule(6000, 0, townRefusalOver, %text);
}

function townShowDialog(%text)
{
   if (isObject(TownGoalText))
      TownGoalText.setValue(%text);
}

// ---- over the objects in the view ----
// The task button over the town hall: a click there brings the current
// goal's dialog again.
function townMakeTaskButton(%tries, %since)
{
   // A loaded town hall's copy reaches the client a few ticks after the
   // load: for a while the button follows the newest copy.
   if (%tries !$= "" && !$Client::town)
      return;
   if (%since $= "")
      %since = getRealTime();
   if ($Client::town && clientKeepsLooking(%tries, 100, %since))
      schedule(50, 0, townMakeTaskButton, %tries + 1, %since);
   %hall = townHallGhost();
   if (isObject(TownTaskButton) && (%tries $= "" || TownTaskButton.target != %hall))
      TownTaskButton.delete();
   if (!%hall || isObject(TownTaskButton))
      return;
   %button = new KVTaskButton(TownTaskButton) {
      profile = "TownHudTextProfile"; bitmap = "hud/task_button"; highlightBitmap = "hud/task_button_hi";
      extent = "96 24"; target = %hall; bboxHeight = true; worldOffset = "0 0 2"; renderFront = true;
      taskText = "Goal"; textOffset = "0 4";
   };
   PlayGui.add(%button);
   townHudOnTop();
}

function TownTaskButton::buttonSelect(%this)
{
   echo("Town: task button");
   if ($Client::haveAudio)
      alxPlay(AudioTownSelect);
   townAskGoalDialog();
}

// The server sends this player the current goal's dialog.
function townAskGoalDialog()
{
   if (isObject(ServerConnection))
      commandToServer('TownGoalDialog');
}

// Past the last goal of a joined town: the box says so.
function clientCmdTownGoalsMet(%text)
{
   if (!$Client::remoteTown)
      return;
   townGoalDialogOpen(0);
   townShowDialog(%text);
}

// A health bar floats over each selected settler and follows it.
function townClearHealthBars()
{
   if (!isObject(TownHealthBars))
      return;
   while (TownHealthBars.getCount() > 0)
      TownHealthBars.getObject(0).delete();
}

function townShowHealthBars()
{
   if (!isObject(TownHealthBars))
      new SimSet(TownHealthBars);
   townClearHealthBars();
   for (%i = 0; %i < getWordCount($Town::selection); %i++)
   {
      %obj = getWord($Town::selection, %i);
      if (!isObject(%obj) || %obj.getDataBlock().category !$= "settlers")
         continue;
      %bar = new KVHealthBar() {
         profile = "TownHudCountProfile"; bitmap = "hud/health_frame"; extent = "24 5"; target = %obj;
         bboxHeight = true; worldOffset = "0 0 0.5"; renderFront = true;
         healthPosition = "1 1"; healthExtent = "22 3";
         leftHealthColorFull = "0.45 0.9 0.35 1"; rightHealthColorFull = "0.25 0.7 0.2 1";
         leftHealthColorEmpty = "0.9 0.3 0.2 1"; rightHealthColorEmpty = "0.7 0.1 0.1 1";
      };
      PlayGui.add(%bar);
      TownHealthBars.add(%bar);
   }
   townHudOnTop();
}

// The HUD's panels are drawn after (over) the view's overlays: the health
// bars and the task button, which come later.
function townHudOnTop()
{
   %panels = "TownResourceBar TownMinimapPanel TownSelectionPanel TownBuildMenu TownHud CursorHighlight";
   for (%i = 0; %i < getWordCount(%panels); %i++)
      if (isObject(getWord(%panels, %i)) && PlayGui.isMember(getWord(%panels, %i)))
         PlayGui.pushToBack(getWord(%panels, %i));
}

// The selected object's panel: its portrait, name, health and production,
// from the ghosts the selection holds and their components' ghosts.
function townSelectionChanged()
{
   if (!isObject(TownSelectionPanel))
      return;
   %kept = "";
   for (%i = 0; %i < getWordCount($Town::selection); %i++)
      if (isObject(getWord($Town::selection, %i)))
         %kept = %kept $= "" ? getWord($Town::selection, %i) : %kept SPC getWord($Town::selection, %i);
   $Town::selection = %kept;
   townRings();
   %n = getWordCount($Town::selection);
   TownSelectionPanel.setVisible(%n > 0);
   if (%n == 0)
      return;
   %obj = getWord($Town::selection, 0);
   %data = %obj.getDataBlock();
   %text = "";
   if (%n > 1)
   {
      %name = %n @ " settlers selected";
   }
   else
   {
      %name = townLabel(%obj);
      %ch = KVGQueryInterface(%obj.getId(), $CID_CHARACTER);
      if (isObject(%ch) && %ch.hasWork() && isObject(%ch.getWork()))
         %text = "Works: " @ townLabel(%ch.getWork());
      if (isObject(%ch) && %ch.hasHome() && isObject(%ch.getHome()))
         %text = %text @ (%text $= "" ? "" : "\n") @ "Home: " @ townLabel(%ch.getHome());
      if (%data.category $= "buildings")
         %text = townBuildingText(%obj);
   }
   TownSelectionName.stateUp = %name;
   TownSelectionProduction.stateUp = %text;
   TownSelectionHealth.target = %obj.getId();
   %portrait = %data.portraitImage;
   if (%portrait !$= "")
      TownSelectionPortrait.imagePath = strstr(%portrait, ".png") > 0 ? getSubStr(%portrait, 0, strlen(%portrait) - 4) : %portrait;
}

// An object as the panels name it: its game name, else its object name.
function townLabel(%obj)
{
   return %obj.name !$= "" ? %obj.name : townName(%obj);
}

// What a building does: its workers and residents.
function townBuildingText(%building)
{
   %b = KVGQueryInterface(%building.getId(), $CID_BUILDING);
   %workers = isObject(%b) ? %b.GetEmployeeCount() : 0;
   %residents = isObject(%b) ? %b.GetTenantCount() : 0;
   %text = "";
   if (%building.getDataBlock().getName() $= "WoodcutterData")
      %text = "Wood for the storehouse\n";
   %text = %text @ "Workers: " @ %workers @ "\nResidents: " @ %residents;
   %due = $Town::houseDue[%building.getId()];
   if (%due !$= "" && %due > getSimTime() && isObject(%b) && %residents < %b.GetTenantMax())
      %text = %text @ "\nNext settler in " @ mCeil((%due - getSimTime()) / 1000) @ " s";
   return %text @ townRepairText(%building) @ townUpgradeText(%building);
}

// A building's upgrade line: what U gives for its cost, or that it has it.
function townUpgradeText(%building)
{
   %data = %building.getDataBlock();
   if (%building.teamNumber != 1 || %data.upgradeText $= "")
      return "";
   if (%building.IsUpgraded(1) || $Town::upgraded[%building.getId()])
      return "\nUpgraded: " @ %data.upgradeText;
   // Its cost ("gold wood stone"), each part but a nought.
   %cost = "";
   for (%i = 0; %i < 3; %i++)
      if (mFloor(getWord(%data.upgradeCost, %i)) > 0)
         %cost = %cost @ (%cost $= "" ? "" : ", ") @ mFloor(getWord(%data.upgradeCost, %i)) SPC getWord("gold wood stone", %i);
   return "\nU: " @ %data.upgradeText @ " for " @ %cost;
}

// A joined town's building is upgraded (its ghost keeps no record of it).
function clientCmdTownUpgraded(%ghost)
{
   %obj = isObject(ServerConnection) ? ServerConnection.resolveGhostID(%ghost) : 0;
   if (isObject(%obj))
      $Town::upgraded[%obj.getId()] = true;
}

// The U key: the selected building is upgraded (the server says whether).
function townUpgradeSelected()
{
   townOrderSelected("upgrade", 'TownUpgrade');
}

// The order %command for the one selected building, named %order on the
// console; a refusal sound when no building is selected.
function townOrderSelected(%order, %command)
{
   %obj = getWordCount($Town::selection) == 1 ? getWord($Town::selection, 0) : 0;
   if (!isObject(%obj) || %obj.getDataBlock().category !$= "buildings" || !isObject(ServerConnection))
   {
      if ($Client::haveAudio)
         alxPlay(AudioTownDeny);
      return;
   }
   echo("Town: " @ %order @ " asked for " @ townLabel(%obj));
   if ($Client::haveAudio)
      alxPlay(AudioTownSelect);
   commandToServer(%command, ServerConnection.getGhostID(%obj));
}

// A damaged building's line: being repaired, or what a repair (R) costs.
function townRepairText(%building)
{
   %data = %building.getDataBlock();
   %step = townKindRepair(%data);
   if (%building.teamNumber != 1 || %data.healthMax <= 0 || %building.health >= %data.healthMax || %step $= "")
      return "";
   %b = KVGQueryInterface(%building.getId(), $CID_BUILDING);
   if (!isObject(%b))
      %b = KVGQueryInterface(%building.getId(), $CID_TARGETBUILDING);
   if (isObject(%b) && %b.UnderRepair())
      return "\nBeing repaired";
   if (getWord(%step, 0) <= 0)
      return "\nDamaged";
   return "\nDamaged: R repairs it for " @ mCeil((%data.healthMax - %building.health) / getWord(%step, 0)) * getWord(%step, 1) @ " gold";
}

// A kind's repair step as "health gold": a joined town's is sent with its
// kinds (clientCmdTownKind), else it is read off the kind's building block.
function townKindRepair(%data)
{
   if (townJoinedKind(%data.getName()))
      return %data.repairStep;
   %cmpData = strreplace(%data.getName(), "Data", "Building");
   return isObject(%cmpData) ? %cmpData.repairAmount SPC %cmpData.repairgold : "";
}

// The R key: the selected building is repaired (the server says whether).
function townRepairSelected()
{
   townOrderSelected("repair", 'TownRepair');
}

// The build menu's buttons.
function TownHudBuild(%building)
{
   %data = strupr(getSubStr(%building, 0, 1)) @ getSubStr(%building, 1, 100) @ "Data";
   if (!isObject(%data) || strstr(" " @ $Town::buildable @ " ", " " @ %data @ " ") < 0)
   {
      echo("Town: " @ %building @ " cannot be built yet");
      if ($Client::haveAudio)
         alxPlay(AudioTownDeny);
      return;
   }
   townBuildMenu(%data);
}

// ---- the mouse ----
// The ground point under the cursor, or "": the play view's pick in the
// client's own objects. With the camera inside the hall its floor is the
// ground.
function townGroundUnderMouse()
{
   %camera = isFunction("townHallCamera") ? townHallCamera() : 0;
   return PlayGui.getGroundUnderMouse(2000, isObject(%camera) && %camera.isInside());
}

// The town's ghost nearest the ground point within reach, among the
// client's copies (bandits waiting in a spawn point's tent are unseen).
function townPick(%point)
{
   %best = 0;
   %bestD = 1e9;
   if (!isObject(ServerConnection))
      return 0;
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %ghost = ServerConnection.getObject(%i);
      if (!%ghost.isMemberOfClass("KVGameObj"))
         continue;
      %data = %ghost.getDataBlock();
      if (!%data.canSelect)
         continue;
      %reach = %data.category $= "settlers" || %data.category $= "bandits" ? 4 : 8;
      %d = townDistance(%ghost.getPosition(), %point);
      if (%d < %reach && %d < %bestD && (%data.category !$= "bandits" || %ghost.showMesh()))
      {
         %bestD = %d;
         %best = %ghost;
      }
   }
   return %best;
}

// Whether the pointer is over one of the HUD's panels or the task button:
// their clicks are theirs, not the play view's (a panel's clear space is
// not its own: the pointer there is over the play view).
function townOverHud()
{
   %panels = " TownResourceBar TownMinimapPanel TownSelectionPanel TownBuildMenu TownHud TownTaskButton ";
   for (%c = Canvas.getMouseControl(); isObject(%c) && %c != PlayGui.getId(); %c = %c.getParent())
   {
      if (strstr(%panels, " " @ %c.getName() @ " ") >= 0 && %c.isVisible())
         return true;
      if (%c.getParent() == 0 || %c.getParent() == Canvas.getId())
         return %c != PlayGui.getId();
   }
   return false;
}

function townMouseDown(%down)
{
   if ($Client::screen !$= "mission")
      return;
   if (!%down)
   {
      townDragEnd();
      return;
   }
   if (townOverHud())
      return;
   %point = townGroundUnderMouse();
   if (%point $= "")
      return;
   if ($Town::placing !$= "")
   {
      townPlaceHere(%point);
      return;
   }
   // A drag from here selects what it spans (townDragEnd).
   $Town::dragFrom = PlayGui.getMouse2DPos();
   PlayGui.areaSelectStart();
   %obj = townPick(%point);
   %group = townSelectGroup();
   TownSelect.removeAllFromGroup(%group);
   if (isObject(%obj))
   {
      TownSelect.addToGroup(%group, %obj);
      $Town::selection = %obj.getId();
      echo("Town: selected " @ townName(%obj));
      if ($Client::haveAudio)
         alxPlay(AudioTownSelect);
   }
   else
   {
      $Town::selection = "";
      echo("Town: selected nothing");
   }
   townShowHealthBars();
   townSelectionChanged();
}

// The play view's selection group; the cursor highlight shows the name of
// its one object next to the cursor.
function townSelectGroup()
{
   if (!isObject(TownSelect))
   {
      new KVSelection(TownSelect);
      $Town::selectGroup = TownSelect.addGroup();
   }
   PlayGui.setHighlightID($Town::selectGroup);
   return $Town::selectGroup;
}

// The button let go more than a few pixels from where it went down: the
// player's settlers in the play view's area pick are the selection.
function townDragEnd()
{
   if ($Town::dragFrom $= "")
      return;
   %from = $Town::dragFrom;
   $Town::dragFrom = "";
   %to = PlayGui.getMouse2DPos();
   %far = mAbs(getWord(%to, 0) - getWord(%from, 0)) > 6 || mAbs(getWord(%to, 1) - getWord(%from, 1)) > 6;
   if (%far && PlayGui.areaRollover($TypeMasks::GameObjectType))
   {
      townSelectGroup();
      TownSelect.updateGroupFromArea($Town::selectGroup, false);
      %list = TownSelect.getSelectedGroup($Town::selectGroup);
      %picked = "";
      for (%i = 0; isObject(%list) && %i < %list.GetSize(); %i++)
      {
         %obj = %list.GetID(%i);
         if (isObject(%obj) && %obj.getDataBlock().category $= "settlers" && %obj.teamNumber == 1)
            %picked = trim(%picked SPC %obj.getId());
      }
      if (%picked !$= "")
      {
         $Town::selection = %picked;
         echo("Town: selected " @ getWordCount(%picked) @ " settlers");
         if ($Client::haveAudio)
            alxPlay(AudioTownSelect);
         townShowHealthBars();
         townSelectionChanged();
      }
   }
   PlayGui.areaSelectStop();
}

// The ghost of the game object of a building component's ghost index, or 0.
function townBuildingOfGhost(%ghost)
{
   %b = isObject(ServerConnection) ? ServerConnection.resolveGhostID(%ghost) : 0;
   return isObject(%b) ? %b.GetObject() : 0;
}

// A building's damage costs the town happiness (the server's building
// component tells each client the building's new value).
function clientCmdOnDamageHappinessChange(%ghost, %value)
{
   %obj = townBuildingOfGhost(%ghost);
   echo("Town: damage happiness " @ %value @ " at " @ (isObject(%obj) ? townName(%obj) : "ghost " @ %ghost));
}

// A house that takes tenants: when the next one moves in, for its panel.
function clientCmdCreateHouseBmpTimer(%ghost, %time, %zero, %tenants)
{
   townHouseTimer(%ghost, %time);
}
function clientCmdUpdateHouseBmpTimer(%ghost, %time, %tenants)
{
   townHouseTimer(%ghost, %time);
}
function townHouseTimer(%ghost, %time)
{
   %obj = townBuildingOfGhost(%ghost);
   if (isObject(%obj))
      $Town::houseDue[%obj.getId()] = getSimTime() + %time * 1000;
}

// The right button: the selected settlers go to the point; an object there
// shows its target ring.
function townMouseRight(%down)
{
   if (!%down || $Client::screen !$= "mission" || townOverHud())
      return;
   if ($Town::placing !$= "")
   {
      townCancelPlacing();
      return;
   }
   %point = townGroundUnderMouse();
   if (%point $= "" || $Town::selection $= "")
      return;
   %target = townPick(%point);
   if (isObject(%target))
      townTargetRing(%target);
   townOrderMove($Town::selection, %point);
}

// Orders the selection (the client's ghosts) to the point through the
// command system: the request names them by ghost index; the server
// commands only those of the player's team and answers.
function townOrderMove(%list, %point)
{
   %selection = new KVGameObjList();
   for (%i = 0; %i < getWordCount(%list); %i++)
   {
      %ghost = getWord(%list, %i);
      if (isObject(%ghost) && isObject(ServerConnection) && ServerConnection.getGhostID(%ghost) >= 0)
         %selection.AddObject(%ghost);
   }
   if (!isObject(CmdStateTracker) || %selection.GetSize() == 0)
   {
      %selection.delete();
      townOrderRefused();
      return;
   }
   CmdStateTracker.setCommand($CSC_MOVE);
   CmdStateTracker.setLocTarget(getWord(%point, 0) SPC getWord(%point, 1) SPC getWord(%point, 2));
   CmdStateTracker.setSelection(%selection);
   townSendOrder("move");
   CmdStateTracker.clearSelection();
   %selection.delete();
}

// Sends the order the tracker holds; its answer comes to onCmdResponse.
// The answers come in the order of their orders: %what waits its turn.
function townSendOrder(%what)
{
   CmdStateTracker.clearCmdResponse();
   $Town::ordersWaiting = trim($Town::ordersWaiting SPC %what);
   CmdStateTracker.sendCmdRequest();
   CmdStateTracker.clearTarget();
   CmdStateTracker.clearCommand();
}

// The server's answer to the oldest order still waiting for one.
function CmdStateTracker::onCmdResponse(%this, %success)
{
   if ($Town::ordersWaiting $= "")
      return;
   %what = getWord($Town::ordersWaiting, 0);
   $Town::ordersWaiting = getWords($Town::ordersWaiting, 1);
   if (%what $= "move")
   {
      if (!%success)
         townOrderRefused();
      return;
   }
   %why = $Town::buildRefusedWhy;
   $Town::buildRefusedWhy = "";
   if (%success)
   {
      if ($Client::haveAudio)
         alxPlay(AudioTownPlaced);
   }
   else
      townRefused("A " @ townKindLabel(%what) @ " cannot be built there" @ (%why $= "" ? "." : ": " @ %why @ "."));
}

// The server's reason for refusing a build, sent just before its answer.
function clientCmdTownBuildRefused(%why)
{
   $Town::buildRefusedWhy = %why;
}

function townOrderRefused()
{
   echo("Town: order refused");
   if ($Client::haveAudio)
      alxPlay(AudioTownDeny);
}

// The ghost of a server object of this process, or 0: for the in-process
// game's console; the game's own roads name objects by their ghosts.
function townGhostOf(%obj)
{
   if (!isObject(%obj) || !isObject(ServerConnection))
      return 0;
   if (!isObject(LocalClientConnection))
      return ServerConnection.getGhostID(%obj) >= 0 ? %obj : 0;
   %index = LocalClientConnection.getGhostID(%obj);
   return %index < 0 ? 0 : ServerConnection.resolveGhostID(%index);
}

// The town hall's newest copy among the client's ghosts, or 0.
function townHallGhost()
{
   return isObject(ServerConnection) ? newestLabelledGhost(ServerConnection, "TownHall") : 0;
}

// ---- placing from the build menu ----
function townBuildMenu(%dataName)
{
   if ($Client::screen !$= "mission")
      return;
   townCancelPlacing();
   if (townTechState(%dataName) == 0)
   {
      townRefused("The tech tree has not unlocked the " @ townKindLabel(%dataName) @ " yet.");
      return;
   }
   if (!townCanAfford(%dataName))
   {
      echo("Town: not enough wood for " @ %dataName);
      townRefused("Not enough wood or stone for a " @ townKindLabel(%dataName) @ " (" @ townCostText(%dataName) @ ").");
      return;
   }
   // The preview is the client's own object: the server knows nothing of it.
   %preview = kvgNewClientObject("TownPreview", %dataName, 1);
   if (!%preview)
      return;
   $Town::placing = %dataName;
   PlayGui.attachObject(%preview, %preview);
   echo("Town: placing " @ %dataName);
}

function townCancelPlacing()
{
   if ($Town::placing $= "")
      return;
   $Town::placing = "";
   PlayGui.removeObject();
   if (isObject(TownPreview))
      TownPreview.delete();
}

// The preview asks the town's own ground rule, the one the server places by
// (townGroundClear), over the client's copies of the town: it is red
// wherever the server would refuse it.
function KVGameObj::CanPlaceHere(%this, %pos)
{
   if (!$Client::town || !isObject(ServerConnection) || !isFunction("townGroundClearAmong"))
      return true;
   return townGroundClearAmong(ServerConnection, %pos, 10);
}

// The preview's place goes to the server as a build order, which checks the
// team, the cost and the ground again and answers.
function townPlaceHere(%point)
{
   %data = $Town::placing;
   %placeable = PlayGui.canPlaceObject();
   // Where the preview stands, snapped to its grid.
   if (isObject(PlayGui.getObject()))
      %point = PlayGui.getObject().getPosition();
   townCancelPlacing();
   if (!%placeable)
   {
      echo("Town: blocked ground for " @ %data @ " at " @ %point);
      %why = isObject(ServerConnection) && isFunction("townGroundBlock") ? townGroundBlock(ServerConnection, %point, 10) : "";
      townRefused("A " @ townKindLabel(%data) @ " cannot stand there: " @
         (%why $= "" ? "it needs clear, level ground" : %why) @ ".");
      return;
   }
   townOrderBuild(%data, %point);
}

// Orders a building of the kind at the point through the command system.
function townOrderBuild(%data, %point)
{
   if (!isObject(CmdStateTracker) || !isObject(%data))
      return false;
   CmdStateTracker.clearSelection();
   // A reason left from an earlier order (its line late) is not this one's.
   $Town::buildRefusedWhy = "";
   CmdStateTracker.setCommand($CSC_BUILD);
   CmdStateTracker.setBuildKind(%data);
   CmdStateTracker.setLocTarget(getWord(%point, 0) SPC getWord(%point, 1) SPC getWord(%point, 2));
   townSendOrder(%data.getName());
   return true;
}

// A refusal: said under the goal for a while, with the deny sound.
function townRefused(%text)
{
   townAlert(%text);
   cancel($Town::refusalEnd);
   $Town::refusalEnd = schedule(4000, 0, townRefusalOver, %text);
   if ($Client::haveAudio)
      alxPlay(AudioTownDeny);
}
function townRefusalOver(%text)
{
   if (TownAlertText.getValue() $= %text)
      townAlert("");
}

// Word of the town (a forest cut out, a seam opened): under the goal for a
// while, unless an alert stands there.
function townNotice(%text)
{
   if (!isObject(TownAlertBox) || (TownAlertBox.isVisible() && TownAlertText.getValue() !$= $Town::noticeText))
   {
      echo("Town: notice " @ %text);
      return;
   }
   $Town::noticeText = %text;
   townAlert(%text);
   cancel($Town::noticeEnd);
   $Town::noticeEnd = schedule(8000, 0, townRefusalOver, %text);
}

// A kind as the player reads it. The kinds of a town joined over the network
// come without their script fields: their key is the block's name less
// "Data" ("TownHallData" is "townHall").
function townKindLabel(%data)
{
   %key = %data.nameKey;
   if (%key $= "")
   {
      %key = %data.getName();
      if (strlen(%key) > 4 && getSubStr(%key, strlen(%key) - 4, 4) $= "Data")
         %key = getSubStr(%key, 0, strlen(%key) - 4);
      %key = strlwr(getSubStr(%key, 0, 1)) @ getSubStr(%key, 1, 1000);
   }
   return townKindName(%key);
}

// What a kind costs, as its tooltip says it.
function townCostText(%data)
{
   %text = "";
   if (%data.woodCost > 0)
      %text = %data.woodCost @ " wood";
   if (%data.stoneCost > 0)
      %text = (%text $= "" ? "" : %text @ ", ") @ %data.stoneCost @ " stone";
   return %text $= "" ? "free" : %text;
}

// ---- the in-game menu ----
function townMenuOpen()
{
   if ($Client::screen !$= "mission" || TownMenuDlg.isAwake())
      return;
   townCancelPlacing();
   Canvas.pushDialog(TownMenuDlg);
   echo("Town: menu");
}
function townMenuClose()
{
   if (TownMenuDlg.isAwake())
      Canvas.popDialog(TownMenuDlg);
}
// The town stands still under its menu, however the menu goes.
function TownMenuDlg::onWake(%this)
{
   kvgStackPause();
}
function TownMenuDlg::onSleep(%this)
{
   kvgStackUnpause();
}
function townMenuSave()
{
   townMenuClose();
   townSlotOpen("save");
}
function townMenuLoad()
{
   townMenuClose();
   townSlotOpen("load");
}

// ---- the save slots ----
// The slot chooser, for "save" or "load"; each slot says what it holds.
function townSlotOpen(%mode)
{
   if ($Client::screen !$= "mission" || TownSlotDlg.isAwake())
      return;
   $Town::slotMode = %mode;
   TownSlotTitle.setText(%mode $= "save" ? "Save town" : "Load town");
   for (%i = 0; %i < 3; %i++)
      ("TownSlot" @ %i).setText("Slot " @ (%i + 1) @ ": " @ townSlotText(%i));
   Canvas.pushDialog(TownSlotDlg);
   echo("Town: slots for " @ %mode);
}
function townSlotClose()
{
   if (TownSlotDlg.isAwake())
      Canvas.popDialog(TownSlotDlg);
}
function townSlotText(%slot)
{
   %minutes = townSlotMinutes(%slot);
   if (%minutes $= "")
      return "empty";
   return "a town at " @ %minutes @ (%minutes == 1 ? " minute" : " minutes");
}
function townSlotPicked(%slot)
{
   townSlotClose();
   if ($Town::slotMode $= "load")
   {
      if (townSlotMinutes(%slot) $= "")
      {
         townRefused("Slot " @ (%slot + 1) @ " holds no saved town.");
         return;
      }
      if (townLoad(%slot))
         $Town::slot = %slot;
      townSelectionChanged();
      townMakeTaskButton();
      return;
   }
   // A saved town other than this one is written over only when the player says so.
   if (%slot != $Town::slot && townSlotMinutes(%slot) !$= "")
   {
      $Town::confirmSlot = %slot;
      TownConfirmText.setText("Save over the town in slot " @ (%slot + 1) @ "?");
      Canvas.pushDialog(TownConfirmDlg);
      echo("Town: confirm saving over slot " @ %slot);
      return;
   }
   townSaveToSlot(%slot);
}
function townConfirmed(%yes)
{
   if (TownConfirmDlg.isAwake())
      Canvas.popDialog(TownConfirmDlg);
   if (%yes)
      townSaveToSlot($Town::confirmSlot);
   else
      echo("Town: slot " @ $Town::confirmSlot @ " kept");
}
function townSaveToSlot(%slot)
{
   if (!townSave(%slot))
   {
      townRefused("The town could not be saved to slot " @ (%slot + 1) @ ".");
      return;
   }
   $Town::slot = %slot;
   $pref::Town::lastSlot = %slot;
   townNotice("Saved to slot " @ (%slot + 1) @ ": " @ townSlotText(%slot) @ ".");
}
// The dialogs hold the game as the menu does.
function TownSlotDlg::onWake(%this) { kvgStackPause(); }
function TownSlotDlg::onSleep(%this) { kvgStackUnpause(); }
function TownConfirmDlg::onWake(%this) { kvgStackPause(); }
function TownConfirmDlg::onSleep(%this) { kvgStackUnpause(); }
function townMenuLeave()
{
   townMenuClose();
   townClientStopped();
   disconnectFromServer();
   destroyServer();
   showMainMenu();
}
function townEscape(%down)
{
   if (!%down)
      return;
   if (TownConfirmDlg.isAwake())
      townConfirmed(false);
   else if (TownSlotDlg.isAwake())
      townSlotClose();
   else if (TownMenuDlg.isAwake())
      townMenuClose();
   else if ($Town::placing !$= "")
   {
      // A placement first: Escape drops it.
      echo("Town: placing cancelled");
      townCancelPlacing();
   }
   else
      townMenuOpen();
}

// The town's own bindings, above the camera's.
if (isObject(townMap))
   townMap.delete();
new ActionMap(townMap);
townMap.bind(mouse, "button0", townMouseDown);
townMap.bind(mouse, "button1", townMouseRight);
townMap.bind(keyboard, "escape", townEscape);
townMap.bindCmd(keyboard, "h", "townBuildMenu(HouseData);", "");
townMap.bindCmd(keyboard, "j", "townBuildMenu(WoodcutterData);", "");
townMap.bindCmd(keyboard, "r", "if ($Client::screen $= \"mission\") townRepairSelected();", "");
townMap.bindCmd(keyboard, "u", "if ($Client::screen $= \"mission\") townUpgradeSelected();", "");
// Into the meeting hall and out again.
townMap.bindCmd(keyboard, "i", "if ($Client::screen $= \"mission\") townToggleHall();", "");
// The cursor is the town's pointer: the mouse does not turn the camera.
function townMouseX(%val) {}
townMap.bind(mouse, "xaxis", townMouseX);
// The mouse wheel zooms: forward in, back out.
function townWheel(%val)
{
   if (%val != 0)
      cameraZoom(%val < 0);
}
townMap.bind(mouse, "zaxis", townWheel);

// A building that collapses falls into the pieces of its shape (the server
// stops drawing the building itself).
function BuildingClient::onDestructionEnter(%this, %args)
{
   %obj = getWord(%args, 0);
   if (!isObject(%obj) || !isObject(TownBuildingDebris))
      return;
   %pieces = %obj.breakIntoDebris(TownBuildingDebris, "3 3 2", 6);
   echo("Town: a collapsing " @ %obj.getDataBlock().getName() @ " falls into " @ %pieces @ " pieces");
}
