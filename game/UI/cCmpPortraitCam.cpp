/*
 * Shows a portrait of a game object, either as a 2-D image or by filming a posed copy of it, the
 * mimic, at a point set around the map's centre. SetTarget builds the mimic on the server, places
 * it and loads the image, if there is one. Each Update first refreshes the image and stops there
 * while one is shown; otherwise it places the camera before the mimic and copies the source
 * object's skin and mounted images to it. mTarget holds the mimic's id and mMimicked the source's,
 * and ghosts receive both as ghost indices. An idle timer plays a random animation and is armed
 * anew after each one.
 */
#include "game/UI/cCmpPortraitCam.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"
#include "game/ObjectSystem/componentFactory.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjData.h"
#include "game/Timer/kvTimer.h"
#include "game/shapeBase.h"
#include "game/shapeImage.h"
#include "math/mMathFn.h"
#include "math/mMatrix.h"
#include "sim/netConnection.h"
#include "ts/tsShape.h"
#include "src/kvg/HookList.h"

namespace KVG {

IMPLEMENT_CO_NETOBJECT_V1(CCmpPortraitCam);

// While this hook is null no work portrait is chosen, so each use tests it first.
bool (*CCmpPortraitCam::smCharacterWork)(KVGameObj *, bool *, KVGameObj **, S32 *) = nullptr;
KV_DECLARE_HOOK(CCmpPortraitCam::smCharacterWork);

namespace {

// The comma expression gives the call a value, which lets it run as an initialiser during static
// initialisation.
const bool gRegistration = (ObjectMan::SetTypeRegistration(CID_PORTCAM, &CCmpPortraitCam::RegisterComponent), true);

// Ids are looked up afresh at each use, so an object deleted in the meantime, an id of 0 or an
// object of another class all come back as null instead of a dangling pointer.
KVGameObj *gameObject(S32 id) { return id ? dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(id))) : nullptr; }

// fov points into the data block, unlike the copied values, because SetTarget and Update write a
// corrected field of view back through it.
struct PortraitValues {
  Point3F offset;
  F32 height, zoom, angle, *fov, rotation;
};

PortraitValues valuesOf(KVGameObjData *data, bool hero)
{
  if (hero)
    return {data->heroPortraitOffset, data->heroPortraitHeight, data->heroPortraitZoom, data->heroPortraitAngle,
            &data->heroPortraitFOV, data->portraitRotation};
  return {data->portraitOffset, data->portraitHeight, data->portraitZoom, data->portraitAngle, &data->portraitFOV,
          data->portraitRotation};
}

} // namespace

CCmpPortraitCam::CCmpPortraitCam()
{
  mNetFlags |= ScopeAlways;
  mTypeMask |= 0x4000000;
  // This pitch of 45 degrees is the starting rotation; Update passes on mRotation whenever it has
  // no mimic to work a rotation out from.
  SetRotation(Point3F(M_PI_F / 4.0f, 0.0f, 0.0f));
}

CCmpPortraitCam::~CCmpPortraitCam() { delete mPortraitBitmap; }

void CCmpPortraitCam::RegisterComponent(ObjectMan *manager)
{
  manager->RegisterInterfaceWithComponent(CameraInterfaceId, CID_PORTCAM);
  manager->RegisterComponentType(CID_PORTCAM, CreateComponentOf<CCmpPortraitCam>, DestroyComponentOf<CID_PORTCAM>,
                                 _StringTable::hashString("PortraitCamera"));
}

void CCmpPortraitCam::onRemove()
{
  // Only the server side made the timer and the mimic. On a ghost mTarget names an object that
  // came from the connection, which must not be deleted here.
  if (!isGhost()) {
    DeleteIdleTimer();
    DeleteMimic();
  }
  Parent::onRemove();
}

// The portrait point doesn't move here: SetTarget places it when it next builds a mimic.
void CCmpPortraitCam::SetPortraitId(S32 id)
{
  mPortraitId = id;
  setDirtyBits(PortraitIdMask);
}

