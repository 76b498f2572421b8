/*
 * Draws a map picture with icons for buildings and characters and a frame for the camera's view,
 * and turns clicks on it into camera moves. Render stores the screen and world rectangles first,
 * since the conversions between the two, the icons and the mouse code all read them. Icons are
 * gathered anew each frame; most objects outside the player's team need a tracked object nearby to
 * appear. The tracked list and the two fog textures are shared by the whole process and are also
 * driven through hooks. The picture name and the travel switch are written to saved games.
 */
#include "game/UI/kvMinimap.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "dgl/dgl.h"
#include "dgl/gBitmap.h"
#include "game/Saving/kvSaveManager.h"
#include "game/UI/cCmpGodCam.h"
#include "game/UI/kvCamera.h"
#include "game/UI/kvControl.h"
#include "game/UI/mapInfo.h"
#include "game/UI/uiGameQuery.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/kvChainObj.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "game/gameConnection.h"
#include "gui/core/guiTypes.h"
#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "console/core/mathTypes.h"
#include "platform/platformGL.h"
#include "src/kvg/HookList.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVMinimap);

KVMinimap::AngleValidator KVMinimap::angleValidator;
KVMinimap::IconValidator KVMinimap::iconValidator;
namespace {
Point2F chainCentreOffset(KVGameObj *object)
{
  // Starts at zero so that the result is defined even if the query writes nothing.
  Point2F offset(0.0f, 0.0f);
  GameQuery::ChainCentreOffset(object, &offset);
  return offset;
}
} // namespace

// May stay null, in which case no character gets the hero icon.
bool (*KVMinimap::smIsHero)(KVGameObj *character) = nullptr;
KV_DECLARE_HOOK(KVMinimap::smIsHero);

namespace {

// ---- process-wide state ----
// A standard vector: each safe reference registers its own address with its
// object, so the elements must be copied, never moved as raw bytes. The
// order is free (the sight test asks whether any is near), so a removal
// moves the last one into the gap. gTrackedAt finds an object's slot; an
// entry whose slot no longer holds that object (deleted untracked) is stale.
std::vector<SimObjectPtr<KVGameObj>> gTracked;
std::unordered_map<const KVGameObj *, size_t> gTrackedAt;

// The object's slot, or gTracked.size() when it is not tracked.
size_t trackedSlot(const KVGameObj *object)
{
  // Finding the address is not enough: a new object can lie at the address of a deleted one whose
  // entry is still in the map. Only when the slot is in range and holds this very object is it
  // tracked.
  auto found = gTrackedAt.find(object);
  if (found == gTrackedAt.end() || found->second >= gTracked.size() || gTracked[found->second] != object)
    return gTracked.size();
  return found->second;
}

void reindexTracked()
{
  // Needed whenever elements have shifted, since the map stores positions.
  gTrackedAt.clear();
  for (size_t i = 0; i < gTracked.size(); ++i)
    gTrackedAt[gTracked[i]] = i;
}

struct FogLayer {
  TextureHandle texture;
  U32 width = 0, height = 0;
  bool present = false;
};
// Shared by all minimaps. The present flag of layer 0 stands for the whole fog: creation, backup
// and restoring test it first.
FogLayer gFog[2];
struct FogBackup {
  std::vector<U8> pixels;
  U32 width = 0, height = 0;
};
FogBackup gFogBackup[2];
const char *const kFogNames[2] = {"MinimapFOWLayer1", "MinimapFOWLayer2"};

// The longest saved picture name read back.
constexpr U32 kMaxSavedPath = 1024;

// The value itself is of no interest: its initializer runs at program start and installs the
// hooks, so texture loss and object tracking reach the minimap without a direct call.
const bool gHooked = [] {
  TextureManager::hooks().zombifyFogOfWar = &KVMinimap::ZombifyFogOfWar;
  TextureManager::hooks().resurrectFogOfWar = &KVMinimap::ResurrectFogOfWar;
  gGameObjHooks.minimapTrack = [](KVGameObj *object, bool tracked) {
    if (tracked)
      KVMinimap::AddTrackedObject(object);
    else
      KVMinimap::RemoveTrackedObject(object);
  };
  return true;
}();

// Keeps the corners in the order given, which must match the order in which Render lists its
// texture coordinates.
KVMinimap::Quad quad(F32 x0, F32 y0, F32 x1, F32 y1, F32 x2, F32 y2, F32 x3, F32 y3)
{
  KVMinimap::Quad q;
  q.c[0].set(x0, y0);
  q.c[1].set(x1, y1);
  q.c[2].set(x2, y2);
  q.c[3].set(x3, y3);
  return q;
}

KVMinimap::Quad scaled(const KVMinimap::Quad &q, F32 s)
{
  KVMinimap::Quad out = q;
  for (Point2F &c : out.c)
    c.set(c.x * s, c.y * s);
  return out;
}

// The god camera of a connection's camera object.
CCmpGodCam *godCameraOf(GameConnection *connection)
{
  // Accepts null at each step, so callers only have to test the result.
  KVCamera *camera = connection ? dynamic_cast<KVCamera *>(connection->getCameraObject()) : nullptr;
  return camera ? dynamic_cast<CCmpGodCam *>(camera->GetCameraComponent()) : nullptr;
}

// The player's objects, filed in square cells for the sight test.
class SightGrid {
public:
  // The cell size must be above 0, since cellOf divides by it. It affects the speed of a query but
  // not its answer.
  explicit SightGrid(F32 cell) : mCell(cell) {}
  void add(const Point3F &p) { mCells[key(cellOf(p.x), cellOf(p.y))].push_back(Point2F(p.x, p.y)); }
  bool anyWithin(const Point3F &p, F32 range) const
  {
    // The negated test turns away a range that is not a number as well as a negative one. Without
    // it such a value would reach the conversion to a cell number.
    if (mCells.empty() || !(range >= 0.0f))
      return false;
    // The cells touched by the square around the point: with cells of 32, x = 10 and a range of 40
    // cover -30 to 50, so cells -1 to 1. within then cuts the square down to the circle.
    const S64 x0 = cellOf(p.x - range), x1 = cellOf(p.x + range);
    const S64 y0 = cellOf(p.y - range), y1 = cellOf(p.y + range);
    const F32 r2 = range * range;
    // A huge range visits the cells that exist rather than every cell.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > S64(mCells.size())) {
      for (const auto &cell : mCells)
        if (within(cell.second, p, r2))
          return true;
      return false;
    }
    for (S64 y = y0; y <= y1; ++y)
      for (S64 x = x0; x <= x1; ++x) {
        auto found = mCells.find(key(x, y));
        if (found != mCells.end() && within(found->second, p, r2))
          return true;
      }
    return false;
  }

private:
  static bool within(const std::vector<Point2F> &points, const Point3F &p, F32 r2)
  {
    for (const Point2F &q : points) {
      const F32 dx = q.x - p.x, dy = q.y - p.y;
      // Squared distances save the root. Height is left out, and a point exactly at the range
      // counts as near.
      if (dx * dx + dy * dy <= r2)
        return true;
    }
    return false;
  }
  // floor rather than a plain cast: a cast would put -5 and 5 both into cell 0 and make that cell
  // twice as wide as the others.
  S64 cellOf(F32 v) const { return S64(std::floor(v / mCell)); }
  // x goes into the upper half and y into the lower. The mask cuts off the sign bits of a negative
  // y, which would otherwise flip the x half: (1, -1) gives 0x1ffffffff.
  static U64 key(S64 x, S64 y) { return (U64(x) << 32) ^ (U64(y) & 0xffffffffu); }
  F32 mCell;
  std::unordered_map<U64, std::vector<Point2F>> mCells;
};

} // namespace

