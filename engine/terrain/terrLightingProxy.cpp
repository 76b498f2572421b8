#include "terrain/terrLightingProxy.h"

#include "console/core/console.h"
#include "lightingSystem/lightInfo.h"
#include "lightingSystem/terrainLighting.h"
#include "terrain/terrData.h"
#include "terrain/terrGameData.h"

#include <cstring>

TerrainLightingProxy::TerrainLightingProxy(TerrainBlock *terrain) : ObjectProxy(terrain) { mIsTerrain = true; }

TerrainBlock *TerrainLightingProxy::terrain() const
{
  return static_cast<TerrainBlock *>(mObj.getObject());
}

void TerrainLightingProxy::initLighting()
{
  mVectorLightBuffer.assign(terrainLighting::TexelCount, ColorF(0, 0, 0, 0));
  mStaticLightBuffer.assign(terrainLighting::TexelCount, ColorF(0, 0, 0, 0));
  mShadowSquares.assign(65536, false);
}

bool TerrainLightingProxy::acceptLight(LightInfo *light)
{
  if (!terrain())
    return false;
  if (light->mType == LightInfo::LKStaticPoint || light->mType == LightInfo::LKStaticSpot)
    mStaticLights.push_back(light);
  else if (light->mType != LightInfo::Vector)
    return false;
  mShadowSquares.assign(65536, false);
  return true;
}

void TerrainLightingProxy::applyLight(LightInfo *light)
{
  TerrainBlock *block = terrain();
  if (!block || !light->mAffectTerrain || !block->getFile() || mVectorLightBuffer.empty())
    return;
  if (light->mType != LightInfo::Vector)
    return; // static point and spot lights: not lit on the terrain yet
  const TerrainFile *file = block->getFile();
  terrainLighting::HeightField field;
  field.heights = file->heightMap;
  field.squareSize = F32(block->getSquareSizeField());
  field.cornerNormal = [block](U32 x, U32 y) {
    const F32 size = F32(block->getSquareSizeField());
    return TerrainGameData::getNormalFromDetailGrid(block, F32(x) * size, F32(y) * size, true);
  };
  terrainLighting::VectorLightOptions options;
  options.generateLevel = Con::getIntVariable("$pref::sceneLighting::terrainGenerateLevel", 0);
  options.allowLexelSplits = Con::getBoolVariable("$pref::sceneLighting::terrainAllowLexelSplits", false);
  terrainLighting::applyVectorLight(field, light->mDirection, light->mColor, light->mAmbient, options,
                                    mVectorLightBuffer.data());
}

void TerrainLightingProxy::finishLighting(bool final)
{
  TerrainBlock *block = terrain();
  if (!final || !block || mVectorLightBuffer.empty())
    return;
  U16 *lightMap = block->createLightMap();
  for (U32 i = 0; i < terrainLighting::TexelCount; ++i)
    lightMap[i] = terrainLighting::packTexel(mVectorLightBuffer[i], mStaticLightBuffer[i]);
  block->releaseBlendedLightMap();
  block->refreshMaterials();
}

U32 TerrainLightingProxy::computeValidationCRC()
{
  TerrainBlock *block = terrain();
  mChunkCRC = block ? block->getCRC() : 0;
  return mChunkCRC;
}

bool TerrainLightingProxy::storeToChunk(PersistInfo::PersistChunk *chunk)
{
  TerrainBlock *block = terrain();
  if (!block || !block->getLightMap() || chunk->mChunkType != PersistInfo::PersistChunk::TerrainChunkType)
    return false;
  auto *terrainChunk = static_cast<PersistInfo::TerrainChunk *>(chunk);
  terrainChunk->mChunkCRC = mChunkCRC;
  terrainChunk->mLightmap = std::make_unique<U16[]>(terrainLighting::TexelCount);
  std::memcpy(terrainChunk->mLightmap.get(), block->getLightMap(), terrainLighting::TexelCount * sizeof(U16));
  return true;
}

bool TerrainLightingProxy::restoreFromChunk(PersistInfo::PersistChunk *chunk)
{
  mChunkCRC = chunk->mChunkCRC;
  TerrainBlock *block = terrain();
  if (!block || !block->getLightMap() || chunk->mChunkType != PersistInfo::PersistChunk::TerrainChunkType)
    return false;
  auto *terrainChunk = static_cast<PersistInfo::TerrainChunk *>(chunk);
  if (!terrainChunk->mLightmap)
    return false;
  block->releaseBlendedLightMap();
  std::memcpy(block->getLightMap(), terrainChunk->mLightmap.get(), terrainLighting::TexelCount * sizeof(U16));
  block->refreshMaterials();
  return true;
}
