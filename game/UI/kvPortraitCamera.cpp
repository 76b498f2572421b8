/*
 * Gives script two kinds of camera: one that looks down on the terrain and saves the screen as a
 * PNG, and a set of portrait cameras told apart by id. Server-side portrait cameras enter a shared
 * list in onAdd and leave it in onRemove, and the console functions at the end work through that
 * list. Settings such as the portrait id are stored on the camera object and handed to its camera
 * component, either by the field validator or by Load.
 */
#include "game/UI/kvPortraitCamera.h"

#include <algorithm>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "game/UI/cCmpMinimapCam.h"
#include "game/UI/cCmpPortraitCam.h"
#include "game/UI/mapInfo.h"
#include "game/Utilities/namespaceLink.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/gameConnection.h"
#include "gui/core/guiCanvas.h"
#include "math/mMathFn.h"
#include "platform/platformGL.h"

namespace KVG {

IMPLEMENT_CO_NETOBJECT_V1(KVMinimapCamera);
IMPLEMENT_CO_NETOBJECT_V1(KVPortraitCamera);

namespace {
KVPortraitCamera::PortraitValidator gPortraitValidator(4);

// The text lives in one static buffer that the next call overwrites, so use it at once and never
// twice in one argument list. Sixteen bytes hold the longest 32-bit value, -2147483648, and its
// terminator.
const char *idText(S32 id)
{
  static char text[16];
  dSprintf(text, sizeof(text), "%d", id);
  return text;
}
} // namespace

// ---- minimap camera -------------------------------------------------------------------------

void KVMinimapCamera::initPersistFields()
{
  addGroup("Global Camera Properties");
  endGroup("Global Camera Properties");
  Parent::initPersistFields();
}

// Null when the current camera component is of another type, so callers must test the result.
CCmpMinimapCam *KVMinimapCamera::GetMinimapCamera() const { return dynamic_cast<CCmpMinimapCam *>(GetCameraComponent()); }

// Without terrain the camera stays where it is. With mapSizeX and mapSizeY both 256 it goes to
// (-512, -512, 500), turned by pi about x.
void KVMinimapCamera::MinimapPosition()
{
  if (!hasTerrain())
    return;
  SetCameraTransform(Point3F(-2.0f * getTerrainField("mapSizeX"), -2.0f * getTerrainField("mapSizeY"), 500.0f),
                     Point3F(M_PI_F, 0.0f, 0.0f));
}

// OpenGL delivers the capture bottom row first while the bitmap starts at the top, so rows are
// written in reverse. The start row leaves originY rows free at the top as well when there is
// room: height 700, originY 20 and gh 512 give start 20 + 148 = 168, so rows 168 to 679 are used.
void KVMinimapCamera::CopyCapture(const U8 *capture, S32 width, S32 height, S32 originY, GBitmap &out)
{
  const S32 gw = S32(out.getWidth()), gh = S32(out.getHeight());
  // Clearing first leaves black wherever the capture is too small to fill the bitmap.
  dMemset(out.getWritableBits(0), 0, size_t(gw) * gh * 3);
  const S32 start = originY + std::max(height - 2 * originY - gh, 0);
  // Only what the capture holds is copied.
  const S32 columns = std::min(gw, width);
  for (S32 k = 0; k < gh; ++k) {
    const S32 row = start + k;
    if (row < 0 || row >= height || columns <= 0)
      continue;
    dMemcpy(out.getAddress(0, U32(gh - 1 - k)), capture + size_t(row) * width * 3, size_t(columns) * 3);
  }
}

bool KVMinimapCamera::Snapshot(const char *name)
{
  CCmpMinimapCam *component = GetMinimapCamera();
  if (!component)
    return false;
  const CCmpMinimapCam::Shared &shared = CCmpMinimapCam::GetShared();
  // Rounded to the nearest whole number, 255.6 becoming 256. These sizes go into the log and the
  // file name; the picture itself has the generate size.
  const S32 finalW = S32(shared.finalWidth + 0.5f), finalH = S32(shared.finalHeight + 0.5f);
  Con::printf("Final Image Dimensions: %i x %i", finalW, finalH);
  char fileName[512];
  dSprintf(fileName, sizeof(fileName), "%s %i x %i.png", name, finalW, finalH);
  ::FileStream stream;
  if (!ResManager::isValidWriteFileName(fileName) || !stream.openWhole(fileName)) {
    Con::errorf("ERROR: Failed to open file '%s' to save a minimap image.", fileName);
    return false;
  }
  const S32 gw = S32(shared.generateWidth), gh = S32(shared.generateHeight);
  GuiCanvas *canvas = dynamic_cast<GuiCanvas *>(Sim::findObject("Canvas"));
  const Point2I extent = canvas ? canvas->getExtent() : Point2I(0, 0);
  // A missing canvas gives a zero extent. Nothing is read then, and a black picture is still
  // written.
  const S32 w = std::max(extent.x - shared.captureX, 0), h = std::max(extent.y - shared.captureY, 0);
  std::vector<U8> capture(size_t(w) * h * 3);
  if (w > 0 && h > 0) {
    glReadBuffer(GL_FRONT);
    // Packs rows without padding, as the buffer and CopyCapture expect. With OpenGL's default
    // alignment of 4, a width of 101 would take 304 bytes a row instead of 303 and run past the
    // buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(shared.captureX, shared.captureY, w, h, GL_RGB, GL_UNSIGNED_BYTE, capture.data());
  }
  GBitmap bitmap(U32(std::max(gw, 1)), U32(std::max(gh, 1)), false, GBitmap::FormatRGB24);
  CopyCapture(capture.data(), w, h, shared.captureY, bitmap);
  return stream.finish(bitmap.writePNG(stream));
}

ConsoleMethod(KVMinimapCamera, Load, void, 2, 2, "")
{
  if (object->isServerObject())
    object->SetCameraMode(4);
}
ConsoleMethod(KVMinimapCamera, MinimapPosition, void, 2, 2, "") { object->MinimapPosition(); }
ConsoleMethod(KVMinimapCamera, Snapshot, bool, 3, 3, "(name)") { return object->Snapshot(argv[2]); }

// ---- portrait cameras -----------------------------------------------------------------------

KVPortraitCamera::KVPortraitCamera() { mNetFlags |= ScopeAlways; }

Vector<KVPortraitCamera *> &KVPortraitCamera::GetList()
{
  // Holds plain pointers and owns no camera. Being local to the function, the list is built on
  // first use, whatever the order of static initialisation.
  static Vector<KVPortraitCamera *> list;
  return list;
}

void KVPortraitCamera::initPersistFields()
{
  addGroup("Portrait Camera Properties");
  addFieldWithValidator("PortraitID", TypeS32, Offset(mPortraitID, KVPortraitCamera), &gPortraitValidator,
                        "Updates the position and id of the portrait camera because used.");
  addField("heroPortrait", TypeBool, Offset(mHeroPortrait, KVPortraitCamera), 1, nullptr,
           "This sets the camera state to use hero portrait values.");
  endGroup("Portrait Camera Properties");
  Parent::initPersistFields();
}

// The component gets the new id before the script callback runs, so updatePortrait sees it in
// place. Without a portrait component the field keeps its value and Load passes it on later.
void KVPortraitCamera::PortraitValidator::validateType(SimObject *object, void *)
{
  KVPortraitCamera *camera = dynamic_cast<KVPortraitCamera *>(object);
  if (!camera) {
    Con::errorf("KVPortraitCamera::portraitValidator::validateType - error: object data is not an KVPortraitCamera.");
    return;
  }
  if (mId != 4)
    return;
  if (CCmpPortraitCam *component = camera->GetPortraitCamera()) {
    component->SetPortraitId(camera->mPortraitID);
    Con::executeMethodV(camera, 2, "updatePortrait", idText(camera->mPortraitID));
  }
}

CCmpPortraitCam *KVPortraitCamera::GetPortraitCamera() const
{
  return dynamic_cast<CCmpPortraitCam *>(GetCameraComponent());
}

bool KVPortraitCamera::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (isServerObject()) {
    Vector<KVPortraitCamera *> &list = GetList();
    // The new camera is not listed yet, so it cannot clash with itself. With ids 0 and 1 taken, a
    // camera asking for 0 steps to 1 and then settles on 2.
    auto taken = [&list](S32 id) {
      for (KVPortraitCamera *other : list)
        if (other->mPortraitID == id)
          return true;
      return false;
    };
    // The next free id of 0-3 from its own; a fifth camera keeps its id.
    for (S32 tries = 0; tries < 4 && taken(mPortraitID); ++tries)
      mPortraitID = (mPortraitID + 1) % 4;
    list.push_back(this);
  }
  // Linked ahead of the onAdd callback so that script functions in the object's own namespace can
  // receive it.
  LinkObjectNamespace(this);
  disableCollision();
  // Last: the callback may delete the camera.
  if (isServerObject())
    Con::executeMethodV(this, 2, "onAdd", idText(mPortraitID));
  return true;
}