// ---- construction and fields ----------------------------------------------------------------

KVMinimap::KVMinimap()
{
  // Corners run (left, low y), (left, high y), (right, high y), (right, low y), one unit across
  // and centred on 0, so scaling by a size gives pixel offsets around the icon's position. The
  // bridge shapes hold until SetAngle replaces them.
  mUnit = quad(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f);
  mBridgeA = quad(-0.5f, -0.25f, -0.5f, 0.25f, 0.5f, 0.25f, 0.5f, -0.25f);
  mBridgeB = quad(-0.25f, -0.5f, -0.25f, 0.5f, 0.25f, 0.5f, 0.25f, -0.5f);
  for (Point2F &p : mViewFrame)
    p.set(0.0f, 0.0f);
}

void KVMinimap::initPersistFields()
{
  Parent::initPersistFields();
  // The setter returns false, which tells the console not to store the value itself: SetPath has
  // already put the interned name into mPath.
  addProtectedField("path", TypeFilename, Offset(mPath, KVMinimap), &setPathField, nullptr, 1, nullptr,
                    "File name path of terrain to use.");
  addFieldWithValidator("angle", TypeF32, Offset(mAngle, KVMinimap), &angleValidator,
                        "This sets the angle of the minimap based on the angle that the camera is initialized to.");
  addField("defaultMapSize", TypeF32, Offset(mDefaultMapSize, KVMinimap));
  addFieldWithValidator("iconFile", TypeFilename, Offset(mIconFile, KVMinimap), &iconValidator,
                        "Sets the texture that will be used to render minimap icons.");
  // These rectangles hold two corners rather than a corner and a size: Render reads extent as the
  // right and bottom texture coordinates.
  addField("heroCharacterTex", TypeRectF, Offset(mHeroCharacterTex, KVMinimap));
  addField("enemyCharacterTex", TypeRectF, Offset(mEnemyCharacterTex, KVMinimap));
  addField("neutralCharacterTex", TypeRectF, Offset(mNeutralCharacterTex, KVMinimap));
  addField("playerCharacterTex", TypeRectF, Offset(mPlayerCharacterTex, KVMinimap));
  addField("enemyBuildingTex", TypeRectF, Offset(mEnemyBuildingTex, KVMinimap));
  addField("neutralBuildingTex", TypeRectF, Offset(mNeutralBuildingTex, KVMinimap));
  addField("playerBuildingTex", TypeRectF, Offset(mPlayerBuildingTex, KVMinimap));
  addField("bridgeTex", TypeRectF, Offset(mBridgeTex, KVMinimap));
  addField("characterSize", TypeF32, Offset(mCharacterSize, KVMinimap), 1, nullptr,
           "Sets the characters's size when displayed in the minimap.");
  addField("alertSize", TypeF32, Offset(mAlertSize, KVMinimap));
  addField("buildingSize", TypeF32, Offset(mBuildingSize, KVMinimap), 1, nullptr,
           "Sets the building's size when displayed in the minimap.");
  addField("buildingSmallSize", TypeF32, Offset(mBuildingSmallSize, KVMinimap), 1, nullptr,
           "Sets the building's size when displayed in the minimap and the small flag is set.");
  addField("bridgeSize", TypeF32, Offset(mBridgeSize, KVMinimap), 1, nullptr,
           "Sets the bridges size when displayed in the minimap.");
}

