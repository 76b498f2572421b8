// The player's scripts of the play-view test, as a game's client scripts
// would do it: the left button selects (a click the settler under the mouse,
// a drag those inside the box) or, with a house chosen, places it; the right
// button sends the selection walking to the ground point. Each result is a
// console line "T: ...".
Canvas.cursorOn();
moveMap.unbind(mouse, "xaxis");
moveMap.bind(mouse, "button0", T_leftButton);
moveMap.bind(mouse, "button1", T_rightButton);
$T::pickMask = 0x1000;  // game objects
$T::groundMask = 0x20;  // terrain
$T::selection = new KVSelection();
$T::group = $T::selection.addGroup();

// The client's copy of a server object, and the settlers' names by copy.
function T_ghost(%obj) { return ServerConnection.resolveGhostID(LocalClientConnection.getGhostID(%obj)); }
for (%i = 0; %i < Settlers.getCount(); %i++)
   $T::nameOf[T_ghost(Settlers.getObject(%i))] = Settlers.getObject(%i).getName();

function T_selectedNames()
{
   %list = $T::selection.getSelectedGroup($T::group);
   %names = "";
   for (%i = 0; %i < %list.GetSize(); %i++)
      %names = %names SPC $T::nameOf[%list.GetID(%i)];
   return trim(%names);
}

function T_leftButton(%down)
{
   if (%down)
   {
      $T::pressAt = PlayGui.getMouse2DPos();
      if (!$T::placing)
         PlayGui.areaSelectStart();
      return;
   }
   if ($T::placing)
   {
      T_place();
      return;
   }
   PlayGui.areaSelectStop();
   if (PlayGui.getMouse2DPos() $= $T::pressAt)
   {
      PlayGui.pointRollover(2000, $T::pickMask);
      $T::selection.updateGroupFromPt($T::group, true, true);
   }
   else
   {
      PlayGui.areaRollover($T::pickMask);
      $T::selection.updateGroupFromArea($T::group, true, true);
   }
   echo("T: selected " @ T_selectedNames());
}

// The ground point under the mouse ("0" when there is none).
function T_groundUnderMouse()
{
   %from = PlayGui.getMouse3DPos();
   %hit = containerRayCast(%from, VectorAdd(%from, VectorScale(PlayGui.getMouse3DVec(), 2000)), $T::groundMask);
   return %hit $= "0" ? "0" : getWords(%hit, 1, 3);
}

// The selected settlers walk to the point, each on the server.
function T_rightButton(%down)
{
   if (!%down)
      return;
   %to = T_groundUnderMouse();
   if (%to $= "0")
      return;
   $T::walkTo = %to;
   %list = $T::selection.getSelectedGroup($T::group);
   for (%i = 0; %i < %list.GetSize(); %i++)
   {
      %settler = $T::nameOf[%list.GetID(%i)];
      %settler.moveToDestination(getWord(%to, 0), getWord(%to, 1), 8);
      $T::walking[%settler] = true;
   }
   echo("T: ordered " @ T_selectedNames() @ " to " @ %to);
   schedule(32, 0, T_watchWalk);
}

// Each walking settler says when it stands at the point.
function T_watchWalk()
{
   %left = 0;
   for (%i = 0; %i < Settlers.getCount(); %i++)
   {
      %s = Settlers.getObject(%i);
      if (!$T::walking[%s.getName()])
         continue;
      %p = %s.getPosition();
      if (VectorDist(getWords(%p, 0, 1) SPC 0, getWords($T::walkTo, 0, 1) SPC 0) < 0.5)
      {
         $T::walking[%s.getName()] = false;
         echo("T: arrived " @ %s.getName() @ " at " @ %p);
      }
      else
         %left++;
   }
   if (%left)
      schedule(32, 0, T_watchWalk);
}

// The settler stands on the ground under the mouse.
function T_putUnderMouse(%settler)
{
   %at = T_groundUnderMouse();
   %settler.setTransform(%at SPC "0 0 1 0");
   echo("T: put " @ %settler.getName() @ " at " @ %at);
}

// Choosing the house: a preview follows the mouse, with the selected
// settler as its builder. The preview is made on the server, as the game's
// objects are, and the play view carries its client copy.
function T_chooseHouse()
{
   $T::previewServer = new KVGameObj() { dataBlock = "TestHouseData"; teamNumber = 1; position = "0 0 -100"; };
   MissionGroup.add($T::previewServer);
   T_attachPreview(0);
}

function T_attachPreview(%tries)
{
   $T::preview = T_ghost($T::previewServer);
   if (!isObject($T::preview) && %tries < 500)
   {
      schedule(20, 0, T_attachPreview, %tries + 1);
      return;
   }
   %builder = $T::selection.getSelectedGroup($T::group).GetID(0);
   $T::placing = PlayGui.attachObject(%builder, $T::preview);
   echo("T: house chosen " @ $T::placing);
}

// The left button with a house chosen: placed where the player may build,
// refused elsewhere.
function T_place()
{
   if (!PlayGui.canPlaceObject())
   {
      echo("T: refused at " @ $T::preview.getPosition());
      return;
   }
   %at = $T::preview.getPosition();
   PlayGui.removeObject();
   $T::previewServer.delete();
   $T::placing = false;
   %house = new KVGameObj() { dataBlock = "TestHouseData"; teamNumber = 1; position = %at; placeFootprint = true; };
   MissionGroup.add(%house);
   echo("T: placed at " @ %at);
}

function T_cancelHouse()
{
   PlayGui.removeObject();
   $T::previewServer.delete();
   $T::placing = false;
   echo("T: house cancelled");
}

function T_shotAfterFrames(%from, %file)
{
   if ($TSControl::frameCount > %from + 1)
   {
      screenShot(%file, "PNG");
      echo("T: shot " @ %file);
   }
   else
      schedule(20, 0, T_shotAfterFrames, %from, %file);
}
function T_shot(%file) { T_shotAfterFrames($TSControl::frameCount, %file); }

echo("T: player ready");

// Says when the play view has seen the mouse at the pixel.
function T_waitMouse(%x, %y, %tries)
{
   if (PlayGui.getMouse2DPos() $= (%x SPC %y))
      echo("T: mouse at " @ %x SPC %y);
   else if (%tries < 500)
      schedule(20, 0, T_waitMouse, %x, %y, %tries + 1);
   else
      echo("T: mouse never at " @ %x SPC %y @ " but " @ PlayGui.getMouse2DPos());
}
