// Fluid: the liquid surface behind a water block. It works in fluid space
// (world x, y plus the terrain half size, so the terrain's low corner is at
// 0) and measures its area in terrain squares of edge S. It decides where
// there is liquid (a mask from the terrain heights), and computes the
// animated surface: waves, the eye clamp, flow and the distance morph.
#pragma once

#include "core/tVector.h"
#include "math/mColor.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "platform/types.h"

struct FluidInfo {
  F32 x = 0.0f, y = 0.0f;          // area corner, fluid space
  F32 width = 0.0f, height = 0.0f; // area size, world units
  F32 surfaceHeight = 0.0f;
  F32 waveMagnitude = 1.0f;
  F32 opacity = 0.75f;
  F32 envMapIntensity = 0.4f;
  bool removeWetEdges = false;
  bool useDepthMask = true;
  F32 tessSurface = 50.0f, tessShore = 60.0f, parallax = 0.5f;
  F32 flowAngle = 0.0f, flowRate = 0.0f; // degrees, units a second
  F32 distortGridScale = 0.1f, distortMag = 0.05f, distortTime = 0.5f;
  ColorF specularColor{1, 1, 1, 1};
  F32 specularPower = 6.0f;
  S32 worldSize = 2048;
  S32 squareSize = 8;
};

class Fluid {
public:
  static constexpr S32 Levels = 6;    // quad-tree levels 0 (whole) to 5 (one block)
  static constexpr S32 BlockMask = 32; // blocks a side at most

  Fluid() = default;

  // Stores the values and snaps the area to whole squares and blocks.
  void setInfo(const FluidInfo &info);
  // The terrain's 256 x 256 heights (1/32 units; not copied), or null for
  // liquid everywhere; rebuilds the mask.
  void setHeightMap(const U16 *heights);
  void setTiling(bool tile) { mTile = tile; }

  // Whether there is liquid over fluid point (x, y).
  bool isInWater(F32 x, F32 y) const;
  // The wave height at a fluid point at animation time t (seconds).
  F32 waveHeight(F32 x, F32 y, F32 t) const;
  // A vertex height held off the eye: b the block edge, d its distance.
  F32 clampToEye(F32 height, F32 d, F32 eyeZ, F32 waveAtEye, F32 b) const;
  // The texture offset of the flow at time t.
  Point2F flowOffset(F32 t) const;
  // Full detail (1) near the eye, a single quad (0) beyond 150 units.
  static F32 morphFactor(F32 distance);

  S32 getCornerX() const { return mCornerX; }
  S32 getCornerY() const { return mCornerY; }
  S32 getSquaresX() const { return mSquaresX; }
  S32 getSquaresY() const { return mSquaresY; }
  bool usesLargeBlocks() const { return mLargeBlocks; }
  S32 getBlocksX() const { return mBlocksX; }
  S32 getBlocksY() const { return mBlocksY; }
  // Mask point (i, j) of the area: liquid or not.
  bool isLiquidPoint(S32 i, S32 j) const;
  // Whether quad-tree node (x, y) of a level holds any liquid / only liquid.
  bool nodeHasLiquid(S32 level, S32 x, S32 y) const;
  bool nodeAllLiquid(S32 level, S32 x, S32 y) const;
  F32 getWaveAmplitude() const { return mWaveAmplitude; }

  // What one frame draws with: the eye in fluid space, the animation time,
  // the fog, the sun's direction and the textures (empty: skipped).
  struct View {
    Point3F eye;
    F32 time = 0.0f;
    F32 (*fogAmount)(void *data, F32 distance, F32 heightDifference) = nullptr;
    void *fogData = nullptr;
    ColorF fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    Point3F sunDirection{0.5f, 0.5f, -0.5f};
    U32 surfaceTexture = 0; // GL names
    U32 shoreTexture = 0;
    U32 specularMask = 0;
    U32 envMapOver = 0, envMapUnder = 0;
    // The owner's two depth textures (alpha: 0 the surface's, 1 the shore's)
    // and the fluid-space rectangle of one repeat they cover.
    U32 depthTexture[2] = {0, 0};
    S32 depthTexels = 512; // a side
    F32 depthX = 0.0f, depthY = 0.0f, depthWidth = 0.0f, depthHeight = 0.0f;
    F32 offsetX = 0.0f, offsetY = 0.0f; // fluid space to world: subtract
    // The view's side planes in fluid space (inside: n . p + d >= 0); none
    // means nothing is culled.
    PlaneF planes[6];
    S32 planeCount = 0;
  };
  // Draws the surface blocks that hold liquid; true when the eye is below
  // the wave height over liquid.
  bool render(const View &view);
  // How many blocks the last render drew, and how many at full detail and
  // as a single quad.
  S32 getDrawnBlocks() const { return mDrawnBlocks; }
  S32 getFullBlocks() const { return mFullBlocks; }
  S32 getQuadBlocks() const { return mQuadBlocks; }