bool KVMinimap::setPathField(void *object, const char *data)
{
  static_cast<KVMinimap *>(object)->SetPath(data);
  return false;
}

bool KVMinimap::SetPath(const char *name)
{
  // The name is kept even if the picture fails to load, so Render can try again with it. The
  // previous texture stays in use until a new one is registered.
  mPath = StringTable->insert(name ? name : "");
  GBitmap *bitmap = *mPath ? GBitmap::load(mPath) : nullptr;
  if (!bitmap)
    return false;
  TextureRecord *record = TextureManager::registerBitmapTexture(mPath, bitmap, false);
  if (!record) {
    // A bitmap that found no record still belongs to this method and has to be freed here.
    delete bitmap;
    return false;
  }
  mMapTexture = TextureHandle(record);
  mMapTexture.refresh();
  // The map's first picture sets the fog layers up at its size.
  if (!gFog[0].present)
    CreateFogLayers(mMapTexture.getWidth(), mMapTexture.getHeight());
  return true;
}

void KVMinimap::AngleValidator::validateType(SimObject *object, void *)
{
  KVMinimap *minimap = dynamic_cast<KVMinimap *>(object);
  if (!minimap) {
    Con::errorf("KVMinimap::angleValidator::validateType - error: object data is not an KVMinimap.");
    return;
  }
  // The field has already been written when the validator runs; SetAngle brings the values derived
  // from it up to date.
  minimap->SetAngle(minimap->mAngle);
}

void KVMinimap::SetAngle(F32 degrees)
{
  mAngle = degrees;
  mAngleRadians = degrees * M_PI_F / 180.0f;
  // The unit quad is not turned, so character and building icons stay upright on a turned map.
  // Only the bridges follow the map.
  mUnit = quad(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f);
  const F32 s = std::sin(mAngleRadians), c = std::cos(mAngleRadians);
  auto turn = [s, c](Quad q) {
    // At 90 degrees, s = 1 and c = 0 take the corner (0.25, -0.5) to (-0.5, -0.25).
    for (Point2F &p : q.c)
      p.set(p.x * c + p.y * s, -p.x * s + p.y * c);
    return q;
  };
  mBridgeA = turn(quad(-0.25f, -0.5f, 0.25f, -0.5f, 0.25f, 0.5f, -0.25f, 0.5f));
  mBridgeB = turn(quad(-0.5f, -0.25f, 0.5f, -0.25f, 0.5f, 0.25f, -0.5f, 0.25f));
  // ScaleQuads skips its work while the scale is unchanged. No real scale matches this value, so
  // the turned bridges are picked up in the next frame.
  mLastScale = -1.0f;
}

void KVMinimap::IconValidator::validateType(SimObject *object, void *)
{
  KVMinimap *minimap = dynamic_cast<KVMinimap *>(object);
  // An empty name or a file that does not load leaves the icon texture as it was.
  if (!minimap || !minimap->mIconFile || !*minimap->mIconFile)
    return;
  GBitmap *bitmap = GBitmap::load(minimap->mIconFile);
  if (!bitmap)
    return;
  if (TextureRecord *record = TextureManager::registerBitmapTexture(minimap->mIconFile, bitmap, false))
    minimap->mIconTexture = TextureHandle(record);
  else
    delete bitmap;
}

// ---- input ----------------------------------------------------------------------------------

void KVMinimap::getCursor(GuiCursor *&cursor, bool &showCursor, const GuiEvent &)
{
  cursor = mCursor;
  showCursor = true;
}

void KVMinimap::onRender(Point2I offset, const RectI &updateRect)
{
  // The map comes first so that child controls appear on top of it.
  Render(RectI(offset, getExtent()));
  renderChildControls(offset, updateRect);
}

// A press acts like the first step of a drag, so a single click already moves the camera.
void KVMinimap::onMouseDown(const GuiEvent &event) { onMouseDragged(event); }

void KVMinimap::onMouseDragged(const GuiEvent &event)
{
  if (!mTravelEnabled)
    return;
  // Travel moves the camera of the local client's connection on the server side, while the view
  // frame is read from the connection to the server. With no local client a click does nothing.
  CCmpGodCam *god = godCameraOf(GameConnection::getLocalClientConnection());
  if (!god)
    return;
  god->MoveToPos(MinimapToWorld(F32(event.mousePoint.x), F32(event.mousePoint.y)), false);
}

bool KVMinimap::onMouseWheelUp(const GuiEvent &)
{
  // The zoom is left to script. The event counts as handled even when the script function does not
  // exist.
  if (Con::isFunction("zoomIn"))
    Con::executeFunctionV(1, "zoomIn");
  return true;
}

bool KVMinimap::onMouseWheelDown(const GuiEvent &)
{
  if (Con::isFunction("zoomOut"))
    Con::executeFunctionV(1, "zoomOut");
  return true;
}

