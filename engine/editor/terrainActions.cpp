/*
 * Implements the terrain editor's tools, which select grid points, change heights, paint materials
 * and set flags or zones. createAll builds one object per tool name, and some classes serve two or
 * more names through constructor arguments. A tool's process gets a set of point records, the
 * mouse event, whether that set changed, and the stage of the stroke. Tools that change the
 * terrain put the old record into the current undo, if there is one, then edit it, write it back
 * through the editor and rebuild the dirty region. The select tools instead edit the editor's own
 * selection.
 */
#include "editor/terrainActions.h"

#include <cmath>

#include "gui/core/guiCanvas.h"
#include "math/mPlane.h"
#include "terrain/zone.h"

namespace {

// Both are bits of GridInfo::materialFlags.
constexpr U16 FlagEmpty = 0x08;
constexpr U16 FlagModified = 0x80;

// The frame most changing actions share: with a changed selection, every
// record goes into the stroke's undo record, is changed and written back.
template <class F> void forEachChanged(TerrainEditor *editor, Selection *sel, bool selChanged, F &&change)
{
  if (!selChanged)
    return;
  for (S32 i = 0; i < sel->size(); i++) {
    // Taken by reference, so the caller's set holds the new values as well as the terrain.
    GridInfo &info = (*sel)[i];
    // Must come before the change, or the undo would hold the new values.
    if (Selection *undo = editor->getCurrentUndo())
      undo->add(info);
    change(info);
    editor->setGridInfo(info);
  }
  // Once after the loop, so that a large brush costs one rebuild and not one per point.
  editor->rebuildDirtyRegion();
}

class SelectAction : public TerrainAction {
public:
  using TerrainAction::TerrainAction;
  const char *getName() const override { return "select"; }
  void process(Selection *sel, const Gui3DMouseEvent &event, bool selChanged, Type type) override
  {
    Selection &selection = mTerrainEditor->getSelection();
    // The selection cannot be merged into itself: removing from it or adding to it while walking
    // it would upset the loop.
    if (sel == &selection || type == Process || !selChanged)
      return;
    for (S32 i = 0; i < sel->size(); i++) {
      const GridInfo &given = (*sel)[i];
      // Either of these modifier bits turns the action from adding into removing.
      if (event.modifier & 0x0C) {
        selection.remove(given);
        continue;
      }
      // A point already selected can only gain: it stays primary once it is, and keeps the larger
      // weight. So 0.3 met by 0.7 becomes 0.7, and met by 0.2 stays 0.3.
      GridInfo present;
      if (selection.getInfo(given.gridPoint, present)) {
        if (!present.primarySelect)
          present.primarySelect = given.primarySelect;
        if (present.weight < given.weight)
          present.weight = given.weight;
        selection.setInfo(present);
      } else
        selection.add(given);
    }
  }
};

class SoftSelectAction : public TerrainAction {
public:
  using TerrainAction::TerrainAction;
  const char *getName() const override { return "softSelect"; }
  void process(Selection *sel, const Gui3DMouseEvent &, bool selChanged, Type type) override
  {
    Selection &selection = mTerrainEditor->getSelection();
    TerrainBlock *block = mTerrainEditor->getTerrainBlock();
    // The loop below adds points to the selection, so when that is also the input, a copy is
    // walked instead.
    Selection copy;
    if (sel == &selection) {
      copy = selection;
      sel = &copy;
    }
    // The curve is read at these two stages and kept in mFilter, so a changed setting does not
    // affect a stroke already under way.
    if (type == Begin || type == Process) {
      const char *text = mTerrainEditor->mSoftSelectFilter ? mTerrainEditor->mSoftSelectFilter : "";
      mFilter.set(1, &text);
    }
    const F32 radius = mTerrainEditor->mSoftSelectRadius;
    // A radius of 0 would also make d / radius below a division by zero.
    if (!selChanged || radius == 0.0f || !block)
      return;
    const F32 squareSize = F32(block->getSquareSizeField());
    // The loops run from c - r + 1 to c + r - 1. With radius 20 and squares of 8, r is 3 and they
    // cover two points each way, since the third would lie at 24.
    const S32 r = S32(radius / squareSize) + 1;
    for (S32 s = 0; s < sel->size(); s++) {
      GridInfo source = (*sel)[s];
      // The given points become the primary ones, with the curve's value at distance 0.
      source.primarySelect = true;
      source.weight = mFilter.getValue(0.0f);
      // When add refuses the record, setInfo stores it over the present one.
      if (!selection.add(source))
        selection.setInfo(source);
      const Point2I c = source.gridPoint;
      for (S32 i = c.x - r + 1; i < c.x + r; i++)
        for (S32 j = c.y - r + 1; j < c.y + r; j++) {
          // Points off the 256 x 256 grid are dropped, not wrapped.
          if (i < 0 || j < 0 || i > 255 || j > 255)
            continue;
          // Grid steps times the square size give a distance in the same unit as the radius.
          const F32 d = std::sqrt(F32((i - c.x) * (i - c.x) + (j - c.y) * (j - c.y))) * squareSize;
          if (d > radius)
            continue;
          const F32 v = mFilter.getValue(d / radius);
          GridInfo present;
          if (selection.getInfo(Point2I(i, j), present)) {
            // Primary points keep their weight, and others only take a larger one. Where the reach
            // of two sources overlaps, the stronger influence remains.
            if (!present.primarySelect && v > present.weight) {
              present.weight = v;
              selection.setInfo(present);
            }
          } else {
            GridInfo info;
            mTerrainEditor->getGridInfo(Point2I(i, j), info);
            info.weight = v;
            info.primarySelect = false;
            selection.add(info);
          }
        }
    }
  }

private:
  Filter mFilter;
};

class OutlineSelectAction : public TerrainAction {
public:
  using TerrainAction::TerrainAction;
  const char *getName() const override { return "outlineSelect"; }
  bool useMouseBrush() const override { return false; }
  void process(Selection *, const Gui3DMouseEvent &event, bool, Type type) override
  {
    if (type != Begin)
      return;
    // Without one of these modifier bits a press starts a fresh selection; with one the old
    // selection stays.
    if (!(event.modifier & 0x03))
      mTerrainEditor->getSelection().reset();
    mLastEvent = event;
  }

private:
  Gui3DMouseEvent mLastEvent;
};

class PaintMaterialAction : public TerrainAction {
public:
  using TerrainAction::TerrainAction;
  const char *getName() const override { return "paintMaterial"; }
  void process(Selection *sel, const Gui3DMouseEvent &, bool selChanged, Type) override
  {
    const S32 m = mTerrainEditor->getPaintMaterialIndex();
    // The range check protects materialAlpha[m] below.
    if (!selChanged || m < 0 || m >= TerrainFile::MaterialSlots)
      return;
    for (S32 i = 0; i < sel->size(); i++) {
      GridInfo &info = (*sel)[i];
      if (info.gridPoint.x < 0 || info.gridPoint.y < 0)
        continue;
      if (Selection *undo = mTerrainEditor->getCurrentUndo())
        undo->add(info);
      info.materialChanged = true;
      // Painting ignores the brush's soft edge: each point gets full weight.
      info.weight = 1.0f;
      // Unless the material is already at 255, it takes the whole point and the other slots drop
      // to 0.
      if (info.materialAlpha[m] < 255)
        for (S32 k = 0; k < TerrainFile::MaterialSlots; k++)
          info.materialAlpha[k] = k == m ? 255 : 0;
      // Chosen anew for each point, even where the alphas stayed as they were.
      info.detailIndex = mTerrainEditor->pickDetailIndex(m);
      mTerrainEditor->setGridInfo(info);
    }
    mTerrainEditor->rebuildDirtyRegion();
  }
};

// Raise (sign 1) or lower (sign -1) toward a cap one step from the brush
// centre's height; on every call.
class StepHeightAction : public TerrainAction {
public:
  StepHeightAction(TerrainEditor *editor, F32 sign) : TerrainAction(editor), mSign(sign) {}
  const char *getName() const override { return mSign > 0 ? "raiseHeight" : "lowerHeight"; }
  void process(Selection *sel, const Gui3DMouseEvent &, bool, Type) override
  {
    // Only a Brush has the position needed for the centre, so another kind of selection does
    // nothing.
    Brush *brush = dynamic_cast<Brush *>(sel);
    if (!brush)
      return;
    GridInfo centre;
    // Read before the loop, so the cap stays fixed while this pass changes the points, the centre
    // among them.
    mTerrainEditor->getGridInfo(brush->getPosition(), centre);
    const F32 delta = mTerrainEditor->mAdjustHeightVal * 0.033333335f * mSign;
    // With the centre at 100 and a delta of 1 the cap is 101: a point at 100.8 with weight 1 stops
    // at 101, and one at 105 is not raised. For lowering, delta is negative and the cap lies below
    // the centre.
    F32 limit = centre.height + delta;
    if (mSign < 0 && limit < 0.0f)
      limit = 0.0f;
    for (S32 i = 0; i < sel->size(); i++) {
      GridInfo &info = (*sel)[i];
      // Cliff-bound points are passed over before the undo, so they are neither recorded nor
      // written.
      if (TerrainEditor::isCliffBound(info.gridPoint))
        continue;
      if (Selection *undo = mTerrainEditor->getCurrentUndo())
        undo->add(info);
      if (mSign > 0 && info.height < limit) {
        info.height += info.weight * delta;
        if (info.height > limit)
          info.height = limit;
      } else if (mSign < 0 && info.height > limit) {
        info.height += info.weight * delta;
        if (info.height < limit)
          info.height = limit;
      }
      mTerrainEditor->setGridInfo(info);
    }
    mTerrainEditor->rebuildDirtyRegion();
  }

private:
  F32 mSign;
};

class SetHeightAction : public TerrainAction {
public:
  using TerrainAction::TerrainAction;
  const char *getName() const override { return "setHeight"; }
  void process(Selection *sel, const Gui3DMouseEvent &, bool selChanged, Type) override
  {
    // The value is read once per call and set outright; the records' weights play no part.
    const F32 h = mTerrainEditor->mSetHeightVal;
    forEachChanged(mTerrainEditor, sel, selChanged, [h](GridInfo &info) { info.height = h; });
  }
};

class ScaleHeightAction : public TerrainAction {
public:
  using TerrainAction::TerrainAction;
  const char *getName() const override { return "scaleHeight"; }
  void process(Selection *sel, const Gui3DMouseEvent &, bool selChanged, Type) override
  {
    // As with setHeight, weights are ignored, so points at the brush's edge scale as much as those
    // at its centre.
    const F32 s = mTerrainEditor->mScaleVal;
    forEachChanged(mTerrainEditor, sel, selChanged, [s](GridInfo &info) { info.height *= s; });
  }
};

// Sets or clears one bit of the square flag word.
class FlagAction : public TerrainAction {
public:
  FlagAction(TerrainEditor *editor, const char *name, U16 bit, bool on, bool missionDirty)
      : TerrainAction(editor), mName(name), mBit(bit), mOn(on), mMissionDirty(missionDirty)
  {
  }
  const char *getName() const override { return mName; }
  void process(Selection *sel, const Gui3DMouseEvent &, bool selChanged, Type) override
  {
    // Set before the selection check, so the mission counts as changed even when no record is
    // touched.
    if (mMissionDirty)
      mTerrainEditor->mIsMissionDirty = true;
    forEachChanged(mTerrainEditor, sel, selChanged, [this](GridInfo &info) {
      // The operators promote to int, hence the casts back to the 16-bit word.
      info.materialFlags = mOn ? U16(info.materialFlags | mBit) : U16(info.materialFlags & ~mBit);
    });
  }

private:
  // Stored as a bare pointer, so the name must outlive the action; createAll passes string
  // literals.
  const char *mName;
  U16 mBit;
  bool mOn, mMissionDirty;
};

class FlattenHeightAction : public TerrainAction {
public:
  using TerrainAction::TerrainAction;
  const char *getName() const override { return "flattenHeight"; }
  void process(Selection *sel, const Gui3DMouseEvent &, bool selChanged, Type) override
  {
    if (sel->empty() || !selChanged)
      return;
    F32 sum = 0.0f;
    S32 count = 0;
    // Only primary points set the target height. Cliff-bound ones count here too, though they are
    // not moved below.
    for (S32 i = 0; i < sel->size(); i++)
      if ((*sel)[i].primarySelect) {
        sum += (*sel)[i].height;
        count++;
      }
    if (!count) // no primary point: nothing to flatten toward
      return;
    const F32 m = sum / F32(count);
    for (S32 i = 0; i < sel->size(); i++) {
      GridInfo &info = (*sel)[i];
      if (TerrainEditor::isCliffBound(info.gridPoint))
        continue;
      if (Selection *undo = mTerrainEditor->getCurrentUndo())
        undo->add(info);
      // Primary points go straight to the mean and others part of the way. With primaries at 10
      // and 20 the mean is 15, and a secondary point at 5 with weight 0.5 moves to 10.
      info.height = info.primarySelect ? m : info.height + (m - info.height) * info.weight;
      mTerrainEditor->setGridInfo(info);
    }
    mTerrainEditor->rebuildDirtyRegion();
  }
};

class SmoothHeightAction : public TerrainAction {
public:
  using TerrainAction::TerrainAction;
  const char *getName() const override { return "smoothHeight"; }
  void process(Selection *sel, const Gui3DMouseEvent &, bool selChanged, Type) override
  {
    if (sel->empty() || !selChanged)
      return;
    F32 sum = 0.0f;
    // One pass records and sums all the old heights before the second changes any, so the mean
    // does not depend on the order of points.
    for (S32 i = 0; i < sel->size(); i++) {
      if (Selection *undo = mTerrainEditor->getCurrentUndo())
        undo->add((*sel)[i]);
      sum += (*sel)[i].height;
    }
    const F32 m = sum / F32(sel->size());
    // A reference, so the clamp to 0..1 also corrects the editor's stored setting.
    F32 &factor = mTerrainEditor->mSmoothFactor;
    factor = factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
    for (S32 i = 0; i < sel->size(); i++) {
      GridInfo &info = (*sel)[i];
      if (TerrainEditor::isCliffBound(info.gridPoint))
        continue;
      // With factor 0.5, weight 0.5 and mean 20, a height of 10 becomes 10 + 0.5 * (10 * 0.5) =
      // 12.5.
      info.height += factor * ((m - info.height) * info.weight);
      mTerrainEditor->setGridInfo(info);
    }
    mTerrainEditor->rebuildDirtyRegion();
  }
};

// Dragging the mouse up and down moves the points up and down, along a
// vertical plane through the pressed point that faces the camera.
class BrushAdjustHeightAction : public TerrainAction {
public:
  using TerrainAction::TerrainAction;
  const char *getName() const override { return "brushAdjustHeight"; }
  void process(Selection *sel, const Gui3DMouseEvent &event, bool, Type type) override
  {
    TerrainBlock *block = mTerrainEditor->getTerrainBlock();
    if (!block)
      return;
    if (type == Begin) {
      Point3F hit;
      // Later stages do nothing unless this press hit the terrain.
      mValid = mTerrainEditor->collide(event, hit);
      if (!mValid) // a press that misses the terrain gives no plane
        return;
      mTerrainEditor->mBrushLocked = true;
      if (Canvas)
        Canvas->mouseLock(mTerrainEditor);
      mMouseStart = mLastMouse = event.mousePoint;
      // Column 2 is the block's up axis, along which the drag is measured.
      block->getTransform().getColumn(2, mUp);
      Point3F forward;
      EditTSCtrl::smCamMatrix.getColumn(1, forward);
      Point3F side = mCross(forward, mUp);
      if (side.len() > 0.0f)
        side.normalize();
      // Perpendicular to the up axis, so the plane contains that axis and moving the mouse up or
      // down slides along it.
      const Point3F normal = mCross(mUp, side);
      mPlane.set(hit, normal);
      mStartHeight = mDot(mUp, hit);
      for (S32 i = 0; i < sel->size(); i++) {
        GridInfo &info = (*sel)[i];
        if (Selection *undo = mTerrainEditor->getCurrentUndo())
          undo->add(info);
        // Updates work from this saved height and not from the last one, so repeated mouse events
        // do not add up.
        info.startHeight = info.height;
      }
    } else if (type == Update && mValid) {
      const Point3F end = event.pos + event.vec * 1000.0f;
      // The result is a fraction of the segment from the eye to 1000 units ahead; a huge value
      // means that the ray does not meet the plane.
      const F32 t = mPlane.intersect(event.pos, end);
      if (t > 1e19f)
        return;
      const Point3F at = event.pos + (end - event.pos) * t;
      const F32 delta = mDot(mUp, at) - mStartHeight;
      for (S32 i = 0; i < sel->size(); i++) {
        GridInfo &info = (*sel)[i];
        // A point that started at 100 with weight 0.5 and a drag of 20 goes to 110. The result is
        // then held within 0 to 2047.
        F32 h = info.weight * delta + info.startHeight;
        info.height = h < 0.0f ? 0.0f : (h > 2047.0f ? 2047.0f : h);
        if (!TerrainEditor::isCliffBound(info.gridPoint))
          mTerrainEditor->setGridHeightWithEdge(info);
      }
      mTerrainEditor->rebuildDirtyRegion();
      mLastMouse = event.mousePoint;
    } else if (type == End && mValid) {
      // Releases the lock taken at the press and puts the cursor back where the drag began.
      if (Canvas) {
        Canvas->mouseUnlock(mTerrainEditor);
        Canvas->setCursorPos(mMouseStart);
      }
      mValid = false;
    }
  }

protected:
  PlaneF mPlane;
  Point3F mUp{0, 0, 1};
  F32 mStartHeight = 0.0f;
  Point2I mMouseStart{0, 0}, mLastMouse{0, 0};
  // True from a press that hit the terrain until its End, and so also the sign that there is a
  // plane to drag along.
  bool mValid = false;
};

// brushAdjustHeight on the editor's selection.
class AdjustHeightAction : public BrushAdjustHeightAction {
public:
  using BrushAdjustHeightAction::BrushAdjustHeightAction;
  const char *getName() const override { return "adjustHeight"; }
  bool useMouseBrush() const override { return false; }
  void process(Selection *, const Gui3DMouseEvent &event, bool selChanged, Type type) override
  {
    // The incoming set is ignored. The start heights live in the selection's own records, so these
    // must last from Begin through the final Update.
    BrushAdjustHeightAction::process(&mTerrainEditor->getSelection(), event, selChanged, type);
  }
};

// Puts the selection's squares into the active zone, or takes them out.
class ZoneAction : public TerrainAction {
public:
  ZoneAction(TerrainEditor *editor, bool paint) : TerrainAction(editor), mPaint(paint) {}
  const char *getName() const override { return mPaint ? "paintZone" : "deleteZone"; }
  void process(Selection *sel, const Gui3DMouseEvent &, bool selChanged, Type) override
  {
    if (selChanged) {
      Zone *zone = mTerrainEditor->getActiveZone();
      // Without an active zone only the error is printed, and no record is changed.
      if (!zone)
        Con::errorf("Active Zone not created. Please create a zone");
      else
        for (S32 i = 0; i < sel->size(); i++) {
          GridInfo &info = (*sel)[i];
          if (Selection *undo = mTerrainEditor->getCurrentUndo())
            undo->add(info);
          // Called while the record still has its old zones, before the lines below add or remove
          // one.
          mTerrainEditor->noteSquareZones(info);
          if (mPaint)
            info.addZone(zone);
          else
            info.removeZone(zone);
          mTerrainEditor->setGridInfo(info);
        }
    }
    // Outside the check, so it runs on calls with an unchanged selection as well.
    mTerrainEditor->rebuildDirtyRegion();
  }

private:
  bool mPaint;
};

class SetMaterialGroupAction : public TerrainAction {
public:
  using TerrainAction::TerrainAction;
  const char *getName() const override { return "setMaterialGroup"; }
  void process(Selection *sel, const Gui3DMouseEvent &, bool selChanged, Type) override
  {
    // The cast keeps the low eight bits, so a group of 256 would become 0.
    const U8 group = U8(mTerrainEditor->mMaterialGroup);
    forEachChanged(mTerrainEditor, sel, selChanged, [group](GridInfo &info) {
      // Squares given a group are also marked modified, with the same bit that setModified sets.
      info.materialFlags |= FlagModified;
      info.baseMaterial = group;
    });
  }
};

} // namespace

