// TSWater: the game's flat water tile over one terrain square, drawn
// translucent with an animated texture. A client-side object: never ghosted,
// never scoped. While it exists it restricts the 4 x 4 detail cells under it
// to walking. Its kinds (shallow, deep, free) share one colour, frame period,
// texture base name and 15 frames per kind, which scripts set and saved
// games keep.
#pragma once

#include "dgl/textureHandle.h"
#include "math/mColor.h"
#include "sim/sceneObject.h"
#include "core/tVector.h"

class TSWater : public SceneObject {
  typedef SceneObject Parent;

public:
  enum { StaticObjectType = 0x1, WaterObjectType = 0x40, UpdateMask = 1 };
  enum Kind { Base = 0, Shallow = 1, Deep = 2, Free = 3 };
  static constexpr S32 FrameCount = 15;

  // What every tile of a kind shares.
  struct KindState {
    explicit KindState(const ColorF &c) : color(c) {}
    ColorF color;
    U32 framePeriod = 200;
    StringTableEntry baseName = nullptr;
    TextureHandle frames[FrameCount];
    bool renderSetUp = false; // the set-up of this pass changed the state
  };

  DECLARE_CONOBJECT(TSWater);
  TSWater();
  static void initPersistFields();
  static void consoleInit();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;

  virtual S32 getWaterType() const { return Base; }
  virtual S32 getRenderSortType() const;
  virtual U32 getFramePeriod() const;
  virtual ColorF getColor() const;

  bool isSquareMarked(const Point2I &square) const;

  // The shared state of kind 1-3, null for other kinds.
  static KindState *kindState(S32 kind);
  // The frames' base name of kind 1-3 (the default until one is set), null
  // for other kinds.
  static StringTableEntry kindBaseName(S32 kind);
  // Loads frames base name + "00" .. "14" + ".JPG" up to the first missing one.
  static void loadFrames(S32 kind);
  static void releaseFrames(S32 kind);
  static void setupRender(S32 kind, SceneState *state);
  // Advances the shared frame index once the kind's period has run out,
  // then undoes the pass's set-up; now in milliseconds.
  static void advanceFrame(S32 kind, U32 now);
  static S32 getFrameIndex() { return smFrameIndex; }
  static void setFrameIndex(S32 index, U32 lastAdvance);

  static F32 smSquareSize;

  bool mark = false;
  Vector<Point2I> points;

protected:
  // The 4 x 4 detail cells from the one under the tile, clamped to the grid.
  void detailCells(S32 &x0, S32 &y0, S32 &x1, S32 &y1) const;


  static S32 smFrameIndex;
  static U32 smLastAdvance;
};

class TSShallowWater : public TSWater {
  typedef TSWater Parent;

public:
  DECLARE_CONOBJECT(TSShallowWater);
  S32 getWaterType() const override { return Shallow; }
};

class TSDeepWater : public TSWater {
  typedef TSWater Parent;

public:
  DECLARE_CONOBJECT(TSDeepWater);
  S32 getWaterType() const override { return Deep; }
};

class TSFreeWater : public TSWater {
  typedef TSWater Parent;

public:
  DECLARE_CONOBJECT(TSFreeWater);
  S32 getWaterType() const override { return Free; }
};
