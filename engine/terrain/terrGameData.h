// The game's additions to the terrain block: the ring of border pieces
// round the map, the cliff pieces it creates in "CliffGroup", and the lists
// of native trees and prop skins that scripts draw from at random. The
// per-block lists live here, keyed by the block.
#pragma once

#include <string>
#include <vector>

#include "math/mPoint.h"
#include "platform/types.h"
#include "terrain/terrFile.h"

class SceneObject;
class SceneState;
class SimObject;
class TerrainBlock;
class TSShape;
class TSShapeInstance;
class TypeValidator;
template <class T> class Resource;

// The grid information of one point, as the terrain editor reads and
// writes it.
struct TerrainGridInfo {
  Point2I point{0, 0};
  U16 height = 0;
  MaterialMapEntry material;
  U8 alphas[TerrainFile::MaterialSlots] = {};
  U8 tileVariant = 0;
  U16 cliffLevel = 0;
  S32 waterKind = 0;
  U16 editorWord = 0;
  U8 editorByte = 0;
  bool materialChanged = false;
};

// What the map-size change asks of a terrain editor attached to the block.
class TerrainGridEditor {
public:
  virtual ~TerrainGridEditor() = default;
  virtual bool getGridInfo(const Point2I &point, TerrainGridInfo &info) = 0;
  virtual void setGridInfo(const TerrainGridInfo &info) = 0;
  // Rebuilds what the writes since the last rebuild touched.
  virtual void rebuildDirtyRegion() = 0;
};

// The tile-set table: one entry per terrain material slot. A block that is
// added sets entry i of each named material i (its texture name, property 3,
// weight 1); the terrain editor reads and overwrites the entries.
struct TerrainTileSet {
  static constexpr U32 NameSize = 256;
  char name[NameSize] = {};
  S32 property = 0;
  F32 weight = 0.0f;
};
// Entry i, or null for an index outside 0..7.
TerrainTileSet *getTerrainTileSet(S32 index);

class TerrainGameData {
public:
  struct BorderPiece {
    F32 x = 0.0f, y = 0.0f, z = 0.0f;
    F32 turn = 0.0f;
    F32 scale = 1.0f;
  };
  struct NativeTree {
    std::string first, second;
    F32 weight;
  };
  struct NativePropSkin {
    std::string propType, skin;
    F32 chance;
  };

  // The most border pieces laid around a map.
  enum { MaxBorderPieces = 4096 };
  // (radius / spacing) x 2 pi + 0.5, truncated; a spacing of 0 counts as 1.
  // -1 for a negative count or one that is no number; MaxBorderPieces + 1
  // for any count above the most.
  static S32 borderPieceCount(F32 radius, F32 spacing);
  // Lays the block's pieces on the circle round the map's centre (an
  // unchanged count keeps them), and turns them.
  static void layoutBorder(TerrainBlock *block);
  static void turnBorderPieces(TerrainBlock *block);
  static const std::vector<BorderPiece> &getBorderPieces(const TerrainBlock *block);

