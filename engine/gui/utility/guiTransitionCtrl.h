// GuiVectorFieldCtrl: a test control for the screen-warp machinery. It owns
// a 16 x 21 vector field filled with a swirl, a dynamic texture that follows
// its screen rectangle and a test texture, and adds a faint green tint over
// its rectangle. Children are not drawn.
#pragma once

#include "dgl/gDynamicTexture.h"
#include "dgl/gVectorField.h"
#include "gui/shiny/guiTickCtrl.h"

class GuiVectorFieldCtrl : public GuiTickCtrl {
  typedef GuiTickCtrl Parent;

public:
  DECLARE_CONOBJECT(GuiVectorFieldCtrl);
  ~GuiVectorFieldCtrl() override;

  bool onAdd() override;
  void onRemove() override;
  void resize(const Point2I &newPosition, const Point2I &newExtent) override;
  void onRender(Point2I offset, const RectI &updateRect) override;

  // The swirl for point (i, j) of the field with incoming (u, v).
  static void swirl(S32 i, S32 j, GVectorField *field, Point2F *vector);
  static Point2F swirlAt(S32 i, S32 j, S32 width, S32 height, Point2F uv);
  GVectorField *getField() const { return mField; }

protected:
  GVectorField *mField = nullptr;
  GDynamicTexture mCapture;
  F32 mBorderColor[4] = {0, 0, 0, 0};
  TextureHandle *mTestTexture = nullptr;
};