void TerrainActions::createAll(TerrainEditor *editor, std::vector<std::unique_ptr<TerrainAction>> &out)
{
  // Actions are appended and out is not cleared, so a second call would add a second set. The list
  // owns them, while each keeps using the editor it was given, which must therefore outlive them.
  out.push_back(std::make_unique<SelectAction>(editor));
  out.push_back(std::make_unique<SoftSelectAction>(editor));
  out.push_back(std::make_unique<OutlineSelectAction>(editor));
  out.push_back(std::make_unique<PaintMaterialAction>(editor));
  out.push_back(std::make_unique<StepHeightAction>(editor, 1.0f));
  out.push_back(std::make_unique<StepHeightAction>(editor, -1.0f));
  out.push_back(std::make_unique<SetHeightAction>(editor));
  // The last two arguments are the bit's new state and whether to mark the mission dirty. The
  // empty flags do mark it, unlike the modified flags further down.
  out.push_back(std::make_unique<FlagAction>(editor, "setEmpty", FlagEmpty, true, true));
  out.push_back(std::make_unique<FlagAction>(editor, "clearEmpty", FlagEmpty, false, true));
  out.push_back(std::make_unique<ScaleHeightAction>(editor));
  out.push_back(std::make_unique<BrushAdjustHeightAction>(editor));
  out.push_back(std::make_unique<AdjustHeightAction>(editor));
  out.push_back(std::make_unique<FlattenHeightAction>(editor));
  out.push_back(std::make_unique<SmoothHeightAction>(editor));
  out.push_back(std::make_unique<SetMaterialGroupAction>(editor));
  out.push_back(std::make_unique<FlagAction>(editor, "setModified", FlagModified, true, false));
  out.push_back(std::make_unique<FlagAction>(editor, "clearModified", FlagModified, false, false));
  out.push_back(std::make_unique<ZoneAction>(editor, true));
  out.push_back(std::make_unique<ZoneAction>(editor, false));
}
