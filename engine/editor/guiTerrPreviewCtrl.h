// GuiTerrPreviewCtrl: a top-down preview of a whole terrain (a texture the
// terraformer hands over), tiled so that any point can come to the corner,
// with marks for the world origin, the tile corners and the camera's
// heading. Scripts pan it by two offsets, the root and the origin; both are
// kept with y negated and read and written as (x, -y).
#pragma once

#include "dgl/textureHandle.h"
#include "gui/core/guiControl.h"
#include "math/mPoint.h"

class GuiTerrPreviewCtrl : public GuiControl {
  typedef GuiControl Parent;

public:
  DECLARE_CONOBJECT(GuiTerrPreviewCtrl);
  GuiTerrPreviewCtrl() = default;
  ~GuiTerrPreviewCtrl() override;

  void reset() override;
  void onRender(Point2I offset, const RectI &updateRect) override;
  bool onWake() override { return Parent::onWake(); }
  void onSleep() override { Parent::onSleep(); }

  // Holds (and locks) a new texture, letting the old one go.
  void setBitmap(const TextureHandle &handle);
  const TextureHandle &getBitmap() const { return mTexture; }

  // Script views of the offsets (y as the scripts see it).
  void setRoot();
  // (+ 0 turns a negated 0 into 0.)
  Point2F getRoot() const { return Point2F(mRoot.x, -mRoot.y + 0.0f); }
  void setOrigin(F32 x, F32 y) { mOrigin.set(x, -y); }
  Point2F getOrigin() const { return Point2F(mOrigin.x, -mOrigin.y + 0.0f); }
  void setValue(F32 rx, F32 ry, F32 ox, F32 oy);

  // The mappings of one render (terrainSize and camera as last seen).
  Point2F wrap(const Point2F &p) const;
  Point2F textureOrigin(const Point2F &p) const;
  Point2F worldToPreview(const Point2F &p) const;
  F32 terrainSize() const { return mTerrainSize; }
  // terrainSize from the "Terrain" object (2048 without one) and the camera
  // from the camera query.
  void updateView();

private:
  TextureHandle mTexture;
  Point2F mRoot{0.0f, 0.0f};
  Point2F mOrigin{0.0f, 0.0f};
  Point2F mHalfSize{1024.0f, 1024.0f};
  Point2F mCamera{0.0f, 0.0f};
  Point2F mHeading{0.0f, 1.0f};
  F32 mTerrainSize = 2048.0f;
};
