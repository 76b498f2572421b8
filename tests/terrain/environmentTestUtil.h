// Helpers of the environment tests: a local connection with both scene
// graphs, a kvterrain-made terrain with made textures beside it, and the
// mission's environment objects (terrain, sky, sun, water) made on the
// server and ghosted to the client.
#pragma once

#include <string>

#include "net/netConnectionTestUtil.h"

class TerrainBlock;
class Sky;
class Sun;
class WaterBlock;

class EnvironmentTest : public NetSimTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // A folder of this process for the files the test writes.
  static std::string outDir();
  // Writes scene.ter (kvterrain, seed 7) and sand, grass and rock textures
  // into the folder; returns the terrain path ("" on failure).
  static std::string makeTerrainFiles();

  // Starts ghosting at once (objects made afterwards ghost as they come).
  void startGhosting();
  // The client copy of a server object, once it has arrived.
  template <class T> T *ghostOf(T *object)
  {
    startGhosting();
    T *ghost = nullptr;
    tickUntil([&] { return (ghost = dynamic_cast<T *>(mClient->resolveGhost(mServer->getGhostIndex(object)))); });
    return ghost;
  }

  // The server objects of the test scene: a terrain over makeTerrainFiles,
  // a hazy sky, a sun and a lake in the valley.
  TerrainBlock *addTerrain(const std::string &path);
  Sky *addSky();
  Sun *addSun();
  WaterBlock *addLake();

  TestConnection *mClient = nullptr;
  NetConnection *mServer = nullptr;
};