// Update reads the flag on each tick for zoom, angle and field of view, but the offset and height
// were already applied by SetTarget and change only when it builds a new mimic.
void CCmpPortraitCam::SetHeroPortrait(bool hero)
{
  mHeroPortrait = hero;
  setDirtyBits(HeroMask);
}

// ---- placement ------------------------------------------------------------------------------

Point3F CCmpPortraitCam::PortraitPoint(S32 portraitId, const MapRect &map, F32 radius)
{
  const Point2F c = map.centre();
  F32 dx = map.maxX - map.minX, dy = map.maxY - map.minY;
  const F32 length = std::sqrt(dx * dx + dy * dy);
  // A map of no size has no diagonal, so the direction falls back to the x axis instead of
  // dividing by zero.
  const F32 ux = length > 0.0f ? dx / length : 1.0f;
  // The four ids take the directions of the map's diagonals. A map of 300 by 400 has ux = 0.6, so
  // a1 is about 53.1 and a2 about 126.9 degrees, and ids 2 and 3 add a half turn to give 233.1 and
  // 306.9. Another id uses angle 0.
  const F32 a1 = std::acos(ux), a2 = std::acos(-ux);
  F32 angle = 0.0f;
  switch (portraitId) {
  case 0: angle = a1; break;
  case 1: angle = a2; break;
  case 2: angle = a1 + M_PI_F; break;
  case 3: angle = a2 + M_PI_F; break;
  default: break;
  }
  const MatrixF turn(EulerF(0.0f, 0.0f, angle));
  // Column 0 of the rotation is the turned x axis, a unit vector, so the point lies exactly radius
  // from the map's centre. Its z of 0 is replaced by the terrain height in PlacePortraitPoint.
  Point3F column;
  turn.getColumn(0, column);
  return Point3F(c.x + radius * column.x, c.y + radius * column.y, 0.0f);
}

void CCmpPortraitCam::PlacePortraitPoint()
{
  mPortraitPoint = PortraitPoint(mPortraitId, getWorldRect(), getTerrainPortraitRadius());
  mPortraitPoint.z = getTerrainHeightAt(mPortraitPoint.x, mPortraitPoint.y);
}

// ---- target ---------------------------------------------------------------------------------

void CCmpPortraitCam::DeleteIdleTimer()
{
  if (KVTimer *timer = mIdleTimer)
    timer->deleteObject();
  mIdleTimer = nullptr;
}

void CCmpPortraitCam::DeleteMimic()
{
  if (KVGameObj *mimic = gameObject(mTarget))
    mimic->deleteObject();
  mTarget = 0;
}

void CCmpPortraitCam::ArmIdleTimer(KVGameObjData *data)
{
  // The previous timer goes: it would fire on into a mimic it no longer serves.
  DeleteIdleTimer();
  if (!data)
    return;
  KVTimer *timer = new KVTimer;
  timer->SetTotalTime(data->GetPortraitIdleTime());
  timer->AddNotify(KVTimer::kFireList, "playIdleAnimation", this);
  // A timer that failed to register isn't known to the simulation, so it is deleted directly and
  // the idle loop simply doesn't start.
  if (!timer->registerObject()) {
    delete timer;
    return;
  }
  mIdleTimer = timer;
}

