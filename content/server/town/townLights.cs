// The town's light objects: the sun's disc and lens flare over the valley
// (it follows the mission's sun), a lamp with its flare in the meeting
// hall's front room and a shaft of light falling from the hall's ceiling.
// They live in their own group outside MissionGroup (a saved town does not
// carry them) and are placed after the hall (townPlaceInterior).

datablock fxLightData(TownHallLampData)
{
   LightOn = true;
   Radius = 6;
   // Over the walls' own lamp light: brighter turns them white.
   Brightness = 0.45;
   Colour = "1 0.8 0.55 1";
   FlareOn = true;
   FlareTP = true;
   FlareBitmap = "common/lighting/corona";
   FlareColour = "1 0.85 0.6 1";
   ConstantSizeOn = true;
   ConstantSize = 0.8;
   FadeTime = 0.2;
   // A slow glow, like the hall's own lamp.
   AnimBrightness = true;
   MinBrightness = 0.35;
   MaxBrightness = 0.45;
   BrightnessKeys = "AZA";
   BrightnessTime = 4;
};

datablock lkLightObjectData(TownHallShaftData)
{
   LightOn = true;
   Radius = 4;
   Brightness = 0.6;
   Colour = "1 0.95 0.8 1";
   FlareOn = false;
};

// The lamp and the shaft, from the hall's south-west floor corner.
$Town::hallLampOffset = "3 7 2.2";
$Town::hallShaftOffset = "4 3 3.9";

function townPlaceLights()
{
   if (isObject(TownLights))
      TownLights.delete();
   new SimGroup(TownLights)
   {
      new fxSunLight(TownSun)
      {
         position = "0 0 0";
         LocalFlareBitmap = "common/lighting/corona";
         RemoteFlareBitmap = "common/lighting/corona";
         LockToRealSun = true;
         Colour = "1 0.95 0.8 1";
         FlareSize = 0.35;
         FadeTime = 0.5;
      };
   };
   ServerGroup.add(TownLights);
   if (isObject(TownHallInterior))
   {
      %p = TownHallInterior.getPosition();
      TownLights.add(new fxLight(TownHallLamp)
      {
         dataBlock = TownHallLampData;
         position = VectorAdd(%p, $Town::hallLampOffset);
         rotation = "1 0 0 0";
      });
      // The shaft's opening faces down: its curtains run along its own +z,
      // turned to face the door. They add up where the eye looks through
      // their row: five faint ones stay short of white there.
      TownLights.add(new volumeLight(TownHallShaft)
      {
         dataBlock = TownHallShaftData;
         position = VectorAdd(%p, $Town::hallShaftOffset);
         rotation = "1 1 0 180";
         Texture = "common/lighting/whiteNoAlpha";
         lpDistance = 6;
         ShootDistance = 3.8;
         Xextent = 1.6;
         Yextent = 1.6;
         SubdivideU = 4;
         FootColour = "1 0.95 0.75 0.04";
         TailColour = "1 0.9 0.6 0";
      });
   }
   echo("Town: lights placed " @ TownLights.getCount());
}
