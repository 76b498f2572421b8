// The procedural terrain generator: numbered registers filled by seeded
// noise generators, then filtered, eroded and turned into material masks.
#pragma once

#include "console/sim/simBase.h"
#include "editor/terraformer/heightfield.h"
#include "editor/terraformer/noise2D.h"
#include "math/mRandom.h"

#include <functional>
#include <string>
#include <memory>
#include <string_view>
#include <vector>

class GBitmap;
class TerrainBlock;
class SceneObject;

class Terraformer : public SimObject {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(Terraformer);
  // A response curve over 0..1.
  using Curve = std::function<F32(F32)>;
  enum class BlendOp { Add, Subtract, Max, Min, Multiply };

  Terraformer();

  Heightfield &getRegister(S32 number);
  Heightfield &getScratchRegister(S32 number);
  // The register if it exists, else null; never creates one.
  Heightfield *findRegister(S32 number);
  void getMinMax(const Heightfield &reg, F32 &min, F32 &max) const;
  void fillRegister(Heightfield &reg, F32 value) { reg.fill(value); }

  // False (and nothing changes) unless size is a power of two of at least 2;
  // a new size resizes every register, cleared to 0.
  bool setTerrainInfo(S32 size, F32 squareSize, F32 baseHeight, F32 heightRange, F32 waterLevel);
  void setShift(F32 x, F32 y) { mShiftX = x, mShiftY = y; }
  static S32 generateSeed(U32 virtualMs);
  S32 generateSeed() const;
  void clearRegister(S32 reg) { getRegister(reg).fill(0.0f); }

  // "Very Low" 1 .. "Very High" 5, ignoring case; anything else 3.
  static S32 detailLevel(std::string_view name);

  void fBm(S32 reg, F32 frequency, F32 roughness, std::string_view detail, S32 seed);
  void rigidMultiFractal(S32 reg, F32 frequency, F32 roughness, std::string_view detail, S32 seed);
  bool canyon(S32 reg, F32 frequency, F32 turbulence, S32 seed);
  void sinus(S32 reg, const Curve &curve, S32 seed);

  // Filters, erosion and masks; source and destination may be the same.
  // Iteration counts outside 0 to MaxIterations are refused with an error
  // line (false, destination untouched): each pass walks the whole grid.
  static constexpr S32 MaxIterations = 1000;
  bool scale(S32 src, S32 dst, F32 newMin, F32 newMax);
  bool smooth(S32 src, S32 dst, F32 factor, S32 iterations);
  bool smoothWater(S32 src, S32 dst, F32 factor, S32 iterations);
  bool smoothRidges(S32 src, S32 dst, F32 factor, S32 iterations, F32 threshold = 0.01f);
  bool filter(S32 src, S32 dst, const Curve &curve);
  static BlendOp blendOp(std::string_view name);
  bool blend(S32 srcA, S32 srcB, S32 dst, F32 factor, std::string_view operation);
  bool turbulence(S32 src, S32 dst, F32 factor, F32 radius);
  bool erodeHydraulic(S32 src, S32 dst, S32 iterations);
  bool erodeThermal(S32 src, S32 dst, F32 slope, F32 materialLoss, S32 iterations);
  void maskFBm(S32 dst, F32 frequency, F32 roughness, S32 seed, const Curve &curve, bool distort,
               S32 distortReg);
  bool maskHeight(S32 src, S32 dst, const Curve &curve, bool distort, S32 distortReg);
  bool maskSlope(S32 src, S32 dst, const Curve &curve, bool distort, S32 distortReg);
  bool maskWater(S32 src, S32 dst, bool distort, S32 distortReg);

  // Texture generation: dst = point-wise product of the sources (0 with
  // none, a copy with one).
  bool mergeMasks(const std::vector<S32> &sources, S32 dst);

  // Terrain materials from masks (alpha maps and base materials of the
  // block); false for more than 8 distinct names or more masks than names.
  bool setMaterials(TerrainBlock *block, const std::vector<S32> &masks, const std::vector<std::string> &names);
  // The 2048 x 2048 blend of the masks' textures (8 pixels a square) as a
  // PNG (setMaterials writes "terrain.png" into the user data folder);
  // false when nothing could be written.
  bool writeTestPicture(const std::vector<S32> &masks, const std::vector<std::string> &names, const char *path);

  // Files and hand-over. Images are side x side RGB, image row 0 showing
  // register row side - 1.
  GBitmap *greyImage(const Heightfield &reg) const;
  GBitmap *scaledImage(const Heightfield &reg) const;
  bool saveGreyscale(S32 reg, const char *path);
  bool loadGreyscale(S32 reg, const char *path);
  // The raw 16-bit height file; values clamp to 0..65535.
  bool saveHeightField(S32 reg, const char *path);
  // Heights of a block (or of a ".ter" file) into a register; false and a
  // register of 0 when the side is not 256 or there is nothing to read.
  bool terrainData(S32 reg, TerrainBlock *block);
  bool terrainFile(S32 reg, const char *name);
  // The register into the block's heights (clamped to 16 bits), rebuilt.
  bool setTerrain(S32 reg, TerrainBlock *block);

  // Every derived datum of the block's file after wholesale edits: bounds,
  // material bits, hole masks and runs.
  static void rebuildTerrainFile(TerrainBlock *block);

  U32 blockSize() const { return mBlockSize; }
  S32 mask() const { return mMask; }
  F32 squareSize() const { return mSquareSize; }
  F32 baseHeight() const { return mBaseHeight; }
  F32 heightRange() const { return mHeightRange; }
  F32 waterLevel() const { return mWaterLevel; }
  F32 shiftX() const { return mShiftX; }
  F32 shiftY() const { return mShiftY; }
  Noise2D &noise() { return mNoise; }

private:
  enum class SmoothKind { All, Water, Ridges };
  bool smoothFamily(SmoothKind kind, S32 src, S32 dst, F32 factor, S32 iterations, F32 threshold);
  // dst = (src - min) / (max - min), 0 where the range is empty.
  void normalise(const Heightfield &src, Heightfield &dst) const;
  void distortBy(Heightfield &dst, bool distort, S32 distortReg);
  static Heightfield &lookup(std::vector<std::unique_ptr<Heightfield>> &list, S32 number, U32 side);

  std::vector<std::unique_ptr<Heightfield>> mRegisters;
  std::vector<std::unique_ptr<Heightfield>> mScratch;
  U32 mBlockSize = 256;
  S32 mMask = 255;
  F32 mSquareSize = 8.0f;
  F32 mBaseHeight = 100.0f;
  F32 mHeightRange = 300.0f;
  F32 mWaterLevel = 0.0f;
  F32 mShiftX = 0.0f, mShiftY = 0.0f;
  std::vector<S32> mDrainTargets;
  Noise2D mNoise;
  MRandomR250 mSineRandom;
};