// Takes the id of a game object or of its data block; 0 clears the target. An id that leads to no
// data returns false before anything is changed.
bool CCmpPortraitCam::SetTarget(S32 id)
{
  if (id) {
    SimObject *object = Sim::findObjectById(SimObjectId(id));
    KVGameObjData *data = dynamic_cast<KVGameObjData *>(object);
    KVGameObj *source = data ? nullptr : dynamic_cast<KVGameObj *>(object);
    if (source)
      data = source->GetData();
    if (!data)
      return false;
    if (source)
      mMimicked = S32(source->getId());
    KVGameObj *mimic = gameObject(mTarget);
    if (!isGhost() && mimic) {
      // A mimic with the same data already has the right shape and place, so it is kept and only
      // the 2-D image is loaded again.
      if (mimic->GetData() == data)
        return LoadObjectPortrait(), true;
      DeleteMimic();
    }
    PlacePortraitPoint();
    const PortraitValues values = valuesOf(data, mHeroPortrait);
    if (!isGhost()) {
      mimic = new KVGameObj;
      // These settings come before registerObject because registration runs onAdd, which needs the
      // data block in place.
      mimic->SetComponentsEnabled(false);
      mimic->SetPortraitRender(true);
      mimic->setDataBlock(data);
      if (!mimic->registerObject()) {
        delete mimic;
        return false;
      }
      if (SimGroup *root = Sim::getRootGroup())
        root->addObject(mimic);
      mimic->setPosition(Point3F(mPortraitPoint.x + values.offset.x, mPortraitPoint.y + values.offset.y,
                                 values.offset.z + mPortraitPoint.z));
      mTarget = S32(mimic->getId());
      for (const KVGameObjData::MountEntry &mount : data->GetMounts()) {
        ShapeBaseImageData *image = dynamic_cast<ShapeBaseImageData *>(Sim::findObject(mount.image));
        // Mount positions 0 to 7 match the eight slots that Update compares. Entries outside them,
        // or whose image isn't found, are skipped.
        if (mount.position >= 0 && mount.position < 8 && image)
          mimic->mountImage(image, U32(mount.position), true, NetStringHandle());
      }
      const char *animation = data->GetRandomPortraitAnimation();
      if (animation && *animation)
        ArmIdleTimer(data);
      else
        DeleteIdleTimer();
      // The mimic's heading in degrees. On a square map PortraitPoint uses 45, 135, 225 and 315
      // degrees for ids 0 to 3, and the headings are those less 90, less the data's rotation: with
      // a rotation of 10, id 0 gives -55 and id 3 gives 215.
      F32 angle = -values.rotation;
      switch (mPortraitId) {
      case 0: angle = -values.rotation - 45.0f; break;
      case 1: angle = 45.0f - values.rotation; break;
      case 2: angle = 135.0f - values.rotation; break;
      case 3: angle = 225.0f - values.rotation; break;
      default: break;
      }
      MatrixF transform = mimic->getTransform();
      transform.mul(MatrixF(EulerF(0.0f, 0.0f, mDegToRad(angle))));
      mimic->setTransform(transform);
    }
    // The height is added after the mimic has been placed, so it raises the point the camera works
    // from and not the mimic. PlacePortraitPoint resets z for each new mimic, so heights don't add
    // up.
    mPortraitPoint.z += values.height;
    setDirtyBits(TargetMask);
    if (*values.fov <= 0.0f)
      *values.fov = 1.0f;
    SetFov(*values.fov);
  } else {
    if (!isGhost())
      DeleteMimic();
    mTarget = 0;
    mMimicked = 0;
    setDirtyBits(TargetMask);
  }
  LoadObjectPortrait();
  return true;
}

// ---- animation ------------------------------------------------------------------------------

void CCmpPortraitCam::PlayIdleAnimation()
{
  KVGameObj *mimic = gameObject(mTarget);
  KVGameObjData *data = mimic ? mimic->GetData() : nullptr;
  if (isGhost() || !data)
    return;
  const char *sequence = data->GetRandomPortraitAnimation();
  PlayAnimation(sequence);
}

// Server only. An unknown or empty sequence leaves the current animation alone but still arms the
// timer, so the idle loop goes on.
void CCmpPortraitCam::PlayAnimation(const char *sequence)
{
  KVGameObj *mimic = gameObject(mTarget);
  KVGameObjData *data = mimic ? mimic->GetData() : nullptr;
  if (isGhost() || !data)
    return;
  TSShape *shape = mimic->getShape();
  const S32 index = shape && sequence && *sequence ? shape->findSequence(sequence) : -1;
  if (index >= 0) {
    mimic->setThreadSequence(0, index, true);
    mimic->setThreadStopped(0);
    // The thread is held stopped at first. Update counts 2, 1, 0 and starts it on the second tick
    // that gets as far as the mimic; ticks that show a 2-D image don't count.
    mAnimationCountdown = 2;
  }
  ArmIdleTimer(data);
}

