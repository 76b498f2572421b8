// The late disasters' effects in the town, played by the effects framework:
// a tornado whose funnel of dust turns over a dark patch and moves with
// its body, the earthquake's dust rising round every building while the
// camera shakes, and flies over a building the plague strikes. The
// particles copy the shared kinds of server/particles.cs (executed by
// townFx.cs). The tornado strikes at $Town::tornadoTime, the earthquake at
// $Town::quakeTime, the plague at $Town::plagueTime and the magic curse at
// $Town::curseTime of the town's clock, and each again $Town::lateAgain
// later (townLateDisasters, from townTick); a town loaded past a time does
// not get that disaster again. Each is announced with its ping. Below them:
// the curse's action and the smoulder of damaged buildings.

datablock ParticleData(TownTornadoParticle : SmokeParticle)
{
  lifetimeMS = 2500;
  lifetimeVarianceMS = 400;
  gravityCoefficient = -0.9;
  dragCoefficient = 0.2;
  colors[0] = "0.3 0.28 0.25 0";
  colors[1] = "0.35 0.33 0.3 0.8";
  colors[2] = "0.45 0.43 0.4 0";
  sizes[0] = 1.5;
  sizes[1] = 3.5;
  sizes[2] = 8;
};
datablock ParticleData(TownDustParticle : SmokeParticle)
{
  lifetimeMS = 2200;
  lifetimeVarianceMS = 400;
  gravityCoefficient = -0.05;
  dragCoefficient = 1;
  colors[0] = "0.55 0.5 0.4 0";
  colors[1] = "0.55 0.5 0.4 0.6";
  colors[2] = "0.6 0.55 0.45 0";
  sizes[0] = 2;
  sizes[1] = 4;
  sizes[2] = 7;
};
datablock ParticleData(TownFlyParticle : SmokeParticle)
{
  lifetimeMS = 1500;
  gravityCoefficient = 0;
  dragCoefficient = 0;
  colors[0] = "0.02 0.02 0.02 0";
  colors[1] = "0.02 0.02 0.02 1";
  colors[2] = "0.02 0.02 0.02 0";
  // Large enough to be seen as specks from the town's camera.
  sizes[0] = 0.6;
  sizes[1] = 0.6;
  sizes[2] = 0.6;
};

datablock ParticleEmitterData(TownTornadoFunnelEmitter)
{
  particles = TownTornadoParticle;
  ejectionPeriodMS = 10;
  ejectionVelocity = 6;
  velocityVariance = 1;
  ejectionOffset = 1;
  thetaMax = 18;
};
datablock ParticleEmitterData(TownDustEmitter)
{
  particles = TownDustParticle;
  ejectionPeriodMS = 25;
  ejectionVelocity = 3;
  velocityVariance = 1;
  ejectionOffset = 3;
  thetaMin = 60;
  thetaMax = 90;
};
datablock ParticleEmitterData(TownFlyEmitter)
{
  particles = TownFlyParticle;
  ejectionPeriodMS = 20;
  ejectionVelocity = 1.5;
  ejectionOffset = 2;
  thetaMax = 180;
};

