// Helpers of the game layer's tests: the console and string tables for the
// whole binary, a fresh sim and net interface around each test, script
// calls, and small game objects that record their ticks.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/gameBase.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "sim/netInterface.h"
#include "sim/objectTypes.h"
#include "support/consoleRecorder.h"
#include "support/shapeScratch.h"

// Records every tick: its own name and whether it had a move.
class TickObject : public ShapeBase {
  typedef ShapeBase Parent;

public:
  DECLARE_CONOBJECT(TickObject);
  static void initPersistFields();
  void processTick(const Move *move) override;
  void advanceTime(F32 dt) override;
  void writePacketData(GameConnection *connection, BitStream *stream) override;
  void readPacketData(GameConnection *connection, BitStream *stream) override;
  U32 getPacketDataChecksum(GameConnection *connection) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  // Moves add their axes to the position, one tick each.
  Point3F position{0.0f, 0.0f, 0.0f};
  U32 ticks = 0;
  U32 moveTicks = 0;
  F32 frameTime = 0.0f;
  bool deleteSelfOnTick = false;
  GameBase *deleteOnTick = nullptr;
  bool spawnOnTick = false;
  TickObject *spawned = nullptr;
  // Run last in each tick and each frame (they may delete the object).
  std::function<void()> onTick, onFrame;

  static std::vector<std::string> order;
};

class GameSimTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A registered data block, named.
  ShapeBaseData *makeDataBlock(const char *name);
  // A registered server object in the root group.
  TickObject *makeObject(const char *name, GameBaseData *dataBlock);
  // Client connection in the root group, connected in-process.
  GameConnection *connectLocal();
  // One frame of the engine main: server list, net, sim time, client list.
  void frame(U32 ms);

  NetInterface *mNet = nullptr;
};

// A plane other objects take for terrain (TerrainObjectType unless told),
// across the axis (0 x, 2 z) at `at`, its box 1 either side; a ray that
// crosses it against its facing (+1 or -1) hits it: a floor faces up, a
// wall back.
class TestPlane : public SceneObject {
public:
  TestPlane(S32 axis, F32 at, F32 facing, bool ghost, U32 type = TerrainObjectType);
  bool onAdd() override;
  void onRemove() override;
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override;

private:
  S32 mAxis;
  F32 mAt, mFacing;
};

std::string callMethod(SimObject *object, std::vector<std::string> args);
std::string callFunction(std::vector<std::string> args);
std::string eval(const std::string &script);

// Records every console line while it lives (the shared recorder).
class Lines : public ConsoleRecorder {
public:
  bool contains(const std::string &line) const { return has(line); }
};