// ---- 2-D portraits --------------------------------------------------------------------------

bool CCmpPortraitCam::SetPortraitFromFile(const char *name)
{
  // The new bitmap is loaded before the old one is deleted, so a missing name or failed load
  // returns false and leaves the current image showing.
  GBitmap *bitmap = name && *name ? GBitmap::load(name) : nullptr;
  if (!bitmap)
    return false;
  delete mPortraitBitmap;
  mPortraitBitmap = bitmap;
  // The texture keeps its own copy; the camera keeps the one it shows.
  mPortraitTexture = TextureHandle(name, new GBitmap(*bitmap), TexKeepBitmap, false);
  return true;
}

const char *CCmpPortraitCam::NormalImage(KVGameObj *object, KVGameObjData *data) const
{
  const char *image = nullptr;
  // Objects off the player's team prefer image 3 and fall back to image 0 when the data has none.
  if (!object->IsOnTeam(OST_PLAYER))
    image = data->GetPortraitImage(3);
  if (!image || !*image)
    image = data->GetPortraitImage(0);
  return image;
}

// The work portrait needs a hook that succeeds, current work, data that permits it, and a
// HasUpgradedClothing field that is absent or false.
bool CCmpPortraitCam::WantsWorkPortrait(KVGameObj *object, KVGameObjData *data) const
{
  bool hasWork = false;
  KVGameObj *work = nullptr;
  S32 gender = 0;
  if (!smCharacterWork || !smCharacterWork(object, &hasWork, &work, &gender) || !hasWork || !data->portraitWork)
    return false;
  const char *upgraded = object->getDataField(StringTable->insert("HasUpgradedClothing"), nullptr);
  return !(upgraded && dAtob(upgraded));
}

const char *CCmpPortraitCam::WorkImage(KVGameObj *object) const
{
  bool hasWork = false;
  KVGameObj *work = nullptr;
  S32 gender = 0;
  if (!smCharacterWork || !smCharacterWork(object, &hasWork, &work, &gender) || !work || !work->GetData())
    return nullptr;
  // The image comes from the work object's data, not the character's: gender 1 picks image 1,
  // gender 2 image 2 and other values image 0.
  return work->GetData()->GetPortraitImage(gender == 1 ? 1 : gender == 2 ? 2 : 0);
}

// Clears the old image, then tries the object's own portraitImage field, and after that the data's
// images. The result is false when nothing could be loaded, which makes Update film the mimic
// instead.
bool CCmpPortraitCam::LoadObjectPortrait()
{
  delete mPortraitBitmap;
  mPortraitBitmap = nullptr;
  mPortraitTexture = TextureHandle();
  mWorkPortraitShown = false;
  KVGameObj *object = gameObject(mMimicked);
  if (!object)
    return false;
  const char *own = object->getDataField(StringTable->insert("portraitImage"), nullptr);
  if (own && *own) {
    if (SetPortraitFromFile(own))
      return true;
    Con::errorf("Could not load object portrait image bitmap");
  }
  KVGameObjData *data = object->GetData();
  if (!data)
    return false;
  // The normal image is loaded first so that it remains if the work image can't be loaded. The
  // flag is set either way, which keeps RefreshPortraitImage from trying the load again on every
  // tick.
  SetPortraitFromFile(NormalImage(object, data));
  if (smCharacterWork && WantsWorkPortrait(object, data)) {
    mWorkPortraitShown = true;
    SetPortraitFromFile(WorkImage(object));
  }
  return mPortraitBitmap != nullptr;
}