void KVPortraitCamera::onRemove()
{
  // Runs while the namespace is still linked and the camera still listed, so the script can handle
  // the call and look the camera up.
  if (isServerObject())
    Con::executeMethodV(this, 2, "onRemove", idText(mPortraitID));
  UnlinkObjectNamespace(this);
  if (isServerObject()) {
    Vector<KVPortraitCamera *> &list = GetList();
    for (S32 i = 0; i < list.size(); ++i)
      if (list[i] == this) {
        list.erase(U32(i));
        break;
      }
  }
  Parent::onRemove();
}

// The whole tick, the parent's part included, is skipped while the database has the CID_PORTCAM
// flag off. With no database the tick runs.
void KVPortraitCamera::processTick(const Move *move)
{
  KVObjectDatabase *database = KVObjectDatabase::Find();
  if (database && !database->GetComponentFlag(CID_PORTCAM))
    return;
  Parent::processTick(move);
}

void KVPortraitCamera::Load()
{
  if (!mNeedsLoad)
    return;
  // Cleared before the work, so further calls return early until something sets the flag again.
  mNeedsLoad = false;
  if (GameConnection *local = GameConnection::getLocalClientConnection())
    local->objectInScope(this);
  if (CCmpPortraitCam *component = GetPortraitCamera()) {
    component->SetHeroPortrait(mHeroPortrait);
    component->SetPortraitId(mPortraitID);
  }
  // Marks all state as changed, so the next update to clients carries everything.
  if (isServerObject())
    setDirtyBits(0xFFFFFFFF);
}

