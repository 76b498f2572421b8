// The data blocks of the demo mission: the static shapes (the walker among
// them), the sounds. Each is skipped with a console line where its class is
// missing.
datablock AudioDescription(AudioLooping2D) { volume = 1.0; isLooping = true; is3D = false; type = 2; };
datablock AudioDescription(AudioGui) { volume = 1.0; isLooping = false; is3D = false; type = 1; };
datablock AudioProfile(AudioWind) { filename = "sounds/wind.ogg"; description = AudioLooping2D; preload = true; };
datablock AudioProfile(AudioClick) { filename = "sounds/click.wav"; description = AudioGui; preload = true; };

// Houses, trees and the walker cast their shadows from the sun.
// Houses stand still: as shadow casters their sun shadows lie in the terrain light map.
datablock StaticShapeData(HouseData) { shapeFile = "shapes/house/house.dts"; shadowEnable = true; dynamicType = 1024; };
datablock StaticShapeData(TreeData) { shapeFile = "shapes/tree/tree.dts"; shadowEnable = true; };
datablock StaticShapeData(CliffData) { shapeFile = "shapes/cliff/wedge.dts"; };
datablock StaticShapeData(WalkerData)
{
  shapeFile = "shapes/character/character.dts";
  shadowEnable = true;
  shadowCanMove = true;
  shadowCanAnimate = true;
};

// The ring of trees round the map that the terrain draws (its "borderDatablock").
datablock ShapeBaseImageData(DefaultBorder) { shapeFile = "shapes/tree/tree.dts"; };

// The player's camera: its default field of view until the god camera sets its own.
datablock KVCameraData(GodCameraData) { defaultFov = 45; };

// The camp fire by the lake: flames that rise and fade, and smoke that
// drifts up, widens and thins out.
exec("server/particles.cs");
datablock ParticleData(CampFlameParticle : FlameParticle)
{
  lifetimeMS = 700;
  lifetimeVarianceMS = 200;
  gravityCoefficient = -0.4;
  colors[1] = "1 0.5 0.1 0.7";
  sizes[0] = 4;
  sizes[1] = 3;
  sizes[2] = 1;
};
datablock ParticleData(CampSmokeParticle : SmokeParticle)
{
  lifetimeMS = 5000;
  lifetimeVarianceMS = 1000;
  gravityCoefficient = -0.06;
  windCoefficient = 0.4;
  dragCoefficient = 0.4;
  colors[0] = "0.25 0.25 0.25 0";
  colors[1] = "0.3 0.3 0.3 0.55";
  colors[2] = "0.5 0.5 0.5 0";
  sizes[0] = 1.5;
  sizes[1] = 3.5;
  sizes[2] = 8;
};
datablock ParticleEmitterData(CampFlameEmitter)
{
  particles = CampFlameParticle;
  ejectionPeriodMS = 25;
  ejectionVelocity = 1.2;
  velocityVariance = 0.4;
  ejectionOffset = 0.2;
  thetaMax = 25;
  spreadMax = 30;
};
datablock ParticleEmitterData(CampSmokeEmitter)
{
  particles = CampSmokeParticle;
  ejectionPeriodMS = 90;
  ejectionVelocity = 1.5;
  velocityVariance = 0.5;
  ejectionOffset = 1;
  thetaMax = 15;
  spreadMax = 20;
};
datablock ParticleEmitterNodeData(CampFireNode) { timeMultiple = 1; };