// Returns true while an image is shown for a live object, telling Update to skip the 3-D view.
// Images are loaded only when the work state changes, not on each tick.
bool CCmpPortraitCam::RefreshPortraitImage()
{
  KVGameObj *object = gameObject(mMimicked);
  if (!mPortraitBitmap || !object)
    return false;
  bool hasWork = false;
  KVGameObj *work = nullptr;
  S32 gender = 0;
  if (!smCharacterWork || !smCharacterWork(object, &hasWork, &work, &gender))
    return true;
  KVGameObjData *data = object->GetData();
  if (!data)
    return true;
  const bool wants = WantsWorkPortrait(object, data);
  if (!mWorkPortraitShown && wants) {
    mWorkPortraitShown = true;
    SetPortraitFromFile(WorkImage(object));
  } else if (mWorkPortraitShown && (!hasWork || !data->portraitWork)) {
    mWorkPortraitShown = false;
    SetPortraitFromFile(NormalImage(object, data));
  }
  return true;
}

// ---- tick -----------------------------------------------------------------------------------

void CCmpPortraitCam::Update(F32, const Move *)
{
  if (RefreshPortraitImage())
    return;
  // The mimic may have been deleted elsewhere; the id is cleared and the target marked for
  // sending.
  if (!isGhost() && mTarget != 0 && !gameObject(mTarget)) {
    mTarget = 0;
    setDirtyBits(TargetMask);
  }
  Point3F position = mPortraitPoint, rotation = mRotation;
  KVGameObj *mimic = gameObject(mTarget);
  if (mimic && !isGhost()) {
    if (mAnimationCountdown > 0 && --mAnimationCountdown == 0)
      mimic->setThreadPlaying(0);
    if (KVGameObjData *data = mimic->GetData()) {
      const PortraitValues values = valuesOf(data, mHeroPortrait);
      if (*values.fov <= 0.0f)
        *values.fov = 1.0f;
      SetFov(*values.fov);
      const F32 p = mDegToRad(values.angle), d = values.zoom;
      MatrixF m = mimic->getTransform();
      // SetTarget turned the mimic by minus this rotation, so turning back leaves only the heading
      // for the portrait id. The data's rotation thus turns the mimic in the picture without
      // swinging the camera round it.
      m.mul(MatrixF(EulerF(0.0f, 0.0f, mDegToRad(values.rotation))));
      // The camera sits at distance d, raised by angle p: a zoom of 2 at 30 degrees gives the
      // offset (0, 1.73, 1). mulV turns it without the matrix's translation, so the portrait point
      // is added afterwards.
      Point3F offset(0.0f, d * std::cos(p), d * std::sin(p)), turned;
      m.mulV(offset, turned);
      position = mPortraitPoint + turned;
      rotation.set(p, 0.0f, M_PI_F - std::atan2(-m(0, 1), m(1, 1)));
    }
    if (KVGameObj *source = gameObject(mMimicked)) {
      const char *skin = source->getSkinName();
      const char *own = mimic->getSkinName();
      // The skin is set only when it differs, and a source without one clears the mimic's.
      if ((skin && *skin) ? (!own || dStrcmp(own, skin)) : (own && *own))
        mimic->setSkinName(skin && *skin ? skin : "");
      for (U32 slot = 0; slot < 8; ++slot) {
        ShapeBaseImageData *wanted = source->getMountedImageData(slot);
        // Slots that already match are left alone, so an image isn't mounted anew on every tick.
        // With a live source, its images replace the mounts that SetTarget took from the data.
        if (wanted == mimic->getMountedImageData(slot))
          continue;
        if (wanted)
          mimic->mountImage(wanted, slot, true, NetStringHandle());
        else
          mimic->unmountImage(slot);
      }
    } else {
      // The source is gone; the mimic stays with the last look it was given.
      mMimicked = 0;
    }
  }
  SetRenderPosition(position);
  SetRenderRotation(rotation);
}

// ---- network --------------------------------------------------------------------------------