// ---- the tornado ----
datablock vfxXM_SpinData(TownTornadoSpin) { spinRate = 540; };
datablock vfxZodiacData(TownTornadoZodiac)
{
   texture = "effects/shadow_blob.png";
   radius = 9;
   color = "0.25 0.25 0.25 0.7";
   showOnInteriors = false;
};
datablock vfxEffectWrapperData(TownTornadoFunnelFx)
{
   effect = TownTornadoFunnelEmitter;
   posConstraint = "tornado";
   xfmModifiers[0] = TownTornadoSpin;
   fadeInTime = 1;
   fadeOutTime = 2;
};
datablock vfxEffectWrapperData(TownTornadoDustFx)
{
   effect = TownDustEmitter;
   posConstraint = "tornado";
   fadeInTime = 1;
   fadeOutTime = 2;
};
datablock vfxEffectWrapperData(TownTornadoShadowFx)
{
   effect = TownTornadoZodiac;
   posConstraint = "tornado";
   fadeInTime = 1;
   fadeOutTime = 2;
};
datablock vfxEffectronData(TownTornadoFx)
{
   duration = -1;
   addEffect = TownTornadoFunnelFx;
   addEffect = TownTornadoDustFx;
   addEffect = TownTornadoShadowFx;
};
// The tornado's body: it carries the "tornado" effect the disaster starts.
datablock KVGameObjData(TownTornadoBody)
{
   category = "disaster"; nameKey = "tornado"; canSelect = false;
   addGameEffect = "tornado TownTornadoFx";
};
datablock KVTornadoData(TownTornado)
{
   object = "TownTornadoBody"; duration = 40;
   travelAngle = 60; travelRandom = 20; travelTimeLow = 4; travelTimeHigh = 8;
   travelSpeedLow = 6; travelSpeedHigh = 9; radius = 10; damage = 1;
};

// ---- the earthquake ----
datablock vfxEffectWrapperData(TownQuakeDustFx)
{
   effect = TownDustEmitter;
   posConstraint = "building";
   lifetime = 6;
   fadeInTime = 0.5;
   fadeOutTime = 1.5;
};
datablock vfxEffectronData(TownQuakeFx) { duration = 8; addEffect = TownQuakeDustFx; };
datablock KVEarthquakeData(TownQuake) { duration = 8; shakeDistance = 1.5; damageLow = 5; damageHigh = 10; };

// ---- the plague ----
datablock vfxEffectWrapperData(TownPlagueFliesFx) { effect = TownFlyEmitter; posConstraint = "building"; fadeInTime = 1; fadeOutTime = 1; };
datablock vfxEffectronData(TownPlagueFx) { duration = -1; addEffect = TownPlagueFliesFx; };

// Every building kind shows the flies as its "plague" effect.
function townSetPlagueEffects()
{
   for (%i = 0; %i < DataBlockGroup.getCount(); %i++)
   {
      %db = DataBlockGroup.getObject(%i);
      if (%db.getClassName() $= "KVGameObjData" && %db.category $= "buildings")
         %db.addGameEffect = "plague TownPlagueFx";
   }
}
townSetPlagueEffects();

$Town::tornadoType = 5;
$Town::quakeType = 7;
$Town::plagueType = 0;
$Town::curseType = 9;
$Town::tornadoTime = 480;
$Town::quakeTime = 900;
$Town::plagueTime = 1440;
$Town::curseTime = 1680;
// Each comes again this long after its first time.
$Town::lateAgain = 900;

// From townTick: a disaster strikes when the clock passes its time (or its
// time again). The first tick of a town, and the first after a load, only
// notes the clock.
function townLateDisasters()
{
   if (!isObject(TownDisasters))
      return;
   if ($TownFx::lateManager != TownDisasters.getId())
   {
      $TownFx::lateManager = TownDisasters.getId();
      $TownFx::lateClock = $Town::elapsed;
      TownDisasters.tornadoData = TownTornado;
      TownDisasters.earthquakeData = TownQuake;
      TownDisasters.plagueData = TownPlague;
      TownDisasters.magicCurseData = TownCurse;
      return;
   }
   %last = $TownFx::lateClock;
   $TownFx::lateClock = $Town::elapsed;
   if (townPassed(%last, $Town::tornadoTime))
      townTornado();
   if (townPassed(%last, $Town::quakeTime))
      townEarthquake();
   if (townPassed(%last, $Town::plagueTime))
      townPlague();
   if (townPassed(%last, $Town::curseTime))
      townCurse();
}

// Whether the clock passed the time, or its time again, since %last.
function townPassed(%last, %time)
{
   for (%t = %time; %t <= %time + $Town::lateAgain; %t += $Town::lateAgain)
      if (%last <= %t && $Town::elapsed > %t)
         return true;
   return false;
}

