// The demo valley's weather: a shower now and then, rain with branching
// lightning over the lake and its thunder after the sound's travel time.
// The first after $ValleyWeather::firstMS, then one every 4 minutes, each
// $ValleyWeather::showerMS long; valleyShower() starts one at once.

datablock AudioDescription(AudioValleyLoop) { volume = 0.5; isLooping = true; is3D = false; type = 2; };
datablock AudioDescription(AudioValleyThunder) { volume = 1.0; isLooping = false; is3D = false; type = 2; };
datablock AudioProfile(AudioValleyRain) { filename = "sounds/weather/rain.wav"; description = AudioValleyLoop; preload = true; };
// The strike is heard where it hits.
datablock AudioDescription(AudioValleyStrikeNear) { volume = 1.0; isLooping = false; is3D = true; referenceDistance = 80; maxDistance = 3000; type = 2; };
datablock AudioProfile(AudioValleyStrike) { filename = "sounds/weather/strike.wav"; description = AudioValleyStrikeNear; preload = true; };
datablock AudioProfile(AudioValleyThunder1) { filename = "sounds/weather/thunder1.wav"; description = AudioValleyThunder; preload = true; };
datablock AudioProfile(AudioValleyThunder2) { filename = "sounds/weather/thunder2.wav"; description = AudioValleyThunder; preload = true; };

datablock PrecipitationData(ValleyRain)
{
   dropTexture = "weather/rain";
   splashTexture = "weather/rainSplash";
   dropSize = 0.4;
   splashSize = 0.3;
   splashMS = 250;
   useTrueBillboards = false;
   soundProfile = AudioValleyRain;
};

datablock LightningData(ValleyLightning)
{
   strikeTextures[0] = "weather/bolt";
   strikeSound = AudioValleyStrike;
   thunderSounds[0] = AudioValleyThunder1;
   thunderSounds[1] = AudioValleyThunder2;
};

$ValleyWeather::firstMS = 120000;
$ValleyWeather::showerMS = 45000;

function valleyStartWeather()
{
   cancel($ValleyWeather::event);
   $ValleyWeather::event = schedule($ValleyWeather::firstMS, 0, valleyShower);
}

function valleyShower()
{
   cancel($ValleyWeather::event);
   cancel($ValleyWeather::dryEvent);
   if (!isObject(ValleyShower))
   {
      new Precipitation(ValleyShower) { dataBlock = ValleyRain; numDrops = 2500; boxWidth = 120; boxHeight = 80; };
      MissionGroup.add(ValleyShower);
      ValleyShower.setPercentage(0);
   }
   ValleyShower.modifyStorm(1, 8);
   if (!isObject(ValleyStorm))
   {
      new Lightning(ValleyStorm)
      {
         dataBlock = ValleyLightning;
         position = "0 0 200";
         scale = "600 600 300";
         strikesPerMinute = 6;
         strikeWidth = 2.5;
         boltStartRadius = 20;
      };
      MissionGroup.add(ValleyStorm);
   }
   echo("Demo: a shower begins");
   $ValleyWeather::event = schedule($ValleyWeather::showerMS, 0, valleyShowerEnds);
}

function valleyShowerEnds()
{
   cancel($ValleyWeather::event);
   if (isObject(ValleyShower))
   {
      ValleyShower.modifyStorm(0, 8);
      $ValleyWeather::dryEvent = ValleyShower.schedule(8000, "delete");
   }
   if (isObject(ValleyStorm))
      ValleyStorm.delete();
   echo("Demo: the shower passes");
   $ValleyWeather::event = schedule(240000, 0, valleyShower);
}

function valleyStopWeather()
{
   cancel($ValleyWeather::event);
   cancel($ValleyWeather::dryEvent);
}