U32 CCmpPortraitCam::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  U32 retry = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & TargetMask)) {
    if (stream->writeFlag(IsAttached())) {
      KVGameObj *mimic = gameObject(mTarget);
      const S32 ghost = mimic && connection ? connection->getGhostIndex(mimic) : -1;
      // The mimic may not be ghosted to this client yet. The false flag tells the reader that
      // nothing follows, and TargetMask goes into the returned mask so that the target is sent
      // again later.
      if (stream->writeFlag(ghost >= 0)) {
        stream->write(U32(ghost));
        writeFloatBits(stream, mPortraitPoint.x);
        writeFloatBits(stream, mPortraitPoint.y);
        writeFloatBits(stream, mPortraitPoint.z);
        KVGameObj *source = gameObject(mMimicked);
        const S32 sourceGhost = source && connection ? connection->getGhostIndex(source) : -1;
        // A source without a ghost is sent as -1, which the reader sees as negative and turns into
        // id 0.
        stream->write(U32(sourceGhost));
      } else {
        retry |= TargetMask;
      }
    }
  }
  if (stream->writeFlag(mask & PortraitIdMask))
    stream->write(U32(mPortraitId));
  // The second flag is written only when the first is true; unpackUpdate reads them under the same
  // condition.
  stream->writeFlag(mask & HeroMask) && stream->writeFlag(mHeroPortrait);
  return retry;
}

void CCmpPortraitCam::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // The short circuit mirrors the nested flags of packUpdate: each flag is read only if the one
  // before it was true. Reading one more or fewer would shift everything after it in the stream.
  if (stream->readFlag() && stream->readFlag() && stream->readFlag()) {
    U32 ghost = 0, sourceGhost = 0;
    stream->read(&ghost);
    mPortraitPoint.x = readFloatBits(stream);
    mPortraitPoint.y = readFloatBits(stream);
    mPortraitPoint.z = readFloatBits(stream);
    stream->read(&sourceGhost);
    // Object ids differ between server and client, so the ghost index is turned into the id of the
    // local object, or 0 if it has none here.
    auto resolve = [connection](U32 index) -> S32 {
      if (S32(index) < 0 || !connection)
        return 0;
      NetObject *object = connection->resolveGhost(S32(index));
      return object ? S32(object->getId()) : 0;
    };
    mTarget = resolve(ghost);
    mMimicked = resolve(sourceGhost);
    LoadObjectPortrait();
  }
  if (stream->readFlag()) {
    U32 id = 0;
    stream->read(&id);
    mPortraitId = S32(id);
  }
  if (stream->readFlag())
    mHeroPortrait = stream->readFlag();
}

// ---- script methods -------------------------------------------------------------------------

ConsoleMethod(CCmpPortraitCam, setTarget, bool, 3, 3, "")
{
  // A name or id that finds nothing clears the target, and the call still returns true.
  SimObject *found = Sim::findObject(argv[2]);
  if (!found)
    return object->SetTarget(0);
  return object->SetTarget(S32(found->getId()));
}

// Runs SetTarget again on the mimicked object, which reloads its image and builds a new mimic only
// if its data has changed.
ConsoleMethod(CCmpPortraitCam, updateTarget, void, 2, 2, "")
{
  if (object->GetMimicked())
    object->SetTarget(object->GetMimicked());
}

ConsoleMethod(CCmpPortraitCam, getTarget, S32, 2, 2, "") { return object->GetTarget(); }
ConsoleMethod(CCmpPortraitCam, getMimic, S32, 2, 2, "") { return object->GetMimicked(); }
ConsoleMethod(CCmpPortraitCam, playIdleAnimation, void, 2, 3, "") { object->PlayIdleAnimation(); }
// Without an argument the sequence is empty, so the call only arms the idle timer again.
ConsoleMethod(CCmpPortraitCam, playAnimation, void, 2, 3, "(sequence)") { object->PlayAnimation(argc > 2 ? argv[2] : ""); }

} // namespace KVG
