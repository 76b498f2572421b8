// The environment frame of the rendering test and the frame-rate benchmark:
// an OpenGL window of 800 x 600 on SDL, the test scene ghosted to the
// client and a fixed camera over it.
#pragma once

#include <functional>
#include <string>

#include "dgl/gBitmap.h"
#include "environmentTestUtil.h"

constexpr S32 c_frameWidth = 800, c_frameHeight = 600;

class EnvironmentFrameTest : public EnvironmentTest {
protected:
  // Skips the test where no OpenGL window can be opened.
  void SetUp() override;
  void TearDown() override;

  // Makes the terrain, sky, sun and lake on the server and waits for their
  // ghosts.
  bool buildScene(bool withLake = true);
  // Draws one frame from the fixed camera and reads it back (null when
  // nothing could be read); the caller owns the bitmap.
  // after draws over the scene in the same view.
  GBitmap *renderFrame(bool readBack = true, const std::function<void()> &after = nullptr);

  bool mWindowOpen = false;
  TerrainBlock *mTerrain = nullptr; // the server's
};
