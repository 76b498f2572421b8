// The fog of war: a layer of vertices over the object or detail grid that
// sit low where the player has not looked and rise where the player's
// objects have seen. FogScene (one for the game) holds at most one layer;
// each game object's data block gives a sight range and a SightGrid of
// reveal strengths.
#pragma once

#include <vector>

#include "math/mPoint.h"
#include "platform/types.h"

namespace bf2terr {
class GridObject;
}

// Reveal strengths, rows of `width` values from 0 (none) to 1 (full); row j,
// column i applies j cells along y and i along x from a reveal's low corner.
class SightGrid {
public:
  explicit SightGrid(S32 width) : width(width > 0 ? width : 0) {}
  virtual ~SightGrid() = default;
  // Appends a row of the text's numbers; columns the text does not reach are 0.
  void parseRow(const char *text);

  std::vector<std::vector<F32>> rows;
  S32 width;
};

class FogLayer {
public:
  struct Vertex {
    Point3F point; // as drawn
    F32 ground;    // the terrain height when the layer was built
  };
  enum { ObjectResolution = 0, DetailResolution = 1, NotBuilt = 2 };

  virtual ~FogLayer() = default;
  // One vertex per cell of the chosen grid, at the fogged height.
  bool build(S32 resolution);
  // Raises the vertices of the cells round a point by the sight grid's
  // strengths; a vertex never sinks, so a weaker reveal keeps a stronger one.
  void reveal(const Point3F &point, F32 radius, const SightGrid &sight);
  // Moves the vertices that sit at the old height.
  void setFoggedHeight(F32 h);
  void setRevealedHeight(F32 h);
  void render();

  const Vertex *getVertex(S32 x, S32 y) const;

  std::vector<Vertex> vertices;
  S32 resolution = NotBuilt;
  F32 foggedHeight = 0.0f;
  F32 revealedHeight = 50.0f;
  S32 rowWidth = 0;
};

// The game has one: constructing it makes it the scene GetSingleton hands
// out, destroying it clears that; a second one or a missing one is a fatal
// assertion.
class FogScene {
public:
  FogScene();
  virtual ~FogScene();
  FogScene(const FogScene &) = delete;
  FogScene &operator=(const FogScene &) = delete;
  static FogScene *GetSingleton();

  bool createLayer();
  void destroyLayer();
  void unfogObject(bf2terr::GridObject *object);
  virtual void render();

  FogLayer *layer = nullptr;
  S32 function = 0;
  bool useObjGrid = true;
  F32 startDistance = 0.0f, endDistance = 0.0f;

  // The play view's saved model-view matrix (16 doubles), null without the
  // play view; the game fills it.
  static const F64 *(*smPlayViewMatrix)();

private:
  static inline FogScene *smInstance = nullptr;
};