// A disaster is announced as the fire is: its line under the goal, the
// alarm, and a ping on the minimap of what it strikes (%obj), which goes
// when the disaster (%id) ends. The line goes after a while.
function townAnnounce(%text, %id, %obj)
{
   if (isFunction("townNotice"))
      townNotice(%text);
   if ($Client::haveAudio)
      alxPlay(AudioTownFire);
   for (%i = 0; %i < getWordCount(%obj); %i++)
      if (isObject(getWord(%obj, %i)))
         $Town::disasterPing[getWord(%obj, %i).getId()] = %id;
   townPingsTick();
}

// The player's building nearest a point.
function townBuildingNear(%pos)
{
   %best = 0;
   %bestD = 1e9;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %b = TownObjects.getObject(%i);
      if (%b.getDataBlock().category !$= "buildings" || %b.teamNumber != 1)
         continue;
      %d = townDistance(%b.getPosition(), %pos);
      if (%d < %bestD)
      {
         %bestD = %d;
         %best = %b;
      }
   }
   return %best;
}

// A disaster with a duration ends when its duration timer fires.
function KVDisaster::OnDestroyDisaster(%this, %time)
{
   if (isObject(TownDisasters))
      TownDisasters.DestroyDisaster(%this);
}

// The tornado moves through its travel timer's updates, which give the
// time since the travel period began.
function KVTornado::updateTimer(%this, %time)
{
   %dt = %time - %this.travelClock;
   if (%dt < 0)
      %dt = %time;
   %this.travelClock = %time;
   %this.update(%dt);
}

function townTornado()
{
   %id = TownDisasters.CreateDisaster($Town::tornadoType);
   echo("Town: tornado " @ (%id ? "strikes" : "refused"));
   if (%id)
   {
      %near = townBuildingNear(%id.getPosition());
      townAnnounce("A tornado is coming" @ (isObject(%near) ? " by " @ townShownName(%near) : "") @ "! Keep clear of it.",
         %id, %near);
   }
   return %id;
}

// The quake's dust rises round each building of the player's for the
// quake's time.
function townEarthquake()
{
   %id = TownDisasters.CreateDisaster($Town::quakeType);
   echo("Town: earthquake " @ (%id ? "strikes" : "refused"));
   if (!%id)
      return 0;
   for (%i = 0; %i < TownObjects.getCount(); %i++)
   {
      %b = TownObjects.getObject(%i);
      if (%b.getDataBlock().category $= "buildings")
         startEffect(%b, TownQuakeFx);
   }
   %hall = townNearest("TownHallData", "-256 -256");
   townAnnounce("An earthquake shakes the town! Its buildings are damaged.", %id, %hall);
   return %id;
}