  // Gives the mission area, the terrain file and the tile grids the block's
  // map size, drops cliff pieces and water tiles left outside, and lays the
  // border out anew. Only with a file attached. With an editor attached, the
  // points of new columns and rows take the old far corner's grid
  // information.
  static void applyMapSize(TerrainBlock *block);
  // The terrain editor working on a block (null: none).
  static void attachEditor(const TerrainBlock *block, TerrainGridEditor *editor);
  static TerrainGridEditor *getAttachedEditor(const TerrainBlock *block);
  // The `borderDatablock` when it names an image data block, else null.
  static void findBorderDatablock(TerrainBlock *block);
  static SimObject *getBorderDatablock(const TerrainBlock *block);
  // What the block does when added: find, lay out and turn the border; a
  // server fills an empty tree list from the plant tool's default.
  static void onBlockAdd(TerrainBlock *block);
  // What the border drawing asks of the layers above, which fill the
  // slots at start-up; an empty slot draws no border.
  struct BorderHooks {
    // The shape of an image data block, or false.
    bool (*imageShape)(SimObject *datablock, Resource<TSShape> &shape) = nullptr;
    // The ground corners of the view of the connection's god camera; false
    // when the control object has none.
    bool (*viewCorners)(Point3F corners[4]) = nullptr;
    // Queues a piece's instance (detail, fog and animation set) to be drawn
    // later, in world coordinates, looking as drawn now; false when it must
    // be drawn now.
    bool (*queuePiece)(TSShapeInstance &instance, const BorderPiece &piece, const TerrainBlock *block,
                       SceneState *state) = nullptr;
  };
  static BorderHooks &borderHooks();
  // Draws the pieces round the god camera's view with the data block's
  // shape (world coordinates), making the shape instance anew when the data
  // block changed.
  static void renderBorder(TerrainBlock *block, SceneState *state);
  // Drops the border's shape instance (the block leaves the scene).
  static void releaseBorderShape(const TerrainBlock *block);
  // How many pieces the last frame drew.
  static S32 getBorderPiecesDrawn(const TerrainBlock *block);

  // The client's side of an update: what changed since the last one.
  static void onBlockUpdate(TerrainBlock *block, bool mapSizeChanged, bool borderMoved, bool turnChanged);
  // The validators of the border fields (index 0-3) and of `nativePropSkin`.
  static TypeValidator *borderValidator(S32 index);
  static TypeValidator *propSkinValidator();
  // The `nativeTreeData` field: parses the text and keeps it.
  static bool setNativeTreeData(void *object, const char *data);

  // The surface normal of the level-0 square under a terrain-local point from
  // four detail cells round the square's centre; a cell under a cliff takes
  // the centre's height, and two such cells give straight up.
  static Point3F getNormalFromDetailGrid(const TerrainBlock *block, F32 x, F32 y, bool normalize);

  // Appends the complete (weight, first, second) triples of a text.
  static void parseNativeTrees(TerrainBlock *block, const char *text);
  static std::string chooseNativeTree(const TerrainBlock *block);
  // Replaces the list by the (type, skin, chance) triples of a text, last
  // first. Texts of 512 characters or more are refused with an error.
  static bool parseNativePropSkins(TerrainBlock *block, const char *text);
  static std::string chooseNativePropSkin(const TerrainBlock *block, const char *propType);
  static const std::vector<NativePropSkin> &getNativePropSkins(const TerrainBlock *block);

  // The piece file of a cliff kind 0-29 ("" for others), the turn of its kind
  // and the corner whose height it takes (offsets from the grid point).
  static const char *cliffPieceFile(S32 kind);
  static F32 cliffTurn(S32 kind);
  static Point2I cliffHeightCorner(S32 kind);
  // Creates, registers and files a cliff piece of a kind 0-29; null for other
  // kinds or when it cannot be registered.
  static SimObject *addCliff(TerrainBlock *block, const Point2I &grid, S32 kind, const char *name);
  static SimObject *addTSCliff(TerrainBlock *block, const Point2I &grid, S32 kind, F32 turn, const char *name,
                               bool raiseCorner);

  // Creates, registers and files a water tile of kind 1 (shallow) or 2
  // (deep) at height + waterDepth, or 3 (free) at waterHeight; mark is the
  // tile's value. Null for other kinds or when it cannot be registered.
  static SimObject *addWater(TerrainBlock *block, const Point2I &grid, F32 height, S32 kind, const char *name,
                             bool mark);

  // Forgets the lists of a block that goes away.
  static void release(const TerrainBlock *block);

  // Makes a cliff piece of a kind; filled by the game layer at start-up.
  static SceneObject *(*smCliffFactory)(S32 kind);
  // Makes a water tile of a kind 1-3 for squares of the given size; filled
  // by the game layer at start-up.
  static SceneObject *(*smWaterFactory)(S32 kind, F32 squareSize);
};
