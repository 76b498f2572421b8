// TerrainEditor: the terrain editor. Attached to a terrain block, it reads
// and writes the grid information of a point (GridInfo), keeps the
// selection and the brush under the mouse, applies its actions to them and
// keeps undo and redo records of what a stroke changed. The terrain's game
// additions reach its grid access through `TerrainGridEditor`
// (`terrain/terrGameData.h`) when a map grows.
#pragma once

#include "editor/editTSCtrl.h"
#include "editor/filter.h"
#include "math/mRect.h"
#include "terrain/terrData.h"
#include "terrain/terrGameData.h"

#include <memory>
#include <string>
#include <vector>

struct Zone;
class TerrainEditor;
class TerrainAction;

// All the editable state of one grid point.
struct GridInfo {
  U16 cliffLevel = 0; // cliff level 0-14 in bits 0-3, ramp flags 0x10 and 0x20
  S32 waterType = 0;
  S32 waterWord = 0;  // the square's water word as stored (undo writes it back)
  U16 extraWord = 0; // the square's game word
  U8 extraByte = 0;
  Point2I gridPoint{0, 0};
  U16 materialFlags = 0; // bit 3 empty square, bit 7 modified
  U8 materialAlpha[TerrainFile::MaterialSlots] = {};
  F32 height = 0.0f; // world units
  U8 baseMaterial = 0;
  U8 detailIndex = 0;
  F32 weight = 1.0f;
  F32 startHeight = 0.0f;
  bool primarySelect = true;
  bool materialChanged = false;
  S32 hashNext = -1;
  S32 hashPrev = -1;
  Vector<Zone *> *squareZones = nullptr;

  // The square joins the zone (and the zone the square) unless it holds a
  // zone of that id already.
  void addZone(Zone *zone) const;
  // The square leaves every zone of that id.
  void removeZone(Zone *zone) const;
};

// Grid-point records in insertion order, found by point through a hash.
class Selection {
public:
  static constexpr S32 BucketCount = 1024;

  Selection();
  virtual ~Selection() = default;

  static S32 bucketOf(const Point2I &p);

  S32 lookup(const Point2I &p) const;
  void insert(GridInfo info);
  bool add(const GridInfo &info);
  bool remove(const GridInfo &info);
  bool getInfo(const Point2I &p, GridInfo &out) const;
  bool setInfo(GridInfo info);
  F32 getAvgHeight() const;
  void reset();

  S32 size() const { return S32(mRecords.size()); }
  bool empty() const { return mRecords.empty(); }
  GridInfo &operator[](S32 i) { return mRecords[size_t(i)]; }
  const GridInfo &operator[](S32 i) const { return mRecords[size_t(i)]; }

private:
  std::vector<GridInfo> mRecords;
  std::vector<S32> mBuckets;
};

// The points under the mouse.
class Brush : public Selection {
public:
  explicit Brush(TerrainEditor *editor);
  virtual void rebuild() = 0;
  virtual void setSize(const Point2I &size) { mSize = size; }
  const Point2I &getSize() const { return mSize; }
  const Point2I &getPosition() const { return mGridPos; }
  // World point to grid point, then rebuild.
  void setPosition(const Point3F &world);
  void setPosition(const Point2I &grid);

protected:
  // Adds the record when the point lies inside the terrain's map.
  void addInMap(const GridInfo &info);
  TerrainEditor *mEditor;
  Point2I mSize{1, 1};
  Point2I mGridPos{0, 0};
};

class BoxBrush : public Brush {
public:
  using Brush::Brush;
  void rebuild() override;
};

class EllipseBrush : public Brush {
public:
  using Brush::Brush;
  void rebuild() override;
};

// Stands for the editor's selection; holds no points.
class SelectionBrush : public Brush {
public:
  using Brush::Brush;
  void rebuild() override { reset(); }
  void setSize(const Point2I &) override {}
};

// An undo record: the earlier state of the grid points a stroke changed,
// and of the cliff pieces, water tiles and zone lists of the squares it
// touched (each kept as first seen).
class TerrainUndo : public Selection {
public:
  // One cliff piece or water tile as it stood.
  struct Piece {
    bool water = false;
    S32 kind = 0;
    StringTableEntry shapeName = nullptr;
    MatrixF transform;
    Point3F scale{1, 1, 1};
    bool locked = false;
    bool mark = false;
    Vector<Point2I> points;
    SimObjectPtr<SimGroup> group;
  };
  struct SquarePieces {
    Point2I square;
    std::vector<Piece> pieces;
  };
  struct SquareZones {
    Point2I square;
    std::vector<S32> ids;
  };

