// Smoke and flames over the town's buildings: particle emitter nodes
// (engine/game/fx) attached to them. A lived-in house and a staffed
// workplace smoke from the chimney; a burning building shows flames and
// smoke by its fire strength (the fire's spread strength burns high, its
// start strength low); once it is put out the flames go and a thin smoke
// dies away. townFxTick keeps the nodes in step every second; what it
// keeps is in $TownFx:: globals, not on the objects (nothing of it is saved).
// A building destroyed (its damage brought it to nothing) collapses: the
// server stops drawing it and each client breaks its shape into pieces that
// fly with dust, bounce, lie a while and fade (client/town.cs).

exec("server/particles.cs");
// Dust thrown along each falling piece's path.
datablock ParticleData(TownCollapseDustParticle : SmokeParticle)
{
  lifetimeMS = 2500;
  lifetimeVarianceMS = 500;
  gravityCoefficient = -0.03;
  dragCoefficient = 1;
  colors[0] = "0.55 0.5 0.4 0";
  colors[1] = "0.55 0.5 0.4 0.7";
  colors[2] = "0.6 0.55 0.45 0";
  sizes[0] = 1.5;
  sizes[1] = 3.5;
  sizes[2] = 6;
};
datablock ParticleEmitterData(TownCollapseDustEmitter)
{
  particles = TownCollapseDustParticle;
  ejectionPeriodMS = 15;
  ejectionVelocity = 1;
  velocityVariance = 0.5;
  thetaMax = 90;
};
datablock DebrisData(TownBuildingDebris)
{
  emitters[0] = TownCollapseDustEmitter;
  lifetime = 12;
  lifetimeVariance = 1;
  elasticity = 0.35;
  friction = 0.5;
  numBounces = 2;
  bounceVariance = 1;
  staticOnMaxBounce = true;
  minSpinSpeed = -120;
  maxSpinSpeed = 240;
  fade = true;
};
datablock ParticleData(TownChimneySmokeParticle : SmokeParticle)
{
  lifetimeMS = 4000;
  lifetimeVarianceMS = 800;
  gravityCoefficient = -0.08;
  windCoefficient = 0.5;
  dragCoefficient = 0.3;
  colors[0] = "0.45 0.45 0.45 0";
  colors[1] = "0.5 0.5 0.5 0.5";
  colors[2] = "0.7 0.7 0.7 0";
  sizes[0] = 0.8;
  sizes[1] = 2;
  sizes[2] = 5;
};
datablock ParticleData(TownFireFlameParticle : FlameParticle)
{
  lifetimeMS = 900;
  lifetimeVarianceMS = 250;
  gravityCoefficient = -0.5;
  colors[1] = "1 0.45 0.1 0.75";
  sizes[0] = 5;
  sizes[1] = 4;
  sizes[2] = 1.5;
};
datablock ParticleData(TownFireSmokeParticle : SmokeParticle)
{
  lifetimeMS = 6000;
  lifetimeVarianceMS = 1000;
  gravityCoefficient = -0.1;
  windCoefficient = 0.4;
  dragCoefficient = 0.3;
  colors[0] = "0.15 0.15 0.15 0";
  colors[1] = "0.2 0.2 0.2 0.65";
  colors[2] = "0.4 0.4 0.4 0";
  sizes[0] = 3;
  sizes[1] = 6;
  sizes[2] = 12;
};

datablock ParticleEmitterData(TownChimneySmokeEmitter)
{
  particles = TownChimneySmokeParticle;
  ejectionPeriodMS = 150;
  ejectionVelocity = 1.2;
  velocityVariance = 0.4;
  thetaMax = 10;
  spreadMax = 15;
};
// A strong fire (strength 2 and up) and a weak one.
datablock ParticleEmitterData(TownFireFlameStrongEmitter)
{
  particles = TownFireFlameParticle;
  ejectionPeriodMS = 15;
  ejectionVelocity = 2;
  velocityVariance = 0.6;
  ejectionOffset = 2.5;
  thetaMax = 30;
  spreadMax = 30;
};
datablock ParticleEmitterData(TownFireFlameWeakEmitter : TownFireFlameStrongEmitter)
{
  ejectionPeriodMS = 45;
  ejectionVelocity = 1.2;
  ejectionOffset = 1.5;
};
datablock ParticleEmitterData(TownFireSmokeStrongEmitter)
{
  particles = TownFireSmokeParticle;
  ejectionPeriodMS = 60;
  ejectionVelocity = 2.5;
  velocityVariance = 0.5;
  ejectionOffset = 2;
  thetaMax = 20;
  spreadMax = 20;
};
datablock ParticleEmitterData(TownFireSmokeWeakEmitter : TownFireSmokeStrongEmitter)
{
  ejectionPeriodMS = 150;
  ejectionVelocity = 1.5;
};
// What is left of a fire put out.
datablock ParticleEmitterData(TownFireOutSmokeEmitter : TownFireSmokeStrongEmitter)
{
  ejectionPeriodMS = 400;
  ejectionVelocity = 1;
};
datablock ParticleEmitterNodeData(TownFxNode) { timeMultiple = 1; };

