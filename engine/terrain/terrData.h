// TerrainBlock: the scene object that puts a terrain file into the world.
// One per mission, named "Terrain". Grid point (x, y) lies at world
// (origin + squareSize * (x, y)); the origin is (-512, -512, 0) and the grid
// wraps every 256 squares. Heights from the file are u16 / 32.
#pragma once

#include "core/resManager.h"
#include "dgl/textureHandle.h"
#include "collision/convex.h"
#include "core/tVector.h"
#include "math/mColor.h"
#include "math/mPoint.h"
#include "sim/sceneObject.h"
#include "terrain/terrFile.h"

class Stream;
class BitStream;
class NetConnection;
class Blender;
class GBitmap;

class TerrainBlock : public SceneObject {
  typedef SceneObject Parent;
  friend class TerrainGameData;

public:
  enum {
    InitMask = 0x01,
    EmptyMask = 0x04, // hole runs
    MaterialMask = 0x100,
    FullInitialMask = 0xffffffff,
  };
  static constexpr S32 MaxEmptyRuns = 65536;

  DECLARE_CONOBJECT(TerrainBlock);
  TerrainBlock();
  ~TerrainBlock() override;
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  // The update: bit 8 (materials changed), bit 1 (every setting and the
  // hole runs) or bit 4 (the hole runs alone); see packUpdate.
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  // One image of sort kind Terrain; drawing goes to TerrainDraw::drawBlock.
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  const TextureHandle &getDetailTexture() const { return mDetailTexture; }
  // The client's dynamic-light falloff ("common/lighting/lightFalloffMono").
  const TextureHandle &getFalloffTexture() const { return mFalloffTexture; }
  const TextureHandle &getBumpTexture() const { return mBumpTexture; }
  const TextureHandle &getInvertedBumpTexture() const { return mInvertedBumpTexture; }
  F32 getBumpScale() const { return mBumpScale; }
  S32 getZeroBumpScale() const { return mZeroBumpScale; }
  // Whether the light map was lit since it was made (the renderer lights
  // it once from the sun otherwise).
  bool mLightMapLit = false;

  // Attaches a locked terrain file: caches its pointers and takes the map
  // size from it; on the server the tile grids are sized to the map and
  // cleared.
  void setFile(const Resource<TerrainFile> &file);
  TerrainFile *getFile() const { return mFile; }
  // The CRC of the ".ter" file (the server's, on a client).
  U32 getCRC() const { return mCRC; }
  const Resource<TerrainFile> &getFileResource() const { return mFile; }

  // World units per square, the one size every query, the renderer and the
  // editors use.
  F32 getSquareSize() const { return F32(mSquareSize); }
  // The terrain editor's brush scales of the square size.
  F32 getScaledSquareSize() const { return F32(mSquareSize) * 0.25f * 4.0f; }
  F32 getScaledSquareSizeFine() const { return F32(mSquareSize) * 0.25f * 1.5f; }
  // The client's vertex buffer of the graphics layer's extension, -1 when
  // there is none.
  S32 getVertexBuffer() const { return mVertexBuffer; }
  S32 getSquareSizeField() const { return mSquareSize; }
  // The block's corner: 128 squares of the default size (4) from the world
  // origin, whatever the square size.
  Point3F getOrigin() const { return Point3F(-128.0f * 4.0f, -128.0f * 4.0f, 0.0f); }
  bool isTiling() const { return mTile; }
  void setTiling(bool tile) { mTile = tile; }

  // Height at a point given relative to the block origin; always succeeds.
  F32 getHeight(F32 x, F32 y) const;
  // The normal (dx, dy, squareSize) of the triangle under the point and its
  // height.
  void getNormalAndHeight(F32 x, F32 y, Point3F &normal, F32 &height, bool normalize = true) const;

  bool gridToWorld(const Point2I &grid, Point3F &world) const;
  bool worldToGridPoint(const Point2F &world, Point2I &grid) const;
  static bool clampGridPoint(Point2I &point);
  void setHeight(const Point2I &grid, F32 height);
  F32 getHeightAtGridPoint(const Point2I &grid) const;