  // Keeps the square's pieces unless it holds them already.
  void notePieces(const Point2I &square);
  // Keeps the square's zone list unless it holds it already.
  void noteZones(const GridInfo &info);
  // Nothing kept at all.
  bool nothing() const { return empty() && mPieces.empty() && mZones.empty(); }
  // Drops the kept squares whose pieces and zones are as they were.
  void dropUnchanged(TerrainEditor &editor);
  // Puts the kept pieces and zone lists back (the grid points are the
  // editor's to write), after keeping their present state in `inverse`.
  void restoreScene(TerrainEditor &editor, TerrainUndo &inverse) const;
  const std::vector<SquarePieces> &pieces() const { return mPieces; }
  const std::vector<SquareZones> &zones() const { return mZones; }

private:
  static S64 key(const Point2I &p) { return (S64(p.x) << 32) ^ S64(U32(p.y)); }
  std::vector<SquarePieces> mPieces;
  std::vector<SquareZones> mZones;
  std::vector<S64> mPieceKeys, mZoneKeys; // sorted
};

// The tile-set table (`terrain/terrGameData.h`).
using TileSet = TerrainTileSet;
inline TileSet *getTileSet(S32 index) { return getTerrainTileSet(index); }

class TerrainEditor : public EditTSCtrl, public TerrainGridEditor {
  typedef EditTSCtrl Parent;

public:
  static constexpr S32 UndoLimit = 20;

  TerrainEditor();
  DECLARE_CONOBJECT(TerrainEditor);
  static void initPersistFields();
  ~TerrainEditor() override;
  // Fails without the "EditorArrowCursor" cursor.
  bool onAdd() override;
  void onRemove() override;

  // Null detaches.
  void attachTerrain(TerrainBlock *block);
  TerrainBlock *getTerrainBlock() const { return mTerrain; }

  // ---- what a growing map asks (raw heights) ----
  // False without a terrain or for a point outside the 256 x 256 block.
  bool getGridInfo(const Point2I &point, TerrainGridInfo &info) override;
  void setGridInfo(const TerrainGridInfo &info) override;
  void rebuildDirtyRegion() override;

  // ---- grid access of the editor ----
  // False without a terrain or for a point outside 0..255 (nothing read).
  bool getGridInfo(const Point2I &point, GridInfo &info);
  // Writes everything but the base material; a point on the last column or
  // row of a smaller map also writes the one beyond it.
  void setGridInfo(const GridInfo &info);
  void setGridHeight(const Point2I &point, F32 height);
  void setGridHeightWithEdge(const GridInfo &info);
  void setGridMaterialFlags(const Point2I &point, U16 flags);
  bool gridToWorld(const Point2I &point, Point3F &out) const;
  bool collide(const Gui3DMouseEvent &event, Point3F &out) const;
  void resetSelWeights(bool keepPrimaryOnly);
  // A square of the four round the point carries a cliff piece.
  static bool isCliffBound(const Point2I &p);
  // The map size in squares (256 without a terrain).
  Point2I getMapSize() const;

  // The points written since the last rebuild (min and max inclusive).
  bool hasDirtyRegion() const { return mDirty; }
  const RectI &getDirtyRegion() const { return mDirtyRect; }
  bool emptySquaresChanged() const { return mEmptySquaresChanged; }

  // ---- brush and actions ----
  Selection &getSelection() { return mSelection; }
  Brush *getBrush() { return mBrush.get(); }
  // "box", "ellipse" or "selection"; false for another name.
  bool setBrushType(const char *type);
  // Each side 1..MaxBrushSize; false with a message otherwise.
  static constexpr S32 MaxBrushSize = 40;
  bool setBrushSize(S32 w, S32 h);
  bool setAction(const char *name);
  TerrainAction *getCurrentAction() const { return mCurrentAction; }
  S32 getActionCount() const { return S32(mActions.size()); }
  const char *getActionName(S32 index) const;
  // Runs the current action (or the named one) once on the selection (the
  // brush with `processUsesBrush`); false with a message for a bad name.
  bool processAction(const char *name);
  TerrainAction *findAction(const char *name) const;
  // The terrain's slot of the `paintMaterial` field (a new name takes a
  // free slot); without a name, the slot last given by index (-1: none).
  S32 getPaintMaterialIndex() const;
  // Slot i, and `paintMaterial` = its name (none for a negative index).
  void setPaintMaterialIndex(S32 index);
  // A detail index 0..4 for the material (0 without probabilities).
  U8 pickDetailIndex(S32 material);
  // The five percentages of a material group (each 0..100, summing to
  // 100); false with a message for a bad group or values.
  bool setDetailProbabilities(S32 group, const char *const values[5]);
  const U8 *getDetailProbabilities(S32 group) const;

  // A stroke: Begin on press, Update on each step, End on release.
  void beginStroke(const Gui3DMouseEvent &event);
  void updateStroke(const Gui3DMouseEvent &event, bool selectionChanged);
  void endStroke(const Gui3DMouseEvent &event);
  void on3DMouseDown(const Gui3DMouseEvent &event) override;
  void on3DMouseDragged(const Gui3DMouseEvent &event) override;
  void on3DMouseUp(const Gui3DMouseEvent &event) override;
  void on3DMouseMove(const Gui3DMouseEvent &event) override;
  void on3DRightMouseDown(const Gui3DMouseEvent &event) override;
  void on3DRightMouseUp(const Gui3DMouseEvent &event) override;
  // The repeat of a held stroke (every 30 ms); a stale sequence stops it.
  void processActionTick(S32 sequence);
  S32 getActionSequence() const { return mActionSequence; }