  // One block the quad-tree walk chose: its low corner in fluid space, the
  // morph factors of its corners (x0y0, x1y0, x0y1, x1y1) and where the
  // repeat it belongs to starts.
  struct Block {
    F32 x, y, edge;
    F32 factor[4];
    F32 tileX = 0.0f, tileY = 0.0f;
  };
  // The walk from the eye: the 3 x 3 repeats of the fluid around the eye's
  // (only the fluid itself when it does not tile), nodes outside a plane or
  // without liquid skipped.
  void collectBlocks(const View &view, Vector<Block> &blocks) const;
  // A block's vertex heights and environment coordinates before drawing:
  // 25 for a morphed or full patch (rows of 5), 5 for a single quad (the
  // corners, then the centre).
  struct Sample {
    F32 x, y, h, u, v;
  };
  S32 blockSamples(const View &view, const Block &block, Sample *out) const;

  bool toggleWireFrame() { return mWireFrame = !mWireFrame; }
  bool isWireFrame() const { return mWireFrame; }

  // The drawing passes, each with its switch (all on at start). The depth
  // pass lays the owner's depth textures over the others on a second
  // texture unit: the surface, environment, specular and fog terms take
  // their alpha from texture 0 (clear in the shallows), the shore texture
  // from texture 1 (strongest round the shore depth).
  enum Pass { SurfacePass, ShorePass, EnvMapPass, SpecularPass, DepthPass, PassCount };
  void setPassEnabled(Pass pass, bool on) { mPasses[pass] = on; }
  bool isPassEnabled(Pass pass) const { return mPasses[pass]; }

  // One frame's geometry, in the pools all fluids share: vertices in
  // batches small enough for 16-bit indices (each batch's indices count from
  // its first vertex).
  struct Vertex {
    F32 x, y, z;
    F32 u, v;   // surface, shore and specular mask (with the flow)
    F32 eu, ev; // environment map
    F32 du, dv; // depth textures
    U8 color[4];
    U8 env[4];
    U8 fog[4];
    U8 specular[4];
  };
  struct Batch {
    U32 firstVertex, vertexCount, firstIndex, indexCount;
  };
  static constexpr U32 BatchVertices = 65535;
  // Walks the blocks and fills the pools; the sun's direction lights the
  // specular term. Needs no rendering context.
  void buildGeometry(const View &view);
  static const Vector<Vertex> &poolVertices();
  static const Vector<U16> &poolIndices();
  static const Vector<Batch> &poolBatches();

private:
  void buildMask();

  FluidInfo mInfo;
  S32 mCornerX = 0, mCornerY = 0;
  S32 mSquaresX = 4, mSquaresY = 4;
  bool mLargeBlocks = false;
  S32 mBlocksX = 1, mBlocksY = 1;
  F32 mWaveAmplitude = 0.25f;
  const U16 *mHeights = nullptr;
  bool mTile = true;
  bool mWireFrame = false;
  bool mPasses[PassCount] = {true, true, true, true, true};
  S32 mDrawnBlocks = 0, mFullBlocks = 0, mQuadBlocks = 0;
  Vector<U8> mMask; // (squares + 1) points a side, row by row
  // Per level: bit per node (nodes a side = 1 << level).
  U32 mHasLiquid[Levels][BlockMask] = {};
  U32 mAllLiquid[Levels][BlockMask] = {};
};
