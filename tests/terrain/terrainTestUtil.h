// Helpers of the terrain tests: ".ter" bytes built by hand, loading and
// writing terrain files in memory, a captured console and a fixture with the
// console, sim and resource manager running.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "support/consoleRecorder.h"
#include "terrain/terrFile.h"

class TerrainBlock;

// Little-endian bytes in the order a test lays them out.
struct TerBytes {
  std::vector<U8> bytes;
  TerBytes &u8(U32 v)
  {
    bytes.push_back(U8(v));
    return *this;
  }
  TerBytes &u16(U32 v) { return u8(v & 0xff).u8(v >> 8); }
  TerBytes &u32(U32 v) { return u16(v & 0xffff).u16(v >> 16); }
  TerBytes &str(const std::string &s)
  {
    u8(U32(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  TerBytes &fill(size_t count, U8 v)
  {
    bytes.insert(bytes.end(), count, v);
    return *this;
  }
};

std::unique_ptr<TerrainFile> loadBytes(const std::vector<U8> &bytes);
std::vector<U8> writeBytes(TerrainFile &file);
std::vector<U8> readWholeFile(const std::string &path);

class TerrainTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Lines printed since the test began.
  static ConsoleRecorder &console();
  static bool printed(const std::string &text, ConsoleLogEntry::Level level);
  static size_t countPrinted(const std::string &text);
  // A folder below the working directory for files the test writes.
  static std::string outDir();
  // A registered terrain block over a new file: flat at 0 with one material,
  // changed by edit before the square tree is built.
  TerrainBlock *addTerrain(const std::function<void(TerrainFile &)> &edit, const char *name = "Terrain");
  S32 mTerrainFiles = 0;
};

// Script calls: callMethod (object, method name, arguments) and callFunction.
#include "net/netConnectionTestUtil.h"
