#include "terrain/waterBlock.h"

#include <cmath>

#include "console/console.h"
#include "console/consoleRegistration.h"
#include "console/consoleTypes.h"
#include "console/dynamicTypes.h"
#include "terrain/terrData.h"

IMPLEMENT_CONOBJECT(WaterBlock);

namespace {

const EnumTable::Enums gLiquidEnums[] = {
    {WaterBlock::Water, "Water"},           {WaterBlock::OceanWater, "OceanWater"},
    {WaterBlock::RiverWater, "RiverWater"}, {WaterBlock::StagnantWater, "StagnantWater"},
    {WaterBlock::Lava, "Lava"},             {WaterBlock::HotLava, "HotLava"},
    {WaterBlock::CrustyLava, "CrustyLava"}, {WaterBlock::Quicksand, "Quicksand"},
};
const EnumTable gLiquidTable(8, gLiquidEnums);

U32 alphaTexel(F32 v)
{
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return U32(v * 255.0f) << 24 | 0x00ffffff;
}

} // namespace

WaterBlock::WaterBlock() { mTypeMask = 0x40; } // WaterObjectType

void WaterBlock::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Debugging");
  addField("UseDepthMask", TypeBool, Offset(mUseDepthMask, WaterBlock));
  endGroup("Debugging");
  addGroup("Media");
  addField("surfaceTexture", TypeFilename, Offset(mSurfaceName, WaterBlock));
  addField("ShoreTexture", TypeFilename, Offset(mShoreName, WaterBlock));
  addField("envMapOverTexture", TypeFilename, Offset(mEnvMapOverName, WaterBlock));
  addField("envMapUnderTexture", TypeFilename, Offset(mEnvMapUnderName, WaterBlock));
  addField("submergeTexture", TypeFilename, Offset(mSubmergeName, WaterBlock), 2);
  addField("specularMaskTex", TypeFilename, Offset(mSpecMaskName, WaterBlock));
  endGroup("Media");
  addGroup("Fluid");
  addField("liquidType", TypeEnum, Offset(mLiquidType, WaterBlock), 1, &gLiquidTable);
  addField("density", TypeF32, Offset(mDensity, WaterBlock));
  addField("viscosity", TypeF32, Offset(mViscosity, WaterBlock));
  endGroup("Fluid");
  addGroup("Surface");
  addField("waveMagnitude", TypeF32, Offset(mWaveMagnitude, WaterBlock));
  addField("surfaceOpacity", TypeF32, Offset(mSurfaceOpacity, WaterBlock));
  addField("envMapIntensity", TypeF32, Offset(mEnvMapIntensity, WaterBlock));
  addField("TessSurface", TypeF32, Offset(mTessSurface, WaterBlock));
  addField("TessShore", TypeF32, Offset(mTessShore, WaterBlock));
  addField("SurfaceParallax", TypeF32, Offset(mSurfaceParallax, WaterBlock));
  endGroup("Surface");
  addGroup("Movement");
  addField("FlowAngle", TypeF32, Offset(mFlowAngle, WaterBlock));
  addField("FlowRate", TypeF32, Offset(mFlowRate, WaterBlock));
  addField("DistortGridScale", TypeF32, Offset(mDistortGridScale, WaterBlock));
  addField("DistortMag", TypeF32, Offset(mDistortMag, WaterBlock));
  addField("DistortTime", TypeF32, Offset(mDistortTime, WaterBlock));
  endGroup("Movement");
  addGroup("Depth Fx");
  addField("ShoreDepth", TypeF32, Offset(mShoreDepth, WaterBlock));
  addField("DepthGradient", TypeF32, Offset(mDepthGradient, WaterBlock));
  addField("MinAlpha", TypeF32, Offset(mMinAlpha, WaterBlock));
  addField("MaxAlpha", TypeF32, Offset(mMaxAlpha, WaterBlock));
  endGroup("Depth Fx");
  addGroup("Misc");
  addField("tile", TypeBool, Offset(mTile, WaterBlock));
  addField("removeWetEdges", TypeBool, Offset(mRemoveWetEdges, WaterBlock));
  addField("specularColor", TypeColorF, Offset(mSpecColor, WaterBlock));
  addField("specularPower", TypeF32, Offset(mSpecPower, WaterBlock));
  endGroup("Misc");
}

void WaterBlock::setTransform(const MatrixF &transform)
{
  Parent::setTransform(transform);
  updateSurface();
}

void WaterBlock::setScale(const Point3F &scale)
{
  mObjScale = scale;
  updateSurface();
}

void WaterBlock::inspectPostApply()
{
  Parent::inspectPostApply();
  mEdited = true;
  resetWorldBox();
}