// How long a fire put out goes on smoking, in milliseconds.
$TownFx::outSmokeMS = 8000;

// The node of a kind over a building (0 for none).
function townFxNode(%obj, %kind)
{
  %node = $TownFx::node[%obj.getId(), %kind];
  return isObject(%node) ? %node : 0;
}

// Puts the node of a kind over a building with the emitter, in place of one
// there with another emitter (whose particles live out); an empty emitter
// takes it away.
function townFxSet(%obj, %kind, %emitter, %height)
{
  %node = townFxNode(%obj, %kind);
  if (%node && %emitter !$= "" && %node.emitter.getId() == %emitter.getId())
    return;
  if (%node)
    %node.delete();
  $TownFx::node[%obj.getId(), %kind] = 0;
  if (%emitter $= "")
    return;
  %pos = %obj.getPosition();
  %node = new ParticleEmitterNode() {
    dataBlock = TownFxNode;
    emitter = %emitter;
    position = getWord(%pos, 0) SPC getWord(%pos, 1) SPC getWord(%pos, 2) + %height;
  };
  if (!isObject(%node))
    return;
  if (isObject(ServerGroup))
    ServerGroup.add(%node);
  %node.attachToObject(%obj, 0, 0, %height);
  $TownFx::node[%obj.getId(), %kind] = %node;
}

// The building's fire strength for its effects, 0 when it does not burn.
function townFxFireStrength(%building)
{
  %strength = %building.GetFireStrength();
  return %strength > 0 ? %strength : 0;
}

// Brings one building's smoke and flames in step with its state.
function townFxUpdate(%obj)
{
  %building = townComponent(%obj, $CID_BUILDING);
  if (!isObject(%building))
    return;
  if (%building.GetState() == 3)
  {
    // Collapsed: nothing over it any more.
    townFxSet(%obj, "flame", "");
    townFxSet(%obj, "smoke", "");
    townFxSet(%obj, "chimney", "");
    return;
  }
  %strength = townFxFireStrength(%building);
  %height = getWord(%obj.getWorldBox(), 5) - getWord(%obj.getPosition(), 2);
  if (%strength > 0)
  {
    %strong = %strength >= TownFire.spreadStrength;
    townFxSet(%obj, "flame", %strong ? TownFireFlameStrongEmitter : TownFireFlameWeakEmitter, %height * 0.5);
    townFxSet(%obj, "smoke", %strong ? TownFireSmokeStrongEmitter : TownFireSmokeWeakEmitter, %height);
    townFxSet(%obj, "chimney", "");
    $TownFx::burnt[%obj.getId()] = true;
    return;
  }
  townFxSet(%obj, "flame", "");
  if ($TownFx::burnt[%obj.getId()])
  {
    // Put out: a thin smoke for a while.
    $TownFx::burnt[%obj.getId()] = false;
    $TownFx::outUntil[%obj.getId()] = getSimTime() + $TownFx::outSmokeMS;
    townFxSet(%obj, "smoke", TownFireOutSmokeEmitter, %height);
  }
  if (townFxNode(%obj, "smoke") && getSimTime() >= $TownFx::outUntil[%obj.getId()])
    townFxSet(%obj, "smoke", "");
  %lived = %building.GetTenantCount() > 0 || %building.GetEmployeeCount() > 0;
  if (townFxNode(%obj, "smoke"))
    %lived = false;
  townFxSet(%obj, "chimney", %lived ? TownChimneySmokeEmitter : "", %height);
}

function townFxTick()
{
  cancel($TownFx::tickEvent);
  if (!$Server::town || !isObject(TownObjects))
    return;
  // townFxUpdate leaves an object without a building component alone.
  for (%i = townNextBuilding(0); %i < TownObjects.getCount(); %i = townNextBuilding(%i + 1))
    townFxUpdate(TownObjects.getObject(%i));
  $TownFx::tickEvent = schedule(1000, 0, townFxTick);
}

// The building collapses: no longer drawn, its effects gone.
function BuildingServer::onDestructionEnter(%this, %args)
{
  %obj = getWord(%args, 0);
  if (!isObject(%obj))
    return;
  %obj.showMesh = false;
  townFxUpdate(%obj);
  echo("Town: " @ townName(%obj) @ " collapses");
}