bool KVMinimap::SetCursorObject(GuiCursor *cursor)
{
  if (!cursor)
    return false;
  mCursor = cursor;
  return true;
}

void KVMinimap::SetView(KVControl *view) { mView = view; }

bool KVMinimap::AddAlertIcon(S32 type, F32 l, F32 t, F32 r, F32 b)
{
  // One icon per alert type: the first stays, and a repeated type is refused with false.
  for (const AlertIcon &alert : mAlerts)
    if (alert.type == type)
      return false;
  mAlerts.push_back({type, l, t, r, b});
  return true;
}

// ---- coordinates ----------------------------------------------------------------------------

Point2F KVMinimap::WorldToMinimap(F32 x, F32 y, F32 z) const
{
  const MapRect &map = mMapRect;
  const Point2F c = map.centre();
  // With the map unturned, a rectangle of 200 x 200 at (0, 0) and a world from 0 to 1000, the
  // point (750, 750) lies 250 from the centre, which is 50 pixels, and lands on (150, 50). Screen
  // y grows downwards, hence the minus for y.
  const F32 w = F32(mRenderRect.extent.x), h = F32(mRenderRect.extent.y);
  const F32 mx = F32(mRenderRect.point.x) + w * 0.5f, my = F32(mRenderRect.point.y) + h * 0.5f;
  // Runs for each icon and each frame corner, so the matrix is kept and rebuilt only when the
  // angle has changed.
  if (!(mTurnAngle == mAngleRadians)) {
    const MatrixF r(EulerF(0.0f, 0.0f, -mAngleRadians));
    for (S32 i = 0; i < 2; ++i)
      for (S32 j = 0; j < 3; ++j)
        mTurn[i][j] = r(i, j);
    mTurnAngle = mAngleRadians;
  }
  const F32(&r)[2][3] = mTurn;
  const Point3F d(x - c.x, y - c.y, z);
  const F32 spanX = map.maxX - map.minX, spanY = map.maxY - map.minY;
  // Without a world extent there is no scale to divide by; everything falls on the middle of the
  // minimap.
  if (spanX == 0.0f || spanY == 0.0f)
    return Point2F(mx, my);
  const F32 r0 = r[0][0] * d.x + r[0][1] * d.y + r[0][2] * d.z;
  const F32 r1 = r[1][0] * d.x + r[1][1] * d.y + r[1][2] * d.z;
  return Point2F(std::floor(mx + r0 * w / spanX), std::floor(my - r1 * h / spanY));
}

Point2F KVMinimap::MinimapToWorld(F32 x, F32 y) const
{
  const MapRect &map = mMapRect;
  const Point2F c = map.centre();
  const F32 w = F32(mRenderRect.extent.x), h = F32(mRenderRect.extent.y);
  // The counterpart of the empty-world case: a minimap without area maps every pixel to the
  // world's centre.
  if (w == 0.0f || h == 0.0f)
    return c;
  const F32 mx = F32(mRenderRect.point.x) + w * 0.5f, my = F32(mRenderRect.point.y) + h * 0.5f;
  // The angle has the same sign as in WorldToMinimap, although this is the way back: the flip of y
  // reverses the sense of the turn. In the unturned example there, pixel (150, 50) gives (50, -50)
  // from the middle and leads back to (750, 750).
  const MatrixF r(EulerF(0.0f, 0.0f, -mAngleRadians));
  const F32 ex = x - mx, ey = y - my;
  return Point2F(c.x + (r(0, 0) * ex + r(0, 1) * ey) * (map.maxX - map.minX) / w,
                 c.y - (r(1, 0) * ex + r(1, 1) * ey) * (map.maxY - map.minY) / h);
}

bool KVMinimap::GetViewFrame(Point2F frame[4])
{
  CCmpGodCam *god = godCameraOf(GameConnection::getConnectionToServer());
  Point3F c[4];
  // On failure the caller's frame is left untouched, so the corners from an earlier frame survive.
  if (!god || !god->GetViewCorners(c[0], c[1], c[2], c[3]))
    return false;
  for (U32 i = 0; i < 4; ++i)
    frame[i] = WorldToMinimap(c[i].x, c[i].y, c[i].z);
  return true;
}

// ---- icons ----------------------------------------------------------------------------------

void KVMinimap::ScaleQuads()
{
  // The longer side sets the scale, so icons shrink as maps grow. With defaultMapSize 512 and a
  // side of 1024 the scale is 0.5, and a characterSize of 8 gives a quad 4 pixels wide.
  const F32 size = std::max(getTerrainField("mapSizeX"), getTerrainField("mapSizeY"));
  // While no usable map size is known, the quads of the last scale are kept.
  if (!(size > 0.0f))
    return;
  const F32 scale = mDefaultMapSize / size;
  if (scale == mLastScale)
    return;
  mCharacterQuad = scaled(mUnit, mCharacterSize * scale);
  mAlertQuad = scaled(mUnit, mAlertSize * scale);
  mBuildingQuad = scaled(mUnit, mBuildingSize * scale);
  mSmallBuildingQuad = scaled(mUnit, mBuildingSmallSize * scale);
  mBridgeQuadA = scaled(mBridgeA, mBridgeSize * scale);
  mBridgeQuadB = scaled(mBridgeB, mBridgeSize * scale);
  mLastScale = scale;
}

