// The late disasters' effects in the town, played by the effects framework:
// a tornado whose funnel of dust turns over a dark patch and moves with
// its body, the earthquake's dust rising round every building while the
// camera shakes, and flies over a building the plague strikes. The
// particles copy the shared kinds of server/particles.cs (executed by
// townFx.cs). The tornado strikes at $Town::tornadoTime and the earthquake
// at $Town::quakeTime of the town's clock (townLateDisasters, from
// townTick); a town loaded past a time does not get that disaster again.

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
  colors[0] = "0.05 0.05 0.05 0";
  colors[1] = "0.05 0.05 0.05 0.9";
  colors[2] = "0.05 0.05 0.05 0";
  sizes[0] = 0.25;
  sizes[1] = 0.25;
  sizes[2] = 0.25;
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
  ejectionPeriodMS = 60;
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
$Town::tornadoTime = 1200;
$Town::quakeTime = 1500;

// From townTick: a disaster strikes when the clock passes its time. The
// first tick of a town, and the first after a load, only notes the clock.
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
      return;
   }
   %last = $TownFx::lateClock;
   $TownFx::lateClock = $Town::elapsed;
   if (%last <= $Town::tornadoTime && $Town::elapsed > $Town::tornadoTime)
      townTornado();
   if (%last <= $Town::quakeTime && $Town::elapsed > $Town::quakeTime)
      townEarthquake();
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
   return %id;
}
