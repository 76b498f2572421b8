// The town's meeting hall: an interior made by kvinterior from
// content/interiors/hall.map, placed beside the houses. It lives in its own
// group outside MissionGroup (a saved town does not carry it); its door,
// path and trigger come from magicButton. The outside ambience fades as the
// listener goes in through the door (8 units of fall-off).

datablock PathedInteriorData(HallDoor) { category = "Doors"; };
datablock TriggerData(HallDoorTrigger) { tickPeriodMS = 100; };

$Interior::insideDistanceFalloff = 8;
// The hall's place, north-east of the houses past the rail line: its
// south-west corner; the door is in the south wall.
$Town::hallCorner = "-160 -196";

function townPlaceInterior()
{
   if (isObject(TownInterior))
      TownInterior.delete();
   %x = getWord($Town::hallCorner, 0);
   %y = getWord($Town::hallCorner, 1);
   // The floor on the highest ground under the hall's corners.
   %z = 0;
   if (isObject(Terrain))
   {
      %z = -1000;
      for (%i = 0; %i < 4; %i++)
      {
         %h = getTerrainHeight((%x + (%i % 2) * 16) SPC (%y + mFloor(%i / 2) * 10));
         if (%h > %z)
            %z = %h;
      }
   }
   new SimGroup(TownInterior)
   {
      new InteriorInstance(TownHallInterior)
      {
         interiorFile = "interiors/hall.dif";
         position = %x SPC %y SPC %z;
         rotation = "0 0 1 0";
         scale = "1 1 1";
      };
   };
   ServerGroup.add(TownInterior);
   TownHallInterior.magicButton();
   echo("Town: the hall is placed at " @ TownHallInterior.getPosition());
}

// The door's trigger tells the door (every member of its group hears it):
// it opens while something stands before it and closes after.
function PathedInterior::onTrigger(%this, %trigger, %entered)
{
   %this.setTargetPosition(%entered ? 1500 : 0);
}

function townOpenHallDoor(%open)
{
   if (isObject(hallDoor))
      hallDoor.setTargetPosition(%open ? 1500 : 0);
}

// The camera in the hall (the town's "i" key): an eye in the front hall
// looking east through the inner doorway to the back room's mirror, kept
// within the hall's walls; the outside ambience fades as it goes in.
$Town::hallEye = "3 5";
$Town::hallEyeYaw = 90;

function townHallCamera()
{
   %camera = isObject(LocalClientConnection) ? LocalClientConnection.getControlObject() : 0;
   if (!isObject(%camera) || !%camera.isMethod("getCameraCmp"))
      return 0;
   %cmp = %camera.getCameraCmp();
   return isObject(%cmp) && %cmp.isMethod("enterInside") ? %cmp : 0;
}

function townEnterHall()
{
   %cmp = townHallCamera();
   if (!isObject(TownHallInterior) || !isObject(%cmp))
      return false;
   %p = TownHallInterior.getPosition();
   %eye = (getWord(%p, 0) + getWord($Town::hallEye, 0)) SPC (getWord(%p, 1) + getWord($Town::hallEye, 1)) SPC
      (getWord(%p, 2) + 1.6);
   %cmp.enterInside(%eye, $Town::hallEyeYaw, TownHallInterior.getWorldBox());
   echo("Town: the camera goes into the hall");
   return true;
}

function townLeaveHall()
{
   %cmp = townHallCamera();
   if (!isObject(%cmp) || !%cmp.isInside())
      return false;
   %cmp.leaveInside();
   echo("Town: the camera leaves the hall");
   return true;
}

function townToggleHall()
{
   %cmp = townHallCamera();
   if (isObject(%cmp) && %cmp.isInside())
      townLeaveHall();
   else
      townEnterHall();
}