  void getMaterialAlphas(S32 x, S32 y, U8 alphas[TerrainFile::MaterialSlots]) const;
  void setMaterialAlphas(S32 x, S32 y, const U8 alphas[TerrainFile::MaterialSlots]);
  S32 getMaterialIndex(const char *name);
  void setMaterialNames(S32 count, const char **names);
  void getMaterialSettings(U8 settings[TerrainFile::MaterialSlots][TerrainFile::TileVariants]) const;
  void setMaterialSettings(const U8 settings[TerrainFile::MaterialSlots][TerrainFile::TileVariants]);
  U8 getBaseMaterial(S32 x, S32 y) const { return mFile->baseMaterialMap[TerrainFile::pointIndex(x, y)]; }
  S32 getFirstMaterialAt(S32 x, S32 y) const;
  // A grid point's tile variant: the blender's where there is one, else the
  // level-0 square's.
  U8 getTileVariant(S32 x, S32 y) const;
  void setTileVariant(S32 x, S32 y, U8 variant);
  F32 getBorderRadius() const { return mBorderRadius; }
  F32 getPortraitRadius() const { return mPortraitRadius; }
  // The round world's radius (the border ring's outer edge).
  F32 getWorldRadius() const { return mWorldRadius; }
  void setWorldRadius(F32 radius) { mWorldRadius = radius; }
  // Makes the blender with every used material's texture (and ".detail"
  // variant); false when a texture was missing (a substitute is used).
  bool buildMaterials();
  Blender *getBlender() const { return mBlender; }
  // Marks the materials changed and flushes the terrain texture cache.
  void refreshMaterials();
  bool isMaterialDirty() const { return mMaterialDirty; }
  void updateGridMaterials(S32 x0, S32 y0, S32 x1, S32 y1);
  void rebuildRegion(S32 x0, S32 y0, S32 x1, S32 y1);
  void rebuildSquareTree();

  // Hole runs: entries start | (length << 16) over the point index.
  void packEmptySquares();
  bool unpackEmpties();
  void buildEmptyMasks();
  const Vector<S32> &getEmptySquareRuns() const { return mEmptySquareRuns; }
  Vector<S32> &emptySquareRuns() { return mEmptySquareRuns; }

  // The 512 x 512 light map (u16 texels, see packLightMapTexel), made on
  // first use; null until then.
  U16 *getLightMap() const { return mLightMap; }
  U16 *createLightMap();
  // With the light map kept as a texture of its own: a grey map for the
  // blender (every texel 0x7BDF) and the light map as a texture, both made
  // on first use; releaseBlendedLightMap drops them.
  const U16 *getGreyLightMap();
  const TextureHandle &getLightMapTexture() const { return mLightMapTexture; }
  void releaseBlendedLightMap();
  // A light-map texel with its red and blue fields swapped (the 5-5-5-1
  // layout of a texture).
  static U16 lightMapTexelToTexture(U16 texel);
  // Rewrites the light map from one directional light, shading with the
  // normals of the detail grid; nothing without a light map or without a
  // horizontal part of the direction.
  void lightTerrain(const F32 *sunColor, const F32 *ambientColor, const F32 *sunDirection);

  // The terrain ray cast over terrain-local points: true on a hit, with t
  // (0-1 along the segment) and the unit normal. Holes let rays through
  // unless collideEmpty; the repeats of the block outside 0-255 collide only
  // while tiling.
  bool castRayTerrain(const Point3F &start, const Point3F &end, F32 &t, Point3F &normal,
                      bool collideEmpty = false) const;
  // One 256 x 256 block, start and end in block units (z in world units)
  // over [startT, endT]; the normal is in block units.
  bool castRayBlock(const Point3F &start, const Point3F &end, const Point2I &blockCorner, S32 level, F32 invDeltaX,
                    F32 invDeltaY, F32 startT, F32 endT, F32 &t, Point3F &normal, bool collideEmpty) const;

  // Box queries over the level-0 squares (terrConvex.cpp): convex pieces per
  // square or half square, and the triangles under a box.
  void buildConvex(const Box3F &box, Convex *convex) override;
  bool buildPolyList(AbstractPolyList *polyList, const Box3F &box, const SphereF &sphere) override;
  // A plane tree over the box in terrain space (solid below the surface),
  // null where no square is used.
  CollisionTreeNode *buildCollisionTree(DataChunker *allocator, const Box3F &box) override;
  // castRayTerrain with holes letting rays through.
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override;
  bool castRayOnBox(const Point3F &start, const Point3F &end, RayHit *info) override { return castRay(start, end, info); }

  // Deletes the block's pooled convex pieces, dropping them from any
  // working list that still holds them.
  void releaseConvexes();
  // The square range and height window (1/32 units) of one box query.
  struct BoxQuery {
    S32 x0 = 0, y0 = 0, x1 = 0, y1 = 0; // end exclusive
    U16 heightMin = 0, heightMax = 0;
  };
  // False when the box misses the terrain's height range or the range is
  // empty; clampToBlock keeps a non-tiling block's range to 0-256.
  bool beginBoxQuery(const Box3F &worldBox, bool clampToBlock, BoxQuery &query) const;
  // The level-0 square at (x, y) when the query uses it, else null.
  const TerrainSquare *usedSquare(const BoxQuery &query, S32 x, S32 y) const;

