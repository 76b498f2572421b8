/*
 * Frames the whole map with an orthographic camera for the picture that becomes the minimap.
 * Adding a component reads the script settings into one Shared record, and Update then hands the
 * editor view's place and extent and the terrain's size to Fit. Fit keeps the view bounds in the
 * camera itself but writes the capture origin and final size to Shared, so the camera fitted last
 * decides those for all.
 */
#include "game/UI/cCmpMinimapCam.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "game/UI/kvControl.h"
#include "game/UI/mapInfo.h"
#include "game/ObjectSystem/componentFactory.h"
#include "math/mMathFn.h"

namespace KVG {

IMPLEMENT_CO_NETOBJECT_V1(CCmpMinimapCam);

namespace {

const bool gRegistration =
    (ObjectMan::SetTypeRegistration(CID_MINIMAPCAM, &CCmpMinimapCam::RegisterComponent), true);

// An unset or empty variable gives the fallback, while the text "0" counts as set and gives 0.
F32 setting(const char *name, F32 fallback)
{
  const char *text = Con::getVariable(name);
  return text && *text ? Con::getFloatVariable(name, fallback) : fallback;
}

} // namespace

CCmpMinimapCam::CCmpMinimapCam()
{
  mNetFlags |= ScopeAlways;
  mTypeMask |= 0x4000000;
}

void CCmpMinimapCam::RegisterComponent(ObjectMan *manager)
{
  manager->RegisterInterfaceWithComponent(CameraInterfaceId, CID_MINIMAPCAM);
  manager->RegisterComponentType(CID_MINIMAPCAM, CreateComponentOf<CCmpMinimapCam>, DestroyComponentOf<CID_MINIMAPCAM>,
                                 _StringTable::hashString("MinimapCamera"));
}

CCmpMinimapCam::Shared &CCmpMinimapCam::GetShared()
{
  static Shared shared;
  return shared;
}

void CCmpMinimapCam::ReadSettings()
{
  Shared &s = GetShared();
  s.generateWidth = setting("$KVMinimapCamera::GenerateWidth", 256.0f);
  s.generateHeight = setting("$KVMinimapCamera::GenerateHeight", 256.0f);
  s.borderAdjust = setting("$KVMinimapCamera::BorderAdjust", 0.0f);
  const F32 targetW = setting("$KVMinimapCamera::TargetWidth", 256.0f);
  const F32 targetH = setting("$KVMinimapCamera::TargetHeight", 256.0f);
  // Fit squares this ratio: a minimap width of 128 for a target of 256 gives 0.5 here and a factor
  // of 0.25 there. The test keeps a target of 0 from dividing.
  s.widthRatio = targetW != 0.0f ? setting("$KVMinimapCamera::MinimapWidth", 256.0f) / targetW : 1.0f;
  s.heightRatio = targetH != 0.0f ? setting("$KVMinimapCamera::MinimapHeight", 256.0f) / targetH : 1.0f;
}

bool CCmpMinimapCam::onAdd()
{
  if (!Parent::onAdd())
    return false;
  ReadSettings();
  return true;
}

void CCmpMinimapCam::Fit(S32 x, S32 y, S32 w, S32 h, S32 mapSizeX, S32 mapSizeY, F32 borderRadius)
{
  Shared &s = GetShared();
  s.captureX = x;
  s.captureY = y + 10;
  const F32 fx = s.generateWidth > 0.0f ? std::max(1.0f, F32(w - x) / s.generateWidth) : 1.0f;
  const F32 fy = s.generateHeight > 0.0f ? std::max(1.0f, F32(h - (y + 10)) / s.generateHeight) : 1.0f;
  const F32 sx = F32(mapSizeX), sy = F32(mapSizeY);
  // With sx = 64 the bounds run from -127.5 to 127.5 at fx = 1 and from -127.5 to 383.5 at fx = 2,
  // so a larger view extends them to the right and bottom only.
  mLeft = 0.5f - 2.0f * sx;
  mRight = 2.0f * sx * (2.0f * fx - 1.0f) - 0.5f;
  mTop = 0.5f - 2.0f * sy;
  mBottom = 2.0f * sy * (2.0f * fy - 1.0f) - 0.5f;
  // A map size of 0 skips the division and leaves the former final size. With ratio 1, border
  // radius 100, no adjustment, sx = 64 and a generate width of 256, the result is 100 / 128 * 256
  // = 200.
  if (mapSizeX != 0)
    s.finalWidth = s.widthRatio * s.widthRatio * (borderRadius + s.borderAdjust) / (2.0f * sx) * s.generateWidth;
  if (mapSizeY != 0)
    s.finalHeight = s.heightRatio * s.heightRatio * (borderRadius + s.borderAdjust) / (2.0f * sy) * s.generateHeight;
  const Point2F centre = getWorldRect().centre();
  SetRenderPosition(Point3F(centre.x, centre.y, -500.0f));
  SetRenderRotation(Point3F(-M_PI_F / 2.0f, 0.0f, 0.0f));
}

void CCmpMinimapCam::Update(F32, const Move *)
{
  // Fitting again on each call follows a moved or resized editor view. Without a terrain or that
  // view, the last fit stays.
  GuiControl *editor = dynamic_cast<KVControl *>(Sim::findObject("EWorldEditor"));
  if (!hasTerrain() || !editor)
    return;
  Fit(editor->getPosition().x, editor->getPosition().y, editor->getExtent().x, editor->getExtent().y,
      S32(getTerrainField("mapSizeX")), S32(getTerrainField("mapSizeY")), getTerrainBorderRadius());
}

} // namespace KVG