void KVMinimap::SetRenderRect(const RectI &rect)
{
  // The world rectangle is read again each frame, together with the screen one, because the map
  // may have changed since. ScaleQuads follows so that the icons fit the same map.
  mRenderRect = rect;
  mMapRect = getWorldRect();
  ScaleQuads();
}

const KVGameObjList *KVMinimap::ListFor(S32 componentId)
{
  // These are the client's lists. Without a database, or for another component id, the result is
  // null, which CollectIcons takes as an empty list.
  KVObjectDatabase *database = KVObjectDatabase::Find();
  if (!database)
    return nullptr;
  switch (componentId) {
  case CID_CHARACTER:
    return database->GetList(KVObjectDatabase::ClientCharacters);
  case CID_BUILDING:
    return database->GetList(KVObjectDatabase::ClientBuildings);
  case CID_PROP:
    return database->GetList(KVObjectDatabase::ClientProps);
  default:
    return nullptr;
  }
}

bool KVMinimap::IconFor(KVGameObj *object, S32 componentId, S32 alert, Icon *icon) const
{
  // Checked in order of rank: a bridge first, then an alert, then character or building by team.
  // The quad is a pointer to one of this minimap's own, so the icon must not outlive it.
  const S32 team = object->GetTeam();
  icon->objectId = object->getId();
  icon->mirrored = false;
  if (object->IsChainObj()) {
    const Point2F o = chainCentreOffset(object);
    Point3F p = object->getPosition();
    // Places the icon near the middle of the bridge, 2 units short of the offset: an x offset of
    // 10 moves it by 8, one of -10 by -8. On an axis with no offset it moves by 2.
    p.x += o.x + (o.x > 0.0f ? -2.0f : 2.0f);
    p.y += o.y + (o.y > 0.0f ? -2.0f : 2.0f);
    icon->at = WorldToMinimap(p.x, p.y, p.z);
    icon->tex = mBridgeTex;
    // A bridge with an x offset lies across the map's other axis and takes the second shape, with
    // its picture turned to suit.
    icon->mirrored = o.x != 0.0f;
    icon->quad = o.x != 0.0f ? &mBridgeQuadB : &mBridgeQuadA;
    return true;
  }
  const Point3F p = object->getPosition();
  icon->at = WorldToMinimap(p.x, p.y, p.z);
  // Holds an index into mAlerts or -1; CollectIcons has checked it against the list.
  if (alert >= 0) {
    const AlertIcon &a = mAlerts[alert];
    icon->tex = RectF(a.l, a.t, a.r, a.b);
    icon->quad = &mAlertQuad;
    return true;
  }
  KVGameObjData *data = object->GetData();
  if (componentId == CID_CHARACTER) {
    icon->quad = &mCharacterQuad;
    if (team == OST_NEUTRAL)
      icon->tex = mNeutralCharacterTex;
    else if (team == OST_PLAYER) {
      // Asked for the player's characters only, so a hero of another team keeps that team's icon.
      const bool hero = smIsHero && smIsHero(object);
      icon->tex = hero ? mHeroCharacterTex : mPlayerCharacterTex;
    } else
      icon->tex = mEnemyCharacterTex;
    return true;
  }
  // A building without a data block gets the normal size. A team that is neither neutral nor the
  // player's is shown as an enemy.
  icon->quad = data && data->smallMinimapIcon ? &mSmallBuildingQuad : &mBuildingQuad;
  icon->tex = team == OST_NEUTRAL ? mNeutralBuildingTex : team == OST_PLAYER ? mPlayerBuildingTex : mEnemyBuildingTex;
  return true;
}

void KVMinimap::CollectIcons(const KVGameObjList *list, S32 componentId, Vector<Icon> &out)
{
  if (!list || (componentId != CID_BUILDING && componentId != CID_CHARACTER && componentId != CID_PROP))
    return;
  // The player's objects in cells a little over the usual sight range,
  // gathered for the first object shown only when one of them sees it.
  SightGrid grid(32.0f);
  // Filled at most once per call. If every object is shown anyway, the tracked list is not walked
  // at all.
  bool gridFilled = false;
  auto seen = [&](KVGameObj *object) {
    if (!gridFilled) {
      gridFilled = true;
      for (const SimObjectPtr<KVGameObj> &tracked : gTracked)
        if (KVGameObj *one = tracked)
          grid.add(one->getPosition());
    }
    // The range is that of the object being tested, so each object is measured by its own value.
    return grid.anyWithin(object->getPosition(), object->GetSightRange());
  };
  // The object attached to the play view gets no icon.
  SceneObject *preview = KVControl::GetAttachedObject();
  const U32 count = list->GetSize();
  for (U32 i = 0; i < count; ++i) {
    KVGameObj *object = nullptr;
    // A list entry may be gone; the slot is then skipped and the rest still shown.
    if (!list->GetObject(i, &object) || !object)
      continue;
    const S32 team = object->GetTeam();
    if (team == OST_NONE || team == OST_ANIMAL || !object->IsVisible())
      continue;
    // A bridge once, through its first piece.
    if (object->IsChainObj()) {
      KVChainObj *chain = dynamic_cast<KVChainObj *>(object);
      if (!chain || !chain->IsHead())
        continue;
    }
    if (object == preview)
      continue;
    // A character's first task dialog names its alert.
    S32 alert = -1;
    if (componentId == CID_CHARACTER && object->NumTaskDialog() > 0) {
      // Turns the type into an index. A type without a registered icon leaves -1, and the
      // character is treated as if it had no alert.
      const S32 type = object->GetFirstTaskDialogAlertType();
      for (S32 a = 0; alert < 0 && a < mAlerts.size(); ++a)
        if (mAlerts[a].type == type)
          alert = a;
    }
    // The player's own objects, bridges and characters with an alert skip the sight test. It comes
    // last because it is the costly one.
    const bool always = team == OST_PLAYER || object->IsChainObj() || alert >= 0;
    if (!always && !seen(object))
      continue;
    Icon icon;
    if (IconFor(object, componentId, alert, &icon))
      out.push_back(icon);
  }
}