  // `save`'s name rule: ".ter" appended unless the last extension is ".ter".
  static void terrainFileName(const char *name, char out[260]);

  S32 mapSizeX = 0, mapSizeY = 0;

  // The border fields' validator (radius, spacing, data block, random turn
  // by index 0-3) and that of `nativePropSkin`.
  class BorderValidator;
  class PropSkinValidator;

protected:
  // Texture-manager events: a zombification drops the vertex buffer and
  // the renderer's textures, a resurrection makes the buffer again.
  static void textureEvent(U32 eventCode, void *userData);
  void allocateVertexBuffer();
  void freeVertexBuffer();

  // Marks update bits on the server object.
  void markDirty(U32 bits);
  // The client's detail, bump and inverted bump textures and the falloff.
  void loadSurfaceTextures();
  // Whether the block is the client's copy.
  bool isClientCopy() const;

  Resource<TerrainFile> mFile;
  U32 mCRC = 0;
  bool mMaterialDirty = false;

  // Fields.
  F32 mPortraitRadius = 300.0f;
  F32 mBorderRadius = 250.0f;
  F32 mBorderDiff = 10.0f;
  StringTableEntry mBorderDatablock = nullptr;
  bool mBorderRandomRotate = true;
  ColorF mBigGridColor{1, 1, 1, 1}, mTerrGridColor{0, 0, 1, 1}, mObjGridColor{1, 0, 0, 1},
      mFootGridColor{0, 1, 0, 1};
  bool mBigVisible = false, mTerrVisible = false, mObjVisible = false, mFootVisible = false;
  F32 mBigMaxRenderDistance = 44000.0f, mTerrMaxRenderDistance = 44000.0f, mObjMaxRenderDistance = 44000.0f,
      mFootMaxRenderDistance = 44000.0f;
  bool mFootRender = false;
  StringTableEntry mDetailTextureName = nullptr;
  StringTableEntry mTerrFileName = nullptr;
  StringTableEntry mBumpTextureName = nullptr;
  StringTableEntry mAmbientMusic = nullptr;
  S32 mSquareSize = 4;
  Vector<S32> mEmptySquareRuns;
  F32 mBumpScale = 1.0f;
  F32 mBumpOffset = 0.01f;
  S32 mZeroBumpScale = 8;
  bool mTile = true;
  F32 mWaterDepth = 1.0f;
  F32 mWaterHeight = 6.0f;
  StringTableEntry mCliffSkin = nullptr;
  StringTableEntry mNativeTreeData = nullptr;
  StringTableEntry mNativePropSkin = nullptr;

  F32 mWorldRadius = 0.0f;
  U16 *mLightMap = nullptr;
  U16 *mGreyLightMap = nullptr;
  TextureHandle mLightMapTexture; // keeps its bitmap
  Blender *mBlender = nullptr;
  S32 mTextureCallbackKey = -1;
  S32 mVertexBuffer = -1;
  TextureHandle mDetailTexture, mBumpTexture, mInvertedBumpTexture, mFalloffTexture;
};

// A convex piece of the terrain surface: a whole square (four points) or,
// where the square folds concave, one of its two triangles.
class TerrainConvex : public Convex {
public:
  TerrainConvex();
  TerrainConvex(const TerrainConvex &other);

  Box3F getTransformedBox(const MatrixF &mat, const Point3F &scale) const override;
  Box3F getWorldBox() const override;
  Point3F support(const Point3F &direction) const override;
  void getFeatures(const MatrixF &mat, const Point3F &direction, ConvexFeature *feature) override;
  void getPolyList(AbstractPolyList *list) override;

  // Corner indices of the piece's vertex set; returns how many.
  S32 vertexSet(const S32 *&indices) const;
  // The piece's triangles as corner indices with their normals.
  S32 triangles(S32 out[2][3], Point3F normals[2]) const;

  TerrainConvex *alternate = nullptr;
  bool halfA = true; // the half holding corners 0 and 1
  bool split45 = false;
  U32 squareId = 0; // (x << 16) + (y & 0xffff), unwrapped
  U32 material = 0;
  Point3F point[4]; // (x, y), (x, y+1), (x+1, y+1), (x+1, y), terrain space
  Point3F normal[2];
  Box3F box; // world
};

// A light-map texel: bit 0 set, red at bits 1-5, green 6-10, blue 11-15, each
// truncate(min(c, 1) x 31); alpha is ignored.
U16 packLightMapTexel(F32 red, F32 green, F32 blue, F32 alpha);

// Writes the hills test terrain (four round hills of radius 64 points and
// peak 625 world units) under fileName (".ter" appended as `save` does),
// with the given materials ("Default" when fewer than two are given).
bool makeTestTerrain(const char *fileName, S32 materialCount, const char **materials);
