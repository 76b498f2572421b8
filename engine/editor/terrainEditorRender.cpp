// The terrain editor's drawing: the selection, the brush, the zones and the
// terrain's border.
#include "editor/terrainEditor.h"

#include "dgl/dgl.h"
#include "math/mColor.h"
#include "platform/platformGL.h"
#include "terrain/zone.h"

#include <vector>

// Draws the filled selection, the outline of the mouse brush, the zones and the border, in that
// order. Without a terrain file nothing is drawn, so the calls below can rely on the block having
// one.
void TerrainEditor::renderScene(const RectI &)
{
  TerrainBlock *block = mTerrain;
  if (!block || !block->getFile())
    return;
  if (!mSelectionHidden)
    renderSelection(mSelection, true, false);
  if (mCurrentAction && mCurrentAction->useMouseBrush() && !mBrush->empty())
    renderSelection(*mBrush, false, true);
  if (ZoneList *zones = getZoneList())
    zones->render(block);
  if (mRenderBorder)
    renderBorder();
}

// Turns the squares of sel into four coloured corners apiece and draws them as filled quads, as
// outlines, or as both. An empty selection returns early, since verts[0] is read further down.
void TerrainEditor::renderSelection(const Selection &sel, bool fill, bool frame)
{
  if (sel.empty())
    return;
  struct Vertex {
    F32 x, y, z;
    U8 r, g, b, a;
  };
  std::vector<Vertex> verts;
  verts.reserve(size_t(sel.size()) * 4);
  for (S32 i = 0; i < sel.size(); i++) {
    const GridInfo &info = sel[i];
    const Point2I p = info.gridPoint;
    Point3F corners[4];
    bool inside;
    // Vertex mode draws a flat square, 2 by 2 world units, centred on the grid point. Otherwise
    // the quad joins the four grid points of the square and follows their heights.
    if (mRenderVertexSelection) {
      Point3F c;
      inside = gridToWorld(p, c);
      const F32 off[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (S32 k = 0; k < 4; k++)
        corners[k].set(c.x + off[k][0], c.y + off[k][1], c.z);
    } else {
      inside = gridToWorld(p, corners[0]);
      gridToWorld(Point2I(p.x + 1, p.y), corners[1]);
      gridToWorld(Point2I(p.x + 1, p.y + 1), corners[2]);
      gridToWorld(Point2I(p.x, p.y + 1), corners[3]);
    }
    // Blue stays where gridToWorld reports the square's own point as outside. Inside, the colour
    // runs from green to red with the weight: 0.25 gives (0.25, 0.75, 0), stored as the bytes 63,
    // 191, 0. A weight outside 0 to 1 shows as full red.
    ColorF colour(0, 0, 1, 1);
    if (inside) {
      const F32 w = info.weight;
      if (w < 0.0f || w > 1.0f)
        colour.set(1, 0, 0, 1);
      else
        colour.set(w, 1.0f - w, 0, 1);
    }
    const ColorI bytes(U8(colour.red * 255.0f), U8(colour.green * 255.0f), U8(colour.blue * 255.0f),
                       U8(colour.alpha * 255.0f));
    for (const Point3F &c : corners)
      verts.push_back({c.x, c.y, c.z, bytes.red, bytes.green, bytes.blue, bytes.alpha});
  }
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // Both pointers lead into verts, so the vector must stay unchanged until the last glDrawArrays.
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &verts[0].x);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), &verts[0].r);
  if (fill)
    glDrawArrays(GL_QUADS, 0, GLsizei(verts.size()));
  glDisable(GL_BLEND);
  if (frame)
    for (GLint i = 0; i < GLint(verts.size()); i += 4)
      glDrawArrays(GL_LINE_LOOP, i, 4);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

void TerrainEditor::renderBorder()
{
  TerrainBlock *block = mTerrain;
  TerrainFile *file = block ? block->getFile() : nullptr;
  if (!file)
    return;
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (mBorderLineMode) {
    glColor4ub(mBorderFrameColor.red, mBorderFrameColor.green, mBorderFrameColor.blue, mBorderFrameColor.alpha);
    glBegin(GL_LINE_STRIP);
    // The four runs of BlockSize steps go round the grid and come back to (0, 0), so the line
    // strip closes itself while it follows the ground.
    const Point2I steps[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    Point2I p(0, 0);
    Point3F w;
    block->gridToWorld(p, w);
    glVertex3f(w.x, w.y, w.z);
    for (const Point2I &step : steps)
      for (S32 i = 0; i < TerrainFile::BlockSize; i++) {
        p = p + step;
        block->gridToWorld(p, w);
        glVertex3f(w.x, w.y, w.z);
      }
    glEnd();
    glDisable(GL_BLEND);
    return;
  }
  glEnable(GL_DEPTH_TEST);
  // maxHeight counts in 1/32 of a world unit: 3200 with an mBorderHeight of 10 puts the top of the
  // walls at 110.
  const F32 top = F32(file->findSquare(TerrainFile::MaxLevel, 0, 0)->maxHeight) / 32.0f + mBorderHeight;
  const Point3F origin = block->getOrigin();
  const F32 x0 = origin.x, y0 = origin.y;
  const F32 x1 = x0 + block->getSquareSize() * 256.0f, y1 = y0 + block->getSquareSize() * 256.0f;
  const F32 walls[4][4] = {{x0, y0, x1, y0}, {x0, y1, x1, y1}, {x0, y0, x0, y1}, {x1, y0, x1, y1}};
  for (S32 pass = 0; pass < 2; pass++) {
    const ColorI &c = pass == 0 ? mBorderFrameColor : mBorderFillColor;
    glColor4ub(c.red, c.green, c.blue, c.alpha);
    for (const auto &wall : walls) {
      glBegin(pass == 0 ? GL_LINE_LOOP : GL_QUADS);
      glVertex3f(wall[0], wall[1], 0.0f);
      glVertex3f(wall[2], wall[3], 0.0f);
      glVertex3f(wall[2], wall[3], top);
      glVertex3f(wall[0], wall[1], top);
      glEnd();
    }
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
}
