// The town's weather: now and then a shower passes, rain that swells in and
// dies away (a Precipitation's storm) with weather lightning over the valley
// while it lasts, each strike's thunder after the sound's travel time. The
// showers follow the town's clock: the first after $TownWeather::firstMS,
// then one every 3 to 6 minutes, each $TownWeather::showerMS long.
// townShower() starts one at once (tests call it).

datablock AudioDescription(AudioWeatherLoop) { volume = 0.5; isLooping = true; is3D = false; type = 2; };
datablock AudioDescription(AudioWeatherThunder) { volume = 1.0; isLooping = false; is3D = false; type = 2; };
datablock AudioProfile(AudioRain) { filename = "sounds/weather/rain.wav"; description = AudioWeatherLoop; preload = true; };
datablock AudioProfile(AudioStrike) { filename = "sounds/weather/strike.wav"; description = AudioWeatherThunder; preload = true; };
datablock AudioProfile(AudioThunder1) { filename = "sounds/weather/thunder1.wav"; description = AudioWeatherThunder; preload = true; };
datablock AudioProfile(AudioThunder2) { filename = "sounds/weather/thunder2.wav"; description = AudioWeatherThunder; preload = true; };

datablock PrecipitationData(TownRain)
{
   dropTexture = "weather/rain";
   splashTexture = "weather/rainSplash";
   dropSize = 0.35;
   splashSize = 0.3;
   splashMS = 250;
   useTrueBillboards = false;
   soundProfile = AudioRain;
};

datablock WeatherLightningData(TownLightning)
{
   strikeTextures[0] = "weather/bolt";
   flashTextures[0] = "weather/flash";
   fuzzyTextures[0] = "weather/fuzzy";
   strikeSound = AudioStrike;
   thunderSounds[0] = AudioThunder1;
   thunderSounds[1] = AudioThunder2;
};

$TownWeather::firstMS = 240000;
$TownWeather::showerMS = 60000;
$TownWeather::fadeSeconds = 8;

function townStartWeather()
{
   $TownWeather::showers = 0;
   cancel($TownWeather::event);
   $TownWeather::event = schedule($TownWeather::firstMS, 0, townShower);
}

// The rain is there only while a shower lasts (its loop with it).
function townShower()
{
   cancel($TownWeather::event);
   cancel($TownWeather::dryEvent);
   $TownWeather::showers++;
   if (!isObject(TownShower))
   {
      new Precipitation(TownShower)
      {
         dataBlock = TownRain;
         numDrops = 2500;
         boxWidth = 120;
         boxHeight = 80;
         minSpeed = 1.2;
         maxSpeed = 1.6;
         doCollision = true;
      };
      MissionGroup.add(TownShower);
      TownShower.setPercentage(0);
   }
   TownShower.modifyStorm(1, $TownWeather::fadeSeconds);
   if (!isObject(TownStorm))
   {
      // Over the town ground, its top above the camera's reach.
      new WeatherLightning(TownStorm)
      {
         dataBlock = TownLightning;
         position = "-256 -256 200";
         scale = "360 360 400";
         strikesPerMinute = 8;
         boltDeathAge = 1.5;
      };
      MissionGroup.add(TownStorm);
   }
   echo("Town: a shower begins");
   $TownWeather::event = schedule($TownWeather::showerMS, 0, townShowerEnds);
}

function townShowerEnds()
{
   cancel($TownWeather::event);
   if (isObject(TownShower))
   {
      TownShower.modifyStorm(0, $TownWeather::fadeSeconds);
      $TownWeather::dryEvent = TownShower.schedule($TownWeather::fadeSeconds * 1000, "delete");
   }
   if (isObject(TownStorm))
      TownStorm.delete();
   echo("Town: the shower passes");
   // 3, 4.5 or 6 minutes until the next one, in turn.
   %wait = 180000 + ($TownWeather::showers % 3) * 90000;
   $TownWeather::event = schedule(%wait, 0, townShower);
}

function townStopWeather()
{
   cancel($TownWeather::event);
   cancel($TownWeather::dryEvent);
}