// ---- the magic curse ----
// A cursed settler stands in a shaft of violet light over a violet ring,
// motes rising round them (the "curse" game effect of the settlers). The
// curse holds for the curse time; then the settler dies by the death
// chance, or is well again.
datablock ParticleData(TownCurseParticle : SmokeParticle)
{
  lifetimeMS = 1800;
  lifetimeVarianceMS = 300;
  gravityCoefficient = -0.3;
  dragCoefficient = 0.5;
  colors[0] = "0.6 0.2 0.9 0";
  colors[1] = "0.7 0.3 1 0.8";
  colors[2] = "0.5 0.1 0.8 0";
  sizes[0] = 0.5;
  sizes[1] = 0.9;
  sizes[2] = 0.3;
};
datablock ParticleEmitterData(TownCurseEmitter)
{
  particles = TownCurseParticle;
  ejectionPeriodMS = 40;
  ejectionVelocity = 1;
  ejectionOffset = 1;
  thetaMin = 70;
  thetaMax = 90;
};
datablock vfxZodiacData(TownCurseRing)
{
   texture = "hud/select_ring.png";
   radius = 2;
   color = "0.7 0.2 1 0.9";
   rotationRate = 60;
   showOnInteriors = false;
};
// The shaft rises from the settler's feet (its curtains run up its +z).
datablock vfxVolumeLightData(TownCurseShaft)
{
   LightOn = true;
   Radius = 5;
   Brightness = 0.8;
   Colour = "0.6 0.2 0.9 1";
   FlareOn = false;
   Texture = "common/lighting/whiteNoAlpha";
   lpDistance = 4;
   ShootDistance = 6;
   Xextent = 2.5;
   Yextent = 2.5;
   SubdivideU = 12;
   FootColour = "0.5 0.15 0.8 0.5";
   TailColour = "0.3 0.05 0.6 0";
};
datablock vfxEffectWrapperData(TownCurseRingFx) { effect = TownCurseRing; posConstraint = "cursed"; fadeInTime = 0.5; fadeOutTime = 0.5; };
datablock vfxEffectWrapperData(TownCurseShaftFx) { effect = TownCurseShaft; posConstraint = "cursed"; fadeInTime = 0.5; fadeOutTime = 0.5; };
datablock vfxEffectWrapperData(TownCurseMotesFx) { effect = TownCurseEmitter; posConstraint = "cursed"; fadeInTime = 0.5; fadeOutTime = 0.5; };
datablock vfxEffectronData(TownCurseFx)
{
   duration = -1;
   addEffect = TownCurseRingFx;
   addEffect = TownCurseShaftFx;
   addEffect = TownCurseMotesFx;
};
SettlerData.addGameEffect = "curse TownCurseFx";
datablock KVMagicCurseData(TownCurse) { duration = -1; magicCurseTime = 30; deathChance = 20; };

function townCurse()
{
   %id = TownDisasters.CreateDisaster($Town::curseType);
   echo("Town: curse " @ (%id ? "strikes" : "refused"));
   if (%id)
      townAnnounce("A curse falls on the newcomers!", %id, "");
   return %id;
}

// The curse's effect on %obj once every player's connection has its ghost
// (at most 5 s later): an effect sent before its object's ghost has no
// place on that client (a newcomer cursed on the tick it arrives).
function townCurseEffect(%obj, %tries)
{
   if (!isObject(%obj) || %obj.cursedSince $= "")
      return;
   for (%i = 0; %i < ClientGroup.getCount() && %tries < 100; %i++)
      if (ClientGroup.getObject(%i).getGhostID(%obj) < 0)
      {
         schedule(50, 0, townCurseEffect, %obj, %tries + 1);
         return;
      }
   startEffect(%obj, "curse");
}

// The settler's "setcursed" action (game/xml/ai_manager.xml): the curse's
// time with its effect, then its end.
function AISMN_Cursed::OnEnter(%this, %ai)
{
   %obj = GetThisObject(%ai);
   %obj.cursedSince = townNow();
   // The cursed stand where the curse took them: no order moves them (an
   // action of higher priority would end the curse's action and so the
   // curse) until it ends.
   StopMoving(%ai);
   %ai.ignoreHigherPriorityActions(true);
   %obj.goal = "";
   townCurseEffect(%obj, 0);
   echo("Town: " @ townName(%obj) @ " is cursed");
   townPingsTick();
}
function AISMN_Cursed::Update(%this, %ai)
{
   %obj = GetThisObject(%ai);
   if (townNow() - %obj.cursedSince < TownCurse.magicCurseTime)
   {
      ReturnValue(%ai, -1);
      return;
   }
   %obj.cursedSince = "";
   stopEffect(%obj, "curse");
   if (getRandom(0, 99) < TownCurse.deathChance)
   {
      echo("Town: " @ townName(%obj) @ " died of the curse");
      %obj.health = 0;
      %obj.schedule(0, "delete");
   }
   else
      echo("Town: " @ townName(%obj) @ " is well again");
   ReturnValue(%ai, 0);
}
function AISMN_Cursed::OnExit(%this, %ai)
{
   %ai.ignoreHigherPriorityActions(false);
   %obj = GetThisObject(%ai);
   if (%obj.cursedSince !$= "")
      stopEffect(%obj, "curse");
   %obj.cursedSince = "";
}
function KVMagicCurse::onRemoveObject(%this, %id)
{
   echo("Town: the curse leaves " @ (isObject(%id) ? townName(%id) : %id));
}

