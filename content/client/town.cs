// The town on the client: starting a new or a saved town from the menu, the
// play view's panels, the mouse (select with a click, order with the right
// button, place from the build menu) and the in-game menu on Escape.

$Town::slot = 0;

function MainMenuGui::onNewTown()
{
   if ($Client::screen $= "menu")
      startTown(-1);
}

function MainMenuGui::onLoadTown()
{
   if ($Client::screen $= "menu")
      startTown($Town::slot);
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
   echo("Demo: starting " @ $pref::Town::mission);
   setLoadingProgress(0, "Starting the server");
   setCanvasContent(LoadingGui);
   if (!createTownServer($pref::Town::mission))
   {
      echo("Demo: the town could not be started");
      $Client::town = false;
      showMainMenu();
      return;
   }
   connectToLocalServer();
}

// Called once the mission is shown.
function townClientStarted()
{
   if (isObject(TownHud) && !PlayGui.isMember(TownHud))
      PlayGui.add(TownHud);
   // The town is played with the mouse: its cursor stays on.
   if (Canvas.isMethod("cursorOn"))
      Canvas.cursorOn();
   townMap.push();
   $Town::selection = "";
   townSelectionChanged();
   if ($Client::townLoadSlot >= 0)
      townLoad($Client::townLoadSlot);
   townUpdateHud();
   townShowDialog($Town::goalDialog);
   echo("Town: ready");
}

function townClientStopped()
{
   townCancelPlacing();
   if (isObject(TownMenuDlg) && TownMenuDlg.isAwake())
      Canvas.popDialog(TownMenuDlg);
   if (isObject(TownHud) && PlayGui.isMember(TownHud))
      PlayGui.remove(TownHud);
   townMap.pop();
   $Client::town = false;
}

// ---- panels ----
function townUpdateHud()
{
   if (!isObject(TownResources))
      return;
   TownResources.setValue("Wood " @ $Town::wood @ "    Stone " @ $Town::stone @ "    Food " @ $Town::food @
      "    Water " @ $Town::water @ "    Gold " @ $Town::gold @ "    Happiness " @ $Town::happiness @
      "    Settlers " @ townCount("SettlerData"));
}

function townShowDialog(%text)
{
   if (isObject(TownGoalText))
      TownGoalText.setValue(%text);
}

function townSelectionChanged()
{
   if (!isObject(TownSelectionText))
      return;
   %n = getWordCount($Town::selection);
   if (%n == 0)
      %text = "Nothing selected";
   else if (%n == 1)
   {
      %obj = getWord($Town::selection, 0);
      %text = %obj.getDataBlock().nameKey @ " " @ townName(%obj);
      if (%obj.job !$= "")
         %text = %text @ ", works: " @ %obj.job;
      if (isObject(%obj.home))
         %text = %text @ ", home " @ townName(%obj.home);
   }
   else
      %text = %n @ " settlers selected";
   TownSelectionText.setValue(%text);
}

// ---- the mouse ----
// The ground point under the cursor, or "".
function townGroundUnderMouse()
{
   %start = PlayGui.getMouse3DPos();
   %end = VectorAdd(%start, VectorScale(PlayGui.getMouse3DVec(), 2000));
   %hit = containerRayCast(%start, %end, $TypeMasks::TerrainObjectType);
   if (%hit $= "" || %hit $= "0")
      return "";
   return getWords(%hit, 1, 3);
}

// The town's object nearest the ground point within reach (settlers first).
function townPick(%point)
{
   %best = 0;
   %bestD = 1e9;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %obj = TownObjects.getObject(%i);
      %data = %obj.getDataBlock();
      if (!%data.canSelect)
         continue;
      %reach = %data.category $= "settlers" || %data.category $= "bandits" ? 4 : 8;
      %d = townDistance(%obj.getPosition(), %point);
      if (%d < %reach && %d < %bestD)
      {
         %bestD = %d;
         %best = %obj;
      }
   }
   return %best;
}

function townMouseDown(%down)
{
   if (!%down || $Client::screen !$= "mission")
      return;
   %point = townGroundUnderMouse();
   if (%point $= "")
      return;
   if ($Town::placing !$= "")
   {
      townPlaceHere(%point);
      return;
   }
   %obj = townPick(%point);
   if (isObject(%obj))
   {
      $Town::selection = %obj.getId();
      echo("Town: selected " @ townName(%obj));
      if ($Client::haveAudio)
         alxPlay(AudioTownSelect);
   }
   else
      $Town::selection = "";
   townSelectionChanged();
}

// The right button: the selected settlers go to the point.
function townMouseRight(%down)
{
   if (!%down || $Client::screen !$= "mission")
      return;
   if ($Town::placing !$= "")
   {
      townCancelPlacing();
      return;
   }
   %point = townGroundUnderMouse();
   if (%point $= "" || $Town::selection $= "")
      return;
   townOrderMove($Town::selection, %point);
}

// Orders each settler of the list (ids) to the point; what is not the
// player's is refused.
function townOrderMove(%list, %point)
{
   %x = getWord(%point, 0);
   %y = getWord(%point, 1);
   %n = 0;
   for (%i = 0; %i < getWordCount(%list); %i++)
   {
      %obj = getWord(%list, %i);
      if (!isObject(%obj) || %obj.getDataBlock().category !$= "settlers" || %obj.teamNumber != 1)
         continue;
      %ai = KVGQueryInterface(%obj.getId(), "AI");
      if (isObject(%ai) && %ai.performAction("move", %x, %y))
      {
         %obj.ordered = true;
         %n++;
      }
   }
   if (%n == 0)
   {
      echo("Town: order refused");
      if ($Client::haveAudio)
         alxPlay(AudioTownDeny);
      return;
   }
   echo("Town: move order to " @ mFloor(%x) SPC mFloor(%y) @ " for " @ %n);
}

// ---- placing from the build menu ----
function townBuildMenu(%dataName)
{
   if ($Client::screen !$= "mission")
      return;
   townCancelPlacing();
   if (!townCanAfford(%dataName))
   {
      echo("Town: not enough wood for " @ %dataName);
      if ($Client::haveAudio)
         alxPlay(AudioTownDeny);
      return;
   }
   $Town::placing = %dataName;
   %preview = new KVGameObj(TownPreview) { dataBlock = %dataName; position = "0 0 -100"; teamNumber = 1; };
   MissionGroup.add(%preview);
   PlayGui.attachObject(0, %preview);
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

function townPlaceHere(%point)
{
   %data = $Town::placing;
   %placeable = PlayGui.canPlaceObject();
   townCancelPlacing();
   if (townPlace(%data, %point, %placeable))
   {
      if ($Client::haveAudio)
         alxPlay(AudioTownPlaced);
   }
   else if ($Client::haveAudio)
      alxPlay(AudioTownDeny);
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
function townMenuSave()
{
   townMenuClose();
   townSave($Town::slot);
}
function townMenuLoad()
{
   townMenuClose();
   townLoad($Town::slot);
   townSelectionChanged();
}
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
   if (TownMenuDlg.isAwake())
      townMenuClose();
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
// The cursor is the town's pointer: the mouse does not turn the camera.
function townMouseX(%val) {}
townMap.bind(mouse, "xaxis", townMouseX);