ConsoleMethod(KVPortraitCamera, load, void, 2, 2, "")
{
  if (!object->isServerObject())
    return;
  object->SetCameraMode(3);
  object->Load();
}

// Needs no server check, since onAdd lists server objects only. True means that cameras exist,
// even if they were loaded before.
ConsoleFunction(LoadPortraitCameras, bool, 1, 1, "")
{
  Vector<KVPortraitCamera *> &list = KVPortraitCamera::GetList();
  if (list.empty())
    return false;
  for (KVPortraitCamera *camera : list) {
    camera->SetCameraMode(3);
    camera->Load();
  }
  return true;
}

// Clears the targets but leaves the cameras listed with their ids.
ConsoleFunction(UnloadPortraitCameras, void, 1, 1, "")
{
  for (KVPortraitCamera *camera : KVPortraitCamera::GetList())
    if (CCmpPortraitCam *component = camera->GetPortraitCamera())
      component->SetTarget(0);
}

// The index is a place in the list, not a PortraitID: if the camera with id 2 was added first,
// index 0 finds it. An index out of range gives 0.
ConsoleFunction(GetPortraitCamera, S32, 2, 2, "(index)")
{
  const S32 index = dAtoi(argv[1]);
  Vector<KVPortraitCamera *> &list = KVPortraitCamera::GetList();
  return index >= 0 && index < list.size() ? S32(list[index]->getId()) : 0;
}

ConsoleFunction(GetPortraitCameraCount, S32, 1, 1, "") { return KVPortraitCamera::GetList().size(); }

} // namespace KVG