// ---- drawing --------------------------------------------------------------------------------

void KVMinimap::Render(const RectI &rect)
{
  // Must come before the icons and the view frame, which convert coordinates with these
  // rectangles.
  SetRenderRect(rect);
  if (!mMapTexture || !mMapTexture.getGLTexture()) {
    // The texture may be missing because an earlier load failed or because it was dropped, so the
    // load is tried again in each frame that finds it gone. Until it works, neither icons nor
    // frame are drawn.
    if (mPath && *mPath)
      SetPath(mPath);
    if (!mMapTexture || !mMapTexture.getGLTexture())
      return;
  }
  dglClearBitmapModulation();
  dglDrawBitmapStretchRegion(mMapTexture, rect,
                             RectI(0, 0, S32(mMapTexture.getWidth()), S32(mMapTexture.getHeight())), GFlip_Y, mAngle);

  // Without an icon texture there is nothing to draw the icons from.
  if (mIconTexture && mIconTexture.getGLTexture()) {
    // Kept from frame to frame: the list is the size of the town.
    Vector<Icon> &icons = mIcons;
    icons.clear();
    // Buildings go in first, so that characters standing at them are drawn on top.
    CollectIcons(ListFor(CID_BUILDING), CID_BUILDING, icons);
    CollectIcons(ListFor(CID_CHARACTER), CID_CHARACTER, icons);
    // The depth test as it was: the controls drawn after the minimap must
    // not be tested against the 3-D view's depths.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, mIconTexture.getGLTexture());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    for (const Icon &icon : icons) {
      const F32 l = icon.tex.point.x, t = icon.tex.point.y, r = icon.tex.extent.x, b = icon.tex.extent.y;
      // (l, t), (l, b), (r, b), (r, t); a bridge across x (r, t), (l, t), (l, b), (r, b).
      const F32 u[4] = {icon.mirrored ? r : l, l, icon.mirrored ? l : r, r};
      // Both arrays are indexed by the corner order of the quads. A mirrored icon starts one
      // corner later in the picture, which turns the picture by a quarter on the quad.
      const F32 v[4] = {t, icon.mirrored ? t : b, b, icon.mirrored ? b : t};
      for (U32 k = 0; k < 4; ++k) {
        glTexCoord2f(u[k], v[k]);
        glVertex2f(icon.at.x + icon.quad->c[k].x, icon.at.y + icon.quad->c[k].y);
      }
    }
    glEnd();
    if (depthTest)
      glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
  }
  DrawViewFrame();
}

void KVMinimap::DrawViewFrame()
{
  CCmpGodCam *god = godCameraOf(GameConnection::getConnectionToServer());
  if (!god)
    return;
  // While the frame follows the camera, the corners are fetched anew, and nothing is drawn if that
  // fails. Otherwise the last corners stay in mViewFrame and are drawn again.
  if (god->GetMinimapFollow() && !GetViewFrame(mViewFrame))
    return;
  // The four corners seldom form an upright rectangle, so their bounding box is drawn: (40, 20),
  // (60, 25), (70, 60) and (30, 55) give x 30 to 70 and y 20 to 60.
  F32 x0 = mViewFrame[0].x, x1 = x0, y0 = mViewFrame[0].y, y1 = y0;
  for (const Point2F &p : mViewFrame) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST), lighting = glIsEnabled(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // Each pair of vertices is one side, which is why every corner appears twice.
  glBegin(GL_LINES);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glVertex2f(x0, y1);
  glVertex2f(x0, y0);
  glEnd();
  // As they were, for the controls drawn after.
  if (depthTest)
    glEnable(GL_DEPTH_TEST);
  if (lighting)
    glEnable(GL_LIGHTING);
}

// ---- tracked objects ------------------------------------------------------------------------

void KVMinimap::AddTrackedObject(KVGameObj *object)
{
  // Ghosts are the client's copies of server objects; leaving them out keeps one entry per object
  // when both sides run in one process.
  if (!object || object->isGhost())
    return;
  // A second call for the same object changes nothing.
  if (trackedSlot(object) < gTracked.size())
    return;
  // The size before the push is the slot the object is about to take, so this line has to come
  // first.
  gTrackedAt[object] = gTracked.size();
  gTracked.push_back(SimObjectPtr<KVGameObj>(object));
}