  // ---- view ----
  void getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &lastGuiEvent) override;
  // Calls "onGuiUpdate" with the brush's and the selection's counts and
  // average heights.
  void updateGuiInfo() override;
  void renderScene(const RectI &updateRect) override;
  void renderSelection(const Selection &sel, bool fill, bool frame);
  void renderBorder();
  // Marks the squares interiors stand on empty; squares already empty
  // (cliff pieces, painted holes) stay so.
  void markEmptySquares();

  // ---- undo ----
  TerrainUndo *getCurrentUndo() { return mCurrentUndo.get(); }
  // What a stroke is about to change besides grid points: the cliff pieces
  // and water tiles of a square, and the zones of a point's square.
  void noteSquarePieces(const Point2I &square);
  void noteSquareZones(const GridInfo &info);
  bool processUndo(bool redo);
  S32 getUndoCount() const { return S32(mUndoList.size()); }
  S32 getRedoCount() const { return S32(mRedoList.size()); }

  // ---- whole-terrain operations ----
  // Copies one half (or triangle) of the grid onto the other, mirrored;
  // the index counts modulo 8. Undoable.
  void mirrorTerrain(S32 index);
  void clearModifiedFlags();
  // The material name slots and the base-material map.
  void setTerrainMaterials(const char *text);
  std::string getTerrainMaterials() const;
  S32 getNumTextures() const;
  const char *getTextureName(S32 n) const;
  void setLoneBaseMaterial(const char *name);
  void pushBaseMaterialInfo();
  void popBaseMaterialInfo();

  // ---- script fields ----
  F32 mAdjustHeightVal = 10.0f;
  F32 mSetHeightVal = 100.0f;
  F32 mScaleVal = 1.0f;
  F32 mSmoothFactor = 0.1f;
  F32 mSoftSelectRadius = 50.0f;
  StringTableEntry mSoftSelectFilter;
  bool mIsMissionDirty = false;
  bool mIsDirty = false;
  bool mEnableSoftBrushes = false;
  bool mBrushLocked = false;
  S32 mMaterialGroup = 0;
  bool mRenderBorder = true;
  F32 mBorderHeight = 10.0f;
  ColorI mBorderFillColor{0, 255, 0, 20};
  ColorI mBorderFrameColor{0, 255, 0, 128};
  bool mBorderLineMode = false;
  bool mSelectionHidden = false;
  bool mRenderVertexSelection = false;
  bool mProcessUsesBrush = false;
  StringTableEntry mSoftSelectDefaultFilter;
  F32 mAdjustHeightMouseScale = 0.1f;
  StringTableEntry mPaintMaterialName;

  // ---- zones ----
  ZoneList *getZoneList() const;
  Zone *getActiveZone() const { return mActiveZone; }
  void setActiveZone(Zone *zone) { mActiveZone = zone; }

private:
  using UndoList = std::vector<std::unique_ptr<TerrainUndo>>;
  void addUndo(UndoList &list, std::unique_ptr<TerrainUndo> record);
  void commitUndo();
  // Rebuilds the empty masks when squares' empty bits changed.
  void rebuildEmptyMasks();
  void growDirty(const Point2I &p);

  SimObjectPtr<TerrainBlock> mTerrain;
  bool mDirty = false;
  bool mMaterialDirty = false;
  bool mEmptySquaresChanged = false;
  RectI mDirtyRect{0, 0, 0, 0}; // point = min, extent = max

  Selection mSelection;
  std::unique_ptr<Brush> mBrush;
  Point2I mBrushSize{1, 1};
  std::vector<std::unique_ptr<TerrainAction>> mActions;
  TerrainAction *mCurrentAction = nullptr;
  S32 mPaintMaterial = -1;
  U8 mDetailProbabilities[TerrainFile::MaterialSlots][TerrainFile::TileVariants];
  bool mMouseDown = false;
  S32 mActionSequence = 0;
  Point3F mMousePos{0, 0, 0};
  GuiCursor *mArrowCursor = nullptr;
  GuiCursor *mCursor = nullptr;
  bool mCursorShown = true;

  std::unique_ptr<TerrainUndo> mCurrentUndo;
  UndoList mUndoList, mRedoList;

  struct MaterialInfo {
    StringTableEntry names[TerrainFile::MaterialSlots];
    std::vector<U8> baseMaterials;
  };
  std::vector<MaterialInfo> mMaterialInfoStack; // newest last
  Zone *mActiveZone = nullptr;
  void rebuildWholeFile();
};

// One kind of change applied to a set of grid points.
class TerrainAction {
public:
  enum Type { Begin = 0, Update = 1, End = 2, Process = 3 };

  explicit TerrainAction(TerrainEditor *editor) : mTerrainEditor(editor) {}
  virtual ~TerrainAction() = default;
  virtual const char *getName() const = 0;
  virtual void process(Selection *sel, const Gui3DMouseEvent &event, bool selChanged, Type type) = 0;
  virtual bool useMouseBrush() const { return true; }

protected:
  TerrainEditor *mTerrainEditor;
};