void WaterBlock::setTerrain(TerrainBlock *terrain)
{
  mTerrain = terrain;
  mTerrainHalfSize = terrain ? terrain->getSquareSizeField() * 128 : 1024;
  mTerrainSquareSize = terrain ? terrain->getSquareSizeField() : 8;
  mFluid.setHeightMap(terrain && terrain->getFile() ? terrain->getFile()->heightMap : nullptr);
  updateSurface();
}

void WaterBlock::updateSurface()
{
  const Point3F position = getPosition();
  const Point3F &scale = mObjScale;
  mSurfaceHeight = position.z + scale.z;
  FluidInfo info;
  info.x = position.x + F32(mTerrainHalfSize);
  info.y = position.y + F32(mTerrainHalfSize);
  info.width = scale.x;
  info.height = scale.y;
  info.surfaceHeight = mSurfaceHeight;
  info.waveMagnitude = mWaveMagnitude;
  info.opacity = mSurfaceOpacity;
  info.envMapIntensity = mEnvMapIntensity;
  info.removeWetEdges = mRemoveWetEdges;
  info.useDepthMask = mUseDepthMask;
  info.tessSurface = mTessSurface;
  info.tessShore = mTessShore;
  info.parallax = mSurfaceParallax;
  info.flowAngle = mFlowAngle;
  info.flowRate = mFlowRate;
  info.distortGridScale = mDistortGridScale;
  info.distortMag = mDistortMag;
  info.distortTime = mDistortTime;
  info.specularColor = mSpecColor;
  info.specularPower = mSpecPower;
  info.worldSize = 2 * mTerrainHalfSize;
  info.squareSize = mTerrainSquareSize;
  mFluid.setInfo(info);
  mFluid.setTiling(mTile);
  // The block sits on the fluid's grid.
  MatrixF snapped(true);
  snapped.setColumn(3, Point3F(F32(mFluid.getCornerX() * mTerrainSquareSize - mTerrainHalfSize),
                               F32(mFluid.getCornerY() * mTerrainSquareSize - mTerrainHalfSize), position.z));
  Parent::setTransform(snapped);
}

bool WaterBlock::isUnderwater(const Point3F &point, bool offset) const
{
  if (point.z > mSurfaceHeight)
    return false;
  const F32 h = offset ? F32(mTerrainHalfSize) : 0.0f;
  return mFluid.isInWater(point.x + h, point.y + h);
}

bool WaterBlock::castRayLocal(const Point3F &start, const Point3F &end, F32 &t, Point3F &point) const
{
  if ((start.z > 1.0f && end.z > 1.0f) || (start.z < 1.0f && end.z < 1.0f))
    return false;
  t = start.z != end.z ? (start.z - 1.0f) / (start.z - end.z) : 0.0f;
  const F32 x = start.x + (end.x - start.x) * t, y = start.y + (end.y - start.y) * t;
  const Point3F position = getPosition();
  if (!mFluid.isInWater(position.x + F32(mTerrainHalfSize) + x * mObjScale.x,
                        position.y + F32(mTerrainHalfSize) + y * mObjScale.y))
    return false;
  point.set(x, y, 1.0f);
  return true;
}

void WaterBlock::buildDepthTextures(U32 *first, U32 *second) const
{
  const Point3F position = getPosition();
  const F32 span = mMaxAlpha - mMinAlpha;
  const F32 exponent = mDepthGradient != 0.0f ? 1.0f / mDepthGradient : 1.0f;
  for (S32 j = 0; j < DepthTextureSize; ++j)
    for (S32 i = 0; i < DepthTextureSize; ++i) {
      U32 &a = first[j * DepthTextureSize + i], &b = second[j * DepthTextureSize + i];
      if (!mTerrain || !mTerrain->getFile()) {
        a = b = 0x00ffffff;
        continue;
      }
      const F32 h = mTerrain->getHeight(position.x + F32(mTerrainHalfSize) + F32(i) * mObjScale.x / 512.0f,
                                        position.y + F32(mTerrainHalfSize) + F32(j) * mObjScale.y / 512.0f);
      const F32 d = mSurfaceHeight - h;
      if (d <= 0.0f) {
        a = b = alphaTexel(mMinAlpha);
      } else if (d < mShoreDepth) {
        a = b = alphaTexel(mMinAlpha + span * std::pow(d / mShoreDepth, exponent));
      } else {
        a = alphaTexel(mMaxAlpha);
        const F32 e = std::min((d - mShoreDepth) / mShoreDepth, 1.0f);
        b = alphaTexel(mMaxAlpha - (mMinAlpha + span * std::pow(e, exponent)));
      }
    }
}

void WaterBlock::toggleWireFrame()
{
  Con::printf(mFluid.toggleWireFrame() ? "WaterBlock wire frame ENABLED" : "WaterBlock wire frame DISABLED");
}

ConsoleMethod(WaterBlock, toggleWireFrame, void, 2, 2, "") { object->toggleWireFrame(); }