void KVMinimap::RemoveTrackedObject(KVGameObj *object)
{
  if (!object || object->isGhost())
    return;
  const size_t slot = trackedSlot(object);
  if (slot == gTracked.size())
    return;
  gTrackedAt.erase(object);
  // Filling the gap with the last element avoids shifting the rest: removing B from A, B, C, D
  // leaves A, D, C, and only D's slot has to be updated.
  if (slot + 1 < gTracked.size()) {
    gTracked[slot] = gTracked.back();
    // The last element may be an object deleted in the meantime. It then reads as null and has no
    // entry to update.
    if (const KVGameObj *moved = gTracked[slot])
      gTrackedAt[moved] = slot;
  }
  gTracked.pop_back();
}

U32 KVMinimap::GetTrackedCount()
{
  // Objects gone since (safe references cleared) no longer count.
  std::erase_if(gTracked, [](const SimObjectPtr<KVGameObj> &tracked) { return !tracked; });
  // Erasing moved the remaining elements up, so the stored slots no longer fit.
  reindexTracked();
  return U32(gTracked.size());
}

void KVMinimap::ClearTrackedObjects()
{
  gTracked.clear();
  gTrackedAt.clear();
}

// ---- fog of war -----------------------------------------------------------------------------

void KVMinimap::FillFogLayer(U8 *pixels, U32 width, U32 height)
{
  const S32 w = S32(width), h = S32(height);
  // Measured from the middle, with one pixel of margin. For 256 x 256 the radius is 129: the
  // middle of an edge (128 squared is 16384, against 16641) is still opaque, a corner (32768) is
  // not.
  const S64 half = std::max(w / 2, h / 2) + 1;
  const S64 r = half * half;
  // Row by row, as the bitmap keeps its pixels.
  for (S32 b = -h / 2; b < h - h / 2; ++b)
    for (S32 a = -w / 2; a < w - w / 2; ++a) {
      // Squared in 64 bits so that large pictures cannot overflow. Pixels are black throughout;
      // only alpha tells the disc from the outside.
      const bool outside = S64(a) * a + S64(b) * b > r;
      pixels[0] = pixels[1] = pixels[2] = 0;
      pixels[3] = outside ? 0 : 255;
      pixels += 4;
    }
}

namespace {

bool registerFog(U32 layer, const U8 *pixels, U32 width, U32 height)
{
  // The pixels must hold width * height * 4 bytes. They are copied, so the caller keeps its own
  // buffer.
  GBitmap *bitmap = new GBitmap(width, height, true, GBitmap::FormatRGBA32);
  dMemcpy(bitmap->getWritableBits(0), pixels, width * height * 4);
  // The bitmap is kept with the texture because ZombifyFogOfWar reads the pixels back from it.
  TextureRecord *record = TextureManager::registerTexture(kFogNames[layer], bitmap, TexKeepBitmap, false);
  if (!record) {
    delete bitmap;
    return false;
  }
  gFog[layer].texture = TextureHandle(record);
  gFog[layer].width = width;
  gFog[layer].height = height;
  gFog[layer].present = true;
  return true;
}

} // namespace

void KVMinimap::CreateFogLayers(U32 width, U32 height)
{
  // At least one pixel each way, so the bitmap is not empty.
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  // Drops any backup as well, so that a later restore cannot bring back the fog from before this
  // call.
  DestroyFogLayers();
  std::vector<U8> pixels(size_t(width) * height * 4);
  FillFogLayer(pixels.data(), width, height);
  // The second layer is attempted only if the first was registered, since layer 0 stands for the
  // whole fog.
  if (registerFog(0, pixels.data(), width, height))
    registerFog(1, pixels.data(), width, height);
}

void KVMinimap::DestroyFogLayers()
{
  for (FogLayer &layer : gFog)
    layer = FogLayer();
  for (FogBackup &backup : gFogBackup)
    backup = FogBackup();
}

void KVMinimap::ZombifyFogOfWar()
{
  // Without this, a second call in a row would replace the saved pixels with empty backups.
  if (!gFog[0].present)
    return;
  // Both layers keep their pixels: the second may differ from the first.
  for (U32 i = 0; i < 2; ++i) {
    gFogBackup[i] = FogBackup();
    FogLayer &layer = gFog[i];
    GBitmap *bitmap = layer.texture.getBitmap();
    if (layer.present && bitmap) {
      FogBackup &backup = gFogBackup[i];
      backup.width = std::max(bitmap->getWidth(), 1u);
      backup.height = std::max(bitmap->getHeight(), 1u);
      const U8 *bits = bitmap->getBits(0);
      backup.pixels.assign(bits, bits + size_t(bitmap->getWidth()) * bitmap->getHeight() * 4);
      // Pads the data to the raised size: a bitmap without pixels is saved as one transparent
      // pixel, so the backup is not taken for an empty one.
      backup.pixels.resize(size_t(backup.width) * backup.height * 4);
    }
    // Releases the texture only after its pixels were copied, and marks the layer as absent so
    // that ResurrectFogOfWar will act.
    layer = FogLayer();
  }
}

void KVMinimap::ResurrectFogOfWar()
{
  // Fog that already exists wins over the backup, and without a backup there is nothing to
  // restore.
  if (gFog[0].present || gFogBackup[0].pixels.empty())
    return;
  const FogBackup &first = gFogBackup[0];
  // If the second layer could not be saved, it starts again as a copy of the first.
  const FogBackup &second = gFogBackup[1].pixels.empty() ? gFogBackup[0] : gFogBackup[1];
  if (!registerFog(0, first.pixels.data(), first.width, first.height))
    return;
  // Both names above refer to the backups themselves, so these are cleared only after both layers
  // have been registered.
  if (registerFog(1, second.pixels.data(), second.width, second.height))
    for (FogBackup &backup : gFogBackup)
      backup = FogBackup();
}

