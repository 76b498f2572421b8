// The texture tests' fixture: the console (for the preferences and script
// functions), the resource manager with the bitmap loaders, a created
// texture manager over the recording OpenGL table, and a folder of files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dgl/gBitmap.h"
#include "dgl/gTexManager.h"
#include "fakeGL.h"

class TextureTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A path below the test's own folder ("art/tree" -> "<folder>/art/tree").
  std::string path(const std::string &name) const { return mDir + "/" + name; }
  // Copies a fixture of tests/dgl/data to a path below the folder.
  void copyFixture(const char *fixture, const std::string &name) const;
  void removeFile(const std::string &name) const;

  // A bitmap of one colour (every byte of a pixel the same value).
  static GBitmap *filled(U32 width, U32 height, GBitmap::BitmapFormat format = GBitmap::FormatRGB24, U8 value = 0x40);
  // A script call; the result text.
  static std::string call(std::vector<std::string> args);

  FakeGL gl;
  GLCaps mSavedCaps;
  std::string mDir;
};
