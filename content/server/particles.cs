// The particle kinds the demo's camp fire and the town's buildings share
// (textures from makeParticleTextures.py): each fire's flame and smoke
// particle copies one of these and sets its own life, forces, colours and sizes.

// Flames that rise, turn red and fade. Blended, not added: added flames
// wash out to white over the sand.
datablock ParticleData(FlameParticle)
{
  textureName = "particles/flame";
  useInvAlpha = true;
  dragCoefficient = 0.5;
  spinRandomMin = -90;
  spinRandomMax = 90;
  colors[0] = "1 0.9 0.4 0.9";
  colors[2] = "0.6 0.1 0 0";
  times[1] = 0.4;
  times[2] = 1;
};
// Smoke that drifts up, widens and thins out.
datablock ParticleData(SmokeParticle)
{
  textureName = "particles/smoke";
  useInvAlpha = true;
  spinRandomMin = -30;
  spinRandomMax = 30;
  times[1] = 0.15;
  times[2] = 1;
};