// An index above 1 gives the second layer, so the array is not left.
const TextureHandle &KVMinimap::GetFogTexture(U32 layer) { return gFog[layer < 2 ? layer : 1].texture; }

ConsoleFunction(initializeFOW, void, 1, 1, "")
{
  // Resets existing fog to its starting picture at the same size; it does not create fog where
  // there is none. The sizes are passed by value, so they survive the clearing of gFog inside.
  if (gFog[0].present)
    KVMinimap::CreateFogLayers(std::max(gFog[0].width, 1u), std::max(gFog[0].height, 1u));
}

// ---- saved game -----------------------------------------------------------------------------

bool KVMinimap::IsResourceRelative(const char *name)
{
  if (!name)
    return false;
  // Turns away names with a root, a drive or a backslash, so a name from a saved game stays within
  // the resource tree.
  if (name[0] == '/' || dStrchr(name, '\\') || dStrchr(name, ':'))
    return false;
  // No ".." part anywhere.
  for (const char *part = name; *part;) {
    const char *end = dStrchr(part, '/');
    const size_t length = end ? size_t(end - part) : dStrlen(part);
    // Only a part that is exactly ".." is refused: "maps/../a" fails, while "maps/a..b" passes. An
    // empty name has no parts and is accepted.
    if (length == 2 && part[0] == '.' && part[1] == '.')
      return false;
    if (!end)
      break;
    part = end + 1;
  }
  return true;
}

bool KVMinimap::SaveToFile(FileStream *stream)
{
  if (!stream || !stream->IsGood())
    return false;
  const char *path = mPath ? mPath : "";
  // The layout is the name, a zero byte, then one byte for travel. LoadFromFile reads in this
  // order, so the two have to change together.
  stream->WriteRaw(path, S32(dStrlen(path)));
  stream->WriteByte(0);
  stream->WriteByte(mTravelEnabled ? 1 : 0);
  return stream->IsGood();
}

bool KVMinimap::LoadFromFile(FileStream *stream)
{
  if (!stream || !stream->IsGood())
    return false;
  std::string path;
  for (;;) {
    const U8 byte = stream->ReadByte();
    // Checked before the byte is used, since a failed read gives no valid value and the loop might
    // otherwise not end.
    if (!stream->IsGood()) {
      Con::errorf("KVMinimap::LoadFromFile - the minimap section ends early.");
      return false;
    }
    if (byte == 0 || byte == 0xFF)
      break;
    // A name of exactly 1024 bytes still loads; one more byte is refused. This bounds the memory
    // used when the end mark is missing.
    if (path.size() >= kMaxSavedPath) {
      Con::errorf("KVMinimap::LoadFromFile - the saved map picture name is too long.");
      return false;
    }
    path.push_back(char(byte));
  }
  const U8 travel = stream->ReadByte();
  if (!stream->IsGood()) {
    Con::errorf("KVMinimap::LoadFromFile - the minimap section ends early.");
    return false;
  }
  if (!IsResourceRelative(path.c_str())) {
    Con::errorf("KVMinimap::LoadFromFile - refused the map picture \"%s\": not a resource name.", path.c_str());
    return false;
  }
  // Nothing in the minimap changes before this point, so a refused or shortened section leaves the
  // old state. A picture that does not load is no failure here, because Render tries it again.
  SetPath(path.c_str());
  mTravelEnabled = travel != 0;
  return true;
}

// ---- script methods -------------------------------------------------------------------------

ConsoleMethod(KVMinimap, AddAlertIcon, bool, 7, 7, "")
{
  return object->AddAlertIcon(dAtoi(argv[2]), F32(dAtof(argv[3])), F32(dAtof(argv[4])), F32(dAtof(argv[5])),
                              F32(dAtof(argv[6])));
}

ConsoleMethod(KVMinimap, setCursor, bool, 3, 3, "")
{
  // An unknown name or an object of another class gives null, which SetCursorObject refuses, so
  // the old cursor stays.
  return object->SetCursorObject(dynamic_cast<GuiCursor *>(Sim::findObject(argv[2])));
}

ConsoleMethod(KVMinimap, DisableTravel, void, 2, 2, "") { object->SetTravel(false); }
ConsoleMethod(KVMinimap, EnableTravel, void, 2, 2, "") { object->SetTravel(true); }

ConsoleMethod(KVMinimap, setView, bool, 3, 3, "")
{
  SimObject *found = Sim::findObject(argv[2]);
  if (!found)
    return false;
  // A name that finds nothing leaves the view as it is, but an object of another class clears it
  // and returns false.
  KVControl *view = dynamic_cast<KVControl *>(found);
  object->SetView(view);
  return view != nullptr;
}

// Both methods work on the save manager's current streams and return false when there is none.
ConsoleMethod(KVMinimap, SaveToFile, bool, 2, 2, "") { return object->SaveToFile(KVSaveManager::GetSaveStream()); }
ConsoleMethod(KVMinimap, LoadFromFile, bool, 2, 2, "") { return object->LoadFromFile(KVSaveManager::GetLoadStream()); }

} // namespace KVG
