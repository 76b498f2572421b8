// The town's weather: now and then a shower passes, rain that swells in and
// dies away (a Precipitation's storm) with weather lightning over the valley
// while it lasts, each strike's thunder after the sound's travel time. The
// showers follow the town's clock, which stands while the game is paused:
// the first after $TownWeather::firstMS, then one every 3 to 6 minutes, each
// $TownWeather::showerMS long. townShower() starts one at once (tests call
// it).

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

// ---- times on the town's clock ----
// townWeatherLater(slot, ms, fn): fn runs once the town's clock has gone on
// ms. Slot "shower" (the next shower, or its end) schedules through
// $TownWeather::event, slot "dry" (the rain's delete) through
// $TownWeather::dryEvent; a new time for a slot replaces its last.
function townWeatherLater(%slot, %ms, %fn)
{
   townWeatherCancel(%slot);
   $TownWeather::due[%slot] = townClockMs() + %ms;
   $TownWeather::fn[%slot] = %fn;
   townWeatherWait(%slot, %ms);
}
function townWeatherWait(%slot, %ms)
{
   %id = schedule(%ms, 0, townWeatherDue, %slot);
   if (%slot $= "dry")
      $TownWeather::dryEvent = %id;
   else
      $TownWeather::event = %id;
}
function townWeatherCancel(%slot)
{
   cancel(%slot $= "dry" ? $TownWeather::dryEvent : $TownWeather::event);
   $TownWeather::fn[%slot] = "";
}
// A schedule runs on sim time; the clock may have stood meanwhile.
function townWeatherDue(%slot)
{
   %left = $TownWeather::due[%slot] - townClockMs();
   if (%left > 0)
   {
      townWeatherWait(%slot, %left);
      return;
   }
   %fn = $TownWeather::fn[%slot];
   $TownWeather::fn[%slot] = "";
   if (%fn !$= "")
      call(%fn);
}
// The pause holds the times (OnGamePause and OnGameUnpause, after the
// clock has stood and gone on).
function townWeatherHold()
{
   cancel($TownWeather::event);
   cancel($TownWeather::dryEvent);
}
function townWeatherResume()
{
   townWeatherHold();
   for (%i = 0; %i < 2; %i++)
   {
      %slot = getWord("shower dry", %i);
      %left = $TownWeather::due[%slot] - townClockMs();
      if ($TownWeather::fn[%slot] !$= "")
         townWeatherWait(%slot, %left > 0 ? %left : 0);
   }
}

function townStartWeather()
{
   $TownWeather::showers = 0;
   townWeatherLater("shower", $TownWeather::firstMS, townShower);
}

// The rain is there only while a shower lasts (its loop with it).
function townShower()
{
   townWeatherCancel("shower");
   townWeatherCancel("dry");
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
      // Over the town ground, its top (where each strike flashes) under the
      // camera's usual height: the flash is seen from above.
      new WeatherLightning(TownStorm)
      {
         dataBlock = TownLightning;
         position = "-256 -256 25";
         scale = "360 360 50";
         strikesPerMinute = 8;
         boltDeathAge = 1.5;
      };
      MissionGroup.add(TownStorm);
   }
   echo("Town: a shower begins");
   townWeatherLater("shower", $TownWeather::showerMS, townShowerEnds);
}

function townShowerEnds()
{
   townWeatherCancel("shower");
   if (isObject(TownShower))
   {
      TownShower.modifyStorm(0, $TownWeather::fadeSeconds);
      townWeatherLater("dry", $TownWeather::fadeSeconds * 1000, townShowerDry);
   }
   if (isObject(TownStorm))
      TownStorm.delete();
   echo("Town: the shower passes");
   // 3, 4.5 or 6 minutes until the next one, in turn.
   %wait = 180000 + ($TownWeather::showers % 3) * 90000;
   townWeatherLater("shower", %wait, townShower);
}

function townShowerDry()
{
   if (isObject(TownShower))
      TownShower.delete();
}

function townStopWeather()
{
   townWeatherCancel("shower");
   townWeatherCancel("dry");
}