// ---- the plague ----
// The farms grow wheat; a plague of wheat slows every farm with workers to
// the plague's rate and sends flies over it, until it ends.
datablock KVPlagueData(TownPlague) { duration = 60; produceRate = 0.25; addProduce = "wheat"; };

function townPlague()
{
   %id = TownDisasters.CreateDisaster($Town::plagueType);
   echo("Town: plague " @ (%id ? "strikes" : "refused"));
   if (!%id)
      return 0;
   %farms = "";
   for (%i = 0; %i < TownObjects.getCount(); %i++)
      if (TownObjects.getObject(%i).getDataBlock().getName() $= "FarmData")
         %farms = trim(%farms SPC TownObjects.getObject(%i).getId());
   townAnnounce("A plague of flies strikes the wheat! The farms bring less.", %id, %farms);
   return %id;
}

// ---- damage ----
// A building that takes damage (fire, the earthquake) smoulders: dark smoke
// over a scorch, for the time its damage effect names.
datablock ParticleData(TownSmoulderParticle : SmokeParticle)
{
  lifetimeMS = 3000;
  lifetimeVarianceMS = 500;
  gravityCoefficient = -0.15;
  dragCoefficient = 0.4;
  colors[0] = "0.1 0.1 0.1 0";
  colors[1] = "0.12 0.12 0.12 0.7";
  colors[2] = "0.3 0.3 0.3 0";
  sizes[0] = 1.5;
  sizes[1] = 3;
  sizes[2] = 6;
};
datablock ParticleEmitterData(TownSmoulderEmitter)
{
  particles = TownSmoulderParticle;
  ejectionPeriodMS = 50;
  ejectionVelocity = 1.5;
  ejectionOffset = 2;
  thetaMax = 30;
};
datablock vfxZodiacData(TownScorchZodiac)
{
   texture = "effects/shadow_blob.png";
   radius = 6;
   color = "0.1 0.08 0.05 0.8";
   showOnInteriors = false;
};
datablock vfxEffectWrapperData(TownSmoulderSmokeFx) { effect = TownSmoulderEmitter; posConstraint = "building"; fadeInTime = 1; fadeOutTime = 2; };
datablock vfxEffectWrapperData(TownSmoulderScorchFx) { effect = TownScorchZodiac; posConstraint = "building"; fadeInTime = 1; fadeOutTime = 2; };
datablock vfxEffectronData(TownSmoulderFx) { duration = -1; addEffect = TownSmoulderSmokeFx; addEffect = TownSmoulderScorchFx; };

// Every building kind smoulders for 20 s after each 5 points of damage.
function townSetDamageEffects()
{
   for (%i = 0; %i < DataBlockGroup.getCount(); %i++)
   {
      %db = DataBlockGroup.getObject(%i);
      if (%db.getClassName() $= "KVGameObjData" && %db.category $= "buildings")
      {
         %db.addGameEffect = "smoulder TownSmoulderFx";
         %db.addDamageEffect = "smoulder 20";
         %db.healthDamage = 5;
      }
   }
}
townSetDamageEffects();

// A damage effect ends after its time.
function KVGameObj::StartDamageEffectTimer(%this, %index, %time)
{
   %this.schedule(%time * 1000, "townEndDamageEffect", %index);
}
function KVGameObj::townEndDamageEffect(%this, %index)
{
   StopDamageEffect(%this, %index);
}
