/*
 * Gives a game object its shape, with script-driven animation threads, mounted images, a fade, a
 * name and a skin, and keeps these alike on server and client. The datablock's preload loads the
 * shape and looks up its nodes, sequences and collision details; until then references to other
 * blocks stay plain ids. On the object, setters change state and set mask bits, packUpdate sends
 * what the bits select and unpackUpdate applies it, so each pair of write and read functions must
 * keep the same order and bit widths. The server moves threads and fades in processTick, the
 * client in advanceTime. The script methods mostly check a slot or convert units and pass the call
 * on.
 */
#include "console/core/consoleRegistration.h"
#include "game/shapeBase.h"

#include <cmath>

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "core/stream.h"
#include "console/core/mathTypes.h"
#include "collision/earlyOutPolyList.h"
#include "game/gameConnection.h"
#include "game/shapeImage.h"
#include "sim/netConnection.h"
#include "ts/tsShapeInstance.h"
#include "ts/tsThread.h"

IMPLEMENT_CO_DATABLOCK_V1(ShapeBaseData);
IMPLEMENT_CO_NETOBJECT_V1(ShapeBase);

// ShadowBatch compares this with the number it last saw and starts its texture pages over when it
// differs, so it has to change from one rendered frame to the next.
U32 renderFrameNumber = 0;

namespace {
bool containsNoCase(const char *text, const char *part)
{
  // Tries the part at each position of the text. A null text runs no loop and gives false.
  const size_t n = dStrlen(part);
  for (const char *p = text; p && *p; ++p)
    if (dStrnicmp(p, part, n) == 0)
      return true;
  return false;
}

// Sends a flag and, when there is a block, its id as a 12-bit offset from DataBlockObjectIdFirst,
// so offsets 0 to 4095 fit. An id of 0 means no block and costs just the flag. The raw id stands
// in when the pointer is null, which lets a block that was received but not yet resolved be packed
// again. readDataBlockRef must mirror this.
void writeDataBlockRef(BitStream *stream, SimDataBlock *block, S32 rawId)
{
  const S32 id = block ? S32(block->getId()) : rawId;
  if (stream->writeFlag(id != 0))
    stream->writeInt(id - S32(Sim::DataBlockObjectIdFirst), 12);
}

// Gives back an id and not a pointer; preload turns it into an object later. 0 means no block was
// sent.
S32 readDataBlockRef(BitStream *stream)
{
  return stream->readFlag() ? stream->readInt(12) + S32(Sim::DataBlockObjectIdFirst) : 0;
}

// Case-insensitive hash of a text (a render sort key).
U32 hashNoCase(const char *text)
{
  // Rotates the hash left by one bit for each character and mixes in its lower-case code: the
  // shift drops the top bit and hash >> 31 puts it back at the bottom. "AB" gives 97 after the
  // first letter, then 194 ^ 98 = 160, the same as "ab". Null or empty text gives 0.
  U32 hash = 0;
  for (const char *p = text; p && *p; ++p)
    hash = (hash << 1) ^ U32(dTolower(*p)) ^ (hash >> 31);
  return hash;
}
} // namespace

// ---------------------------------------------------------------------------
// ShapeBaseData

ShapeBaseData::ShapeBaseData()
{
  // Empty strings instead of null, so the names can be written to a stream or have their first
  // character tested as they are. The HUD names below do start as null, which is why preload tests
  // the pointer before the text.
  shapeFile = StringTable->insert("");
  cloakTexture = StringTable->insert("");
  debrisShapeName = StringTable->insert("");
  for (U32 i = 0; i < MaxHudSlots; i++) {
    hudImageNameFriendly[i] = hudImageNameEnemy[i] = nullptr;
    hudRenderCenter[i] = hudRenderModulated[i] = hudRenderAlways[i] = hudRenderDistance[i] = hudRenderName[i] =
        false;
  }
  // -1 marks a node the shape does not have.
  for (S32 &node : mountNodeIndices)
    node = -1;
}

ShapeBaseData::~ShapeBaseData() = default;

// A block holding the default values, made on the first call and kept for the life of the program.
// packData leaves out values equal to it and unpackData fills them in from the receiver's own
// copy, so both ends must be built with the same defaults.
const ShapeBaseData &ShapeBaseData::prototype()
{
  static const ShapeBaseData *defaults = new ShapeBaseData;
  return *defaults;
}

void ShapeBaseData::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Shadows");
  addField("shadowEnable", TypeBool, Offset(shadowEnable, ShapeBaseData));
  addField("shadowCanMove", TypeBool, Offset(shadowCanMove, ShapeBaseData));
  addField("shadowCanAnimate", TypeBool, Offset(shadowCanAnimate, ShapeBaseData));
  endGroup("Shadows");
  addGroup("Render");
  addField("shapeFile", TypeFilename, Offset(shapeFile, ShapeBaseData));
  addField("cloakTexture", TypeFilename, Offset(cloakTexture, ShapeBaseData));
  addField("emap", TypeBool, Offset(emap, ShapeBaseData));
  endGroup("Render");
  addGroup("Destruction", "Parameters related to the destruction effects of this object.");
  addField("explosion", TypeGameBaseDataPtr, Offset(explosion, ShapeBaseData));
  addField("underwaterExplosion", TypeGameBaseDataPtr, Offset(underwaterExplosion, ShapeBaseData));
  addField("debris", TypeGameBaseDataPtr, Offset(debris, ShapeBaseData));
  addField("renderWhenDestroyed", TypeBool, Offset(renderWhenDestroyed, ShapeBaseData));
  addField("debrisShapeName", TypeFilename, Offset(debrisShapeName, ShapeBaseData));
  endGroup("Destruction");
  addGroup("Physics");
  addField("mass", TypeF32, Offset(mass, ShapeBaseData));
  addField("drag", TypeF32, Offset(drag, ShapeBaseData));
  addField("density", TypeF32, Offset(density, ShapeBaseData));
  endGroup("Physics");
  addGroup("Damage/Energy");
  addField("maxEnergy", TypeF32, Offset(maxEnergy, ShapeBaseData));
  addField("maxDamage", TypeF32, Offset(maxDamage, ShapeBaseData));
  addField("disabledLevel", TypeF32, Offset(disabledLevel, ShapeBaseData));
  addField("destroyedLevel", TypeF32, Offset(destroyedLevel, ShapeBaseData));
  addField("repairRate", TypeF32, Offset(repairRate, ShapeBaseData));
  addField("inheritEnergyFromMount", TypeBool, Offset(inheritEnergyFromMount, ShapeBaseData));
  addField("isInvincible", TypeBool, Offset(isInvincible, ShapeBaseData));
  endGroup("Damage/Energy");
  addGroup("Camera");
  addField("cameraMaxDist", TypeF32, Offset(cameraMaxDist, ShapeBaseData));
  addField("cameraMinDist", TypeF32, Offset(cameraMinDist, ShapeBaseData));
  addField("cameraDefaultFov", TypeF32, Offset(cameraDefaultFov, ShapeBaseData));
  addField("cameraMinFov", TypeF32, Offset(cameraMinFov, ShapeBaseData));
  addField("cameraMaxFov", TypeF32, Offset(cameraMaxFov, ShapeBaseData));
  addField("firstPersonOnly", TypeBool, Offset(firstPersonOnly, ShapeBaseData));
  addField("useEyePoint", TypeBool, Offset(useEyePoint, ShapeBaseData));
  addField("observeThroughObject", TypeBool, Offset(observeThroughObject, ShapeBaseData));
  endGroup("Camera");
  addGroup("HUD", "Deprecated.");
  // Shares its storage with hudImageNameFriendly below: setting either field sets both.
  addField("hudImageName", TypeFilename, Offset(hudImageNameFriendly, ShapeBaseData), MaxHudSlots);
  addField("hudImageNameFriendly", TypeFilename, Offset(hudImageNameFriendly, ShapeBaseData), MaxHudSlots);
  addField("hudImageNameEnemy", TypeFilename, Offset(hudImageNameEnemy, ShapeBaseData), MaxHudSlots);
  addField("hudRenderCenter", TypeBool, Offset(hudRenderCenter, ShapeBaseData), MaxHudSlots);
  addField("hudRenderModulated", TypeBool, Offset(hudRenderModulated, ShapeBaseData), MaxHudSlots);
  addField("hudRenderAlways", TypeBool, Offset(hudRenderAlways, ShapeBaseData), MaxHudSlots);
  addField("hudRenderDistance", TypeBool, Offset(hudRenderDistance, ShapeBaseData), MaxHudSlots);
  addField("hudRenderName", TypeBool, Offset(hudRenderName, ShapeBaseData), MaxHudSlots);
  endGroup("HUD");
  addGroup("PolygonOffset");
  addField("renderPolygonOffset", TypeBool, Offset(renderPolygonOffset, ShapeBaseData), 1, nullptr,
           "Turn on/off render with an offset from position");
  addField("polygonOffsetLevel", TypeF32, Offset(polygonOffsetLevel, ShapeBaseData), 1, nullptr,
           "Offset to use while rendering from position");
  endGroup("PolygonOffset");
  addGroup("Misc");
  addField("aiAvoidThis", TypeBool, Offset(aiAvoidThis, ShapeBaseData));
  addField("computeCRC", TypeBool, Offset(computeCRC, ShapeBaseData));
  endGroup("Misc");
}

// Writes the fields in exactly the order unpackData reads them; a field added, moved or resized
// here needs the same change there.
void ShapeBaseData::packData(BitStream *stream)
{
  Parent::packData(stream);
  const ShapeBaseData &proto = prototype();
  // The checksum is the one the server's preload stored in shapeCrc, so on the server preload has
  // to run before the block is packed. The client's preload compares its own file with it.
  if (stream->writeFlag(computeCRC))
    stream->write(shapeCrc);
  stream->writeFlag(shadowEnable);
  stream->writeFlag(shadowCanMove);
  stream->writeFlag(shadowCanAnimate);
  stream->writeString(shapeFile);
  stream->writeString(cloakTexture);
  // A value equal to the default costs one bit; any other costs that bit plus the 32-bit float.
  auto writeIfChanged = [stream](F32 value, F32 reference) {
    if (stream->writeFlag(value != reference))
      stream->write(value);
  };
  writeIfChanged(mass, proto.mass);
  writeIfChanged(drag, proto.drag);
  writeIfChanged(density, proto.density);
  writeIfChanged(maxEnergy, proto.maxEnergy);
  writeIfChanged(cameraMaxDist, proto.cameraMaxDist);
  writeIfChanged(cameraMinDist, proto.cameraMinDist);
  // The field of view is brought into its range before it is sent, and the block itself is changed
  // too. The maximum is applied first, so the minimum wins if the two are crossed: with limits 5
  // and 120, a default of 200 goes out as 120 and one of 2 as 5.
  if (cameraDefaultFov > cameraMaxFov)
    cameraDefaultFov = cameraMaxFov;
  if (cameraDefaultFov < cameraMinFov)
    cameraDefaultFov = cameraMinFov;
  writeIfChanged(cameraDefaultFov, proto.cameraDefaultFov);
  writeIfChanged(cameraMinFov, proto.cameraMinFov);
  writeIfChanged(cameraMaxFov, proto.cameraMaxFov);
  stream->writeString(debrisShapeName);
  stream->writeFlag(observeThroughObject);
  // The raw id counts only in a block that itself came from a stream; a block made locally with no
  // pointer set sends "none".
  writeDataBlockRef(stream, debris, wasUnpacked() ? debrisId : 0);
  stream->writeFlag(emap);
  stream->writeFlag(isInvincible);
  stream->writeFlag(renderWhenDestroyed);
  writeDataBlockRef(stream, explosion, wasUnpacked() ? explosionId : 0);
  writeDataBlockRef(stream, underwaterExplosion, wasUnpacked() ? underwaterExplosionId : 0);
  stream->writeFlag(inheritEnergyFromMount);
  stream->writeFlag(firstPersonOnly);
  stream->writeFlag(useEyePoint);
  stream->writeFlag(renderPolygonOffset);
  stream->write(polygonOffsetLevel);
}

// Mirror of packData. References to other datablocks are kept as ids here and become pointers in
// preload.
void ShapeBaseData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  const ShapeBaseData &proto = prototype();
  char buffer[256];
  computeCRC = stream->readFlag();
  if (computeCRC)
    stream->read(&shapeCrc);
  shadowEnable = stream->readFlag();
  shadowCanMove = stream->readFlag();
  shadowCanAnimate = stream->readFlag();
  stream->readString(buffer);
  shapeFile = StringTable->insert(buffer);
  stream->readString(buffer);
  cloakTexture = StringTable->insert(buffer);
  // The else branch matters when a block is unpacked a second time: a value that went back to its
  // default arrives as a clear flag and has to replace the older one.
  auto readIfChanged = [stream](F32 &value, F32 reference) {
    if (stream->readFlag())
      stream->read(&value);
    else
      value = reference;
  };
  readIfChanged(mass, proto.mass);
  readIfChanged(drag, proto.drag);
  readIfChanged(density, proto.density);
  readIfChanged(maxEnergy, proto.maxEnergy);
  readIfChanged(cameraMaxDist, proto.cameraMaxDist);
  readIfChanged(cameraMinDist, proto.cameraMinDist);
  readIfChanged(cameraDefaultFov, proto.cameraDefaultFov);
  readIfChanged(cameraMinFov, proto.cameraMinFov);
  readIfChanged(cameraMaxFov, proto.cameraMaxFov);
  stream->readString(buffer);
  debrisShapeName = StringTable->insert(buffer);
  observeThroughObject = stream->readFlag();
  debrisId = readDataBlockRef(stream);
  emap = stream->readFlag();
  isInvincible = stream->readFlag();
  renderWhenDestroyed = stream->readFlag();
  explosionId = readDataBlockRef(stream);
  underwaterExplosionId = readDataBlockRef(stream);
  inheritEnergyFromMount = stream->readFlag();
  firstPersonOnly = stream->readFlag();
  useEyePoint = stream->readFlag();
  renderPolygonOffset = stream->readFlag();
  stream->read(&polygonOffsetLevel);
}

// Lists the shape's collision details and its line-of-sight details. The first pass adds one entry
// to both lists for each collision detail, so entry n of los belongs to entry n of collision; the
// second appends the remaining line-of-sight details. Callers may therefore pair the lists by
// index up to the length of collision, but not beyond it.
void findCollisionDetails(const TSShape *shape, Vector<S32> &collision, Vector<S32> &los)
{
  collision.clear();
  los.clear();
  for (S32 i = 0; i < shape->details.size(); i++) {
    const S32 nameIndex = shape->details[i].nameIndex;
    // A detail with a bad name index is treated as nameless and so matches neither pass.
    const char *name = nameIndex >= 0 && nameIndex < shape->names.size() ? shape->names[nameIndex] : "";
    if (!containsNoCase(name, "collision-"))
      continue;
    collision.push_back(i);
    char losName[32];
    // The number comes from the detail's index in the shape, not from its place among the
    // collision details: a collision detail at index 2 looks for "LOS-11". Without such a detail
    // the collision detail serves for line of sight as well.
    dSprintf(losName, sizeof(losName), "LOS-%d", i + 9);
    const S32 losDetail = shape->findDetail(losName);
    los.push_back(losDetail >= 0 ? losDetail : i);
  }
  for (S32 i = 0; i < shape->details.size(); i++) {
    const S32 nameIndex = shape->details[i].nameIndex;
    const char *name = nameIndex >= 0 && nameIndex < shape->names.size() ? shape->names[nameIndex] : "";
    if (!containsNoCase(name, "los-"))
      continue;
    // Skips details the first pass has already paired, which would otherwise be listed twice.
    bool listed = false;
    for (S32 d : los)
      listed |= d == i;
    if (!listed)
      los.push_back(i);
  }
}

// Readies the block for use: a client first resolves the ids it received and loads the debris
// shape, then both sides load the main shape and look up its parts. Returning false rejects the
// block, with the reason in errorBuffer where a shape failed to load or did not match. Missing
// textures are only noted in shapeError, so the rest is still set up before the failure is
// reported.
bool ShapeBaseData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  // A shape whose textures are missing after a download fails the preload.
  bool shapeError = false;
  if (!server) {
    // A pointer that is already set is left alone. An id that finds nothing is logged but does not
    // fail the preload, and the pointer stays unresolved.
    if (!explosion && explosionId != 0 && !Sim::findObject(SimObjectId(explosionId), explosion))
      Con::errorf("ShapeBaseData::preload: Invalid packet, bad datablockId(explosion): 0x%x", explosionId);
    if (!underwaterExplosion && underwaterExplosionId != 0 &&
        !Sim::findObject(SimObjectId(underwaterExplosionId), underwaterExplosion))
      Con::errorf("ShapeBaseData::preload: Invalid packet, bad datablockId(underwaterExplosion): 0x%x",
                  underwaterExplosionId);
    if (!debris && debrisId != 0)
      Sim::findObject(SimObjectId(debrisId), debris);
    // Loaded once; a later preload finds the resource valid and skips this.
    if (debrisShapeName && debrisShapeName[0] && !debrisShapeResource.isValid()) {
      debrisShapeResource.assign(ResourceManager->load(debrisShapeName));
      if (!debrisShapeResource.isValid()) {
        dSprintf(errorBuffer, 256, "ShapeBaseData::load: Couldn't load shape \"%s\"", debrisShapeName);
        return false;
      }
      TSShape *debrisShape = debrisShapeResource;
      if (!debrisShape->preloadMaterialList() && NetConnection::filesWereDownloaded())
        shapeError = true;
      delete new TSShapeInstance(debrisShapeResource, true); // loads its textures
    }
  }

  // preload can run again on the same block, and the loops below append, so old entries have to go
  // first.
  collisionDetailIndices.clear();
  collisionDetailBounds.clear();
  losDetailIndices.clear();
  if (shapeFile && shapeFile[0]) {
    shapeResource.assign(ResourceManager->load(shapeFile, computeCRC));
    if (!shapeResource.isValid() || !(TSShape *)shapeResource) {
      dSprintf(errorBuffer, 256, "ShapeBaseData: Couldn't load shape \"%s\"", shapeFile);
      return false;
    }
    // The server records the checksum of the file it loaded and packData sends it; the client has
    // it from unpackData and refuses a shape file that differs.
    if (computeCRC) {
      Con::printf("Validation required for shape: %s", shapeFile);
      const U32 crc = shapeResource.getObject()->crc;
      if (!server) {
        if (crc != shapeCrc) {
          dSprintf(errorBuffer, 256, "Shape \"%s\" does not match version on server.", shapeFile);
          return false;
        }
      } else {
        shapeCrc = crc;
      }
    }
    TSShape *shape = shapeResource;
    if (!server && !shape->preloadMaterialList() && NetConnection::filesWereDownloaded())
      shapeError = true;
    Vector<S32> collision;
    findCollisionDetails(shape, collision, losDetailIndices);
    // Indices and bounds are pushed together, one of each per pass, so collisionDetailBounds[i] is
    // the box of collisionDetailIndices[i].
    for (S32 i = 0; i < collision.size(); i++) {
      const S32 dl = collision[i];
      collisionDetailIndices.push_back(dl);
      Box3F box;
      shape->computeBounds(dl, box);
      shape->getAccelerator(dl);
      // Either fault is reported and the shape's own bounds are used instead, so a usable box is
      // still stored. The second test catches an inverted box, with a minimum above its maximum,
      // that passed the first.
      if (!shape->bounds.isContained(box)) {
        Con::warnf("Warning: shape %s collision detail %d (Collision-%d) bounds exceed that of shape.", shapeFile,
                   i, dl);
        box = shape->bounds;
      } else if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) {
        Con::errorf("Error: shape %s-collision detail %d (Collision-%d) bounds box invalid!", shapeFile, i, dl);
        box = shape->bounds;
      }
      collisionDetailBounds.push_back(box);
    }
    debrisDetailIndex = shape->findDetail("Debris-17");
    eyeNodeIndex = shape->findNode("eye");
    cameraNodeIndex = shape->findNode("cam");
    // A shape without a camera node is viewed from its eye node; with neither, the index stays -1.
    if (cameraNodeIndex == -1)
      cameraNodeIndex = eyeNodeIndex;
    for (S32 i = 0; i < NumMountPoints; i++) {
      char name[32];
      dSprintf(name, sizeof(name), "mount%d", i);
      mountNodeIndices[i] = shape->findNode(name);
    }
    // Looked up apart from the loop because its name does not follow the "mount0", "mount1"
    // pattern.
    mountNodeIndices[AIRepairNode] = shape->findNode("AIRepairNode");
    visibilitySequenceIndex = shape->findSequence("Visibility");
    damageSequenceIndex = shape->findSequence("Damage");
    // Keeps the camera's greatest distance at no less than half the shape's extent along y. A
    // shape from y = -3 to y = 5 has a half extent of 4, so a cameraMaxDist of 2 is raised to 4.
    const F32 halfY = (shape->bounds.max.y - shape->bounds.min.y) * 0.5f;
    if (cameraMaxDist < halfY)
      cameraMaxDist = halfY;
  }
  if (!server)
    for (U32 i = 0; i < MaxHudSlots; i++) {
      if (hudImageNameFriendly[i] && hudImageNameFriendly[i][0])
        hudImageFriendly[i] = TextureHandle(hudImageNameFriendly[i]);
      if (hudImageNameEnemy[i] && hudImageNameEnemy[i][0])
        hudImageEnemy[i] = TextureHandle(hudImageNameEnemy[i]);
    }
  return !shapeError;
}

// Tells whether the shape's box, placed by the given transform, is free of the object types asked
// for below. The transform is seven numbers: position, rotation axis and angle.
ConsoleMethod(ShapeBaseData, checkDeployPos, bool, 3, 3, "(transform)")
{
  TSShape *shape = object->shapeResource;
  if (!object->shapeResource.isValid() || !shape)
    return false;
  // Numbers missing from the text keep these values: the origin, and no turn about the z axis.
  Point3F pos(0.0f, 0.0f, 0.0f), axis(0.0f, 0.0f, 1.0f);
  F32 angle = 0.0f;
  dSscanf(argv[2], "%g %g %g %g %g %g %g", &pos.x, &pos.y, &pos.z, &axis.x, &axis.y, &axis.z, &angle);
  // A place that is no number is no place to deploy to.
  for (F32 value : {pos.x, pos.y, pos.z, axis.x, axis.y, axis.z, angle})
    if (!std::isfinite(value))
      return false;
  MatrixF mat;
  AngAxisF(axis, angle).setMatrix(mat);
  mat.setPosition(pos);
  Box3F box = shape->bounds;
  const Point3F centre = box.getCenter();
  // Shrinks the box to nine tenths about its centre, so that light contact at the edges, such as
  // with the ground it stands on, is less likely to count. A side from 0 to 10 becomes 0.5 to 9.5.
  box.min = centre + (box.min - centre) * 0.9f;
  box.max = centre + (box.max - centre) * 0.9f;
  // A copy, because the multiplication replaces it with bounds in world space while the corners of
  // box are still needed in the shape's space below.
  Box3F world = box;
  mat.mul(world);
  EarlyOutPolyList list;
  static const Point3F normals[6] = {Point3F(-1, 0, 0), Point3F(0, 1, 0), Point3F(1, 0, 0),
                                     Point3F(0, -1, 0), Point3F(0, 0, -1), Point3F(0, 0, 1)};
  // Paired by index with normals: each entry is the corner that lies on that face, the minimum
  // corner for the negative directions and the maximum for the positive ones. Reordering one array
  // means reordering the other.
  const Point3F faces[6] = {box.min, box.max, box.max, box.min, box.min, box.max};
  for (U32 i = 0; i < 6; i++) {
    // The normal is only rotated, while the point is moved as well; together they give the face's
    // plane in world space.
    Point3F n, p;
    mat.mulV(normals[i], n);
    mat.mulP(faces[i], p);
    list.mPlaneList.push_back(PlaneF(p, n));
  }
  // The world box is axis-aligned and so can be larger than a turned shape; the six planes in the
  // list describe the turned box itself. A hit means the place is taken, hence the negation.
  return !gServerContainer.findObjectsInBox(world, 0x1 | 0x80, &list);
}

// Builds a transform at the position whose z axis is the surface normal and returns it as the
// seven numbers checkDeployPos takes.
ConsoleMethod(ShapeBaseData, getDeployTransform, const char *, 4, 4, "(position, normal)")
{
  Point3F pos(0.0f, 0.0f, 0.0f), normal(0.0f, 0.0f, 1.0f);
  dSscanf(argv[2], "%g %g %g", &pos.x, &pos.y, &pos.z);
  dSscanf(argv[3], "%g %g %g", &normal.x, &normal.y, &normal.z);
  normal.normalize();
  Point3F xAxis;
  // Crosses the normal with an axis it is not mostly aligned with, since the cross product of
  // parallel vectors is zero. A floor normal (0, 0, 1) is crossed with y, giving x axis (1, 0, 0)
  // and y axis (0, 1, 0), so no turn; a wall normal (1, 0, 0) is crossed with z and gives x axis
  // (0, 1, 0).
  if (std::fabs(normal.z) > std::fabs(normal.x) && std::fabs(normal.z) > std::fabs(normal.y))
    xAxis = mCross(Point3F(0.0f, 1.0f, 0.0f), normal);
  else
    xAxis = mCross(Point3F(0.0f, 0.0f, 1.0f), normal);
  const Point3F yAxis = mCross(normal, xAxis);
  MatrixF mat(true);
  mat.setColumn(0, xAxis);
  mat.setColumn(1, yAxis);
  mat.setColumn(2, normal);
  mat.setPosition(pos);
  AngAxisF aa;
  aa.setFromMatrix(mat);
  char *buffer = Con::getReturnBuffer(256);
  dSprintf(buffer, 256, "%g %g %g %g %g %g %g", pos.x, pos.y, pos.z, aa.axis.x, aa.axis.y, aa.axis.z, aa.angle);
  return buffer;
}

// ---------------------------------------------------------------------------
// ShapeBase: construction, life cycle

ShapeBase::ShapeBase()
{
  mTypeMask |= ShapeBaseObjectType;
  for (U32 i = 0; i < MaxMountedImages; i++)
    mFileMount[i] = mAppliedMountNames[i] = StringTable->insert("");
  mSkin = StringTable->insert("");
}

ShapeBase::~ShapeBase()
{
  // The images' shape instances belong to this object and are deleted with it. Its own instance is
  // deleted only when its use count shows no one else holding it; either way the pointer is
  // dropped.
  mConvexList.deleteList();
  for (U32 i = 0; i < MaxMountedImages; i++) {
    MountedImage &image = mMountedImageList[i];
    delete image.shapeInstance;
    image.shapeInstance = nullptr;
  }
  if (mShapeInstance && mShapeInstance->getUseCount() <= 0)
    delete mShapeInstance;
  mShapeInstance = nullptr;
}

// setSkinName has already stored the text and updated the handle, so false is returned to keep the
// field code from storing the raw value itself.
bool ShapeBase::setSkinField(void *object, const char *data)
{
  static_cast<ShapeBase *>(object)->setSkinName(data);
  return false;
}

// One function per slot, because a field setter receives the object and the text but no slot
// number. The name asked for is kept in mAppliedMountNames in every case, while mFileMount changes
// only when the name finds an image datablock; otherwise the slot is unmounted.
template <U32 Slot> bool ShapeBase::setFileMountField(void *object, const char *data)
{
  ShapeBase *shape = static_cast<ShapeBase *>(object);
  const char *name = data ? data : "";
  shape->mAppliedMountNames[Slot] = StringTable->insert(name);
  ShapeBaseImageData *image = nullptr;
  if (name[0] && Sim::findObject(name, image) && image) {
    shape->mFileMount[Slot] = StringTable->insert(name);
    shape->mountImage(image, Slot, true, NetStringHandle());
  } else {
    shape->unmountImage(Slot);
  }
  return false;
}

void ShapeBase::initPersistFields()
{
  addGroup("ShapeBase", "ShapeBase fields");
  addProtectedField("skin", TypeString, Offset(mSkin, ShapeBase), &setSkinField, nullptr, 1, nullptr,
                    "By setting the skin name through this field, the skin handle is updated on the object that "
                    "is rendered.");
  addField("propagateMnt", TypeBool, Offset(mPropagateMnt, ShapeBase), 1, nullptr,
           "Useful only for Spawn Points - by setting this to true all fileMounts will be propagated to the spawned "
           "objects");
  addProtectedField("fileMount0", TypeString, Offset(mFileMount[0], ShapeBase), &setFileMountField<0>, nullptr);
  addProtectedField("fileMount1", TypeString, Offset(mFileMount[1], ShapeBase), &setFileMountField<1>, nullptr);
  addProtectedField("fileMount2", TypeString, Offset(mFileMount[2], ShapeBase), &setFileMountField<2>, nullptr);
  addProtectedField("fileMount3", TypeString, Offset(mFileMount[3], ShapeBase), &setFileMountField<3>, nullptr);
  addProtectedField("fileMount4", TypeString, Offset(mFileMount[4], ShapeBase), &setFileMountField<4>, nullptr);
  addProtectedField("fileMount5", TypeString, Offset(mFileMount[5], ShapeBase), &setFileMountField<5>, nullptr);
  addProtectedField("fileMount6", TypeString, Offset(mFileMount[6], ShapeBase), &setFileMountField<6>, nullptr);
  addProtectedField("fileMount7", TypeString, Offset(mFileMount[7], ShapeBase), &setFileMountField<7>, nullptr);
  endGroup("ShapeBase");
  Parent::initPersistFields();
}

void ShapeBase::consoleInit()
{
  Con::setIntVariable("$ShapeBase::MaxMountedImages", MaxMountedImages);
  Con::addVariable("pref::environmentMaps", TypeBool, &gRenderEnvironmentMaps);
}

bool ShapeBase::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Threads may have been set up before the object was added; this applies their play, stop or
  // pause state to the shape again.
  for (ScriptThread &thread : mScriptThread)
    if (thread.thread)
      updateThread(thread);
  return true;
}

void ShapeBase::onRemove()
{
  mConvexList.deleteList();
  // A looping state sound would outlive the object; the state emitters
  // finish their particles and go.
  for (MountedImage &image : mMountedImageList) {
    if (image.soundLooping)
      stopImageSound(image);
    // The emitter outlives the image until its particles are gone and then deletes itself, so the
    // record is reset at once and keeps no pointer to it.
    for (MountedImage::ImageEmitter &e : image.emitters) {
      if (e.emitter)
        e.emitter->deleteWhenEmpty();
      e = MountedImage::ImageEmitter();
    }
  }
  Parent::onRemove();
}

void ShapeBase::onSceneRemove()
{
  mConvexList.deleteList();
  Parent::onSceneRemove();
}

void ShapeBase::onDeleteNotify(SimObject *object)
{
  // Drops the processing-order link to an object that is going away, so that it does not dangle.
  if (object == getProcessAfter())
    clearProcessAfter();
  Parent::onDeleteNotify(object);
}

TSShape *ShapeBase::getShape() const { return mShapeInstance ? mShapeInstance->getShape() : nullptr; }

// Switches the object to a new datablock: a new shape instance is made, the threads are set up
// again on it and the skin is put back. Fails if the block is not a ShapeBaseData.
bool ShapeBase::onNewDataBlock(GameBaseData *dataBlock)
{
  if (!Parent::onNewDataBlock(dataBlock))
    return false;
  mShapeData = dynamic_cast<ShapeBaseData *>(dataBlock);
  if (!mShapeData)
    return false;
  if (mShapeData->shapeResource.isValid() && (TSShape *)mShapeData->shapeResource) {
    // The thread pointers in mScriptThread belong to the instance deleted here, and nothing may
    // use them until the loop below has cleared them.
    delete mShapeInstance;
    mShapeInstance = new TSShapeInstance(mShapeData->shapeResource, isClientObject());
    // Gives a client instance its own material list, so that reSkin changes this object and not
    // others with the same shape.
    if (isClientObject())
      mShapeInstance->cloneMaterialList();
    mObjBox = mShapeData->shapeResource->bounds;
    resetWorldBox();
  }
  // A sequence index from the old shape may mean something else in the new one, so each slot in
  // use goes back to sequence 0.
  for (U32 i = 0; i < MaxScriptThreads; i++) {
    ScriptThread &st = mScriptThread[i];
    if (st.sequence != -1 || st.thread) {
      // Both are read before the calls below: clearing the thread loses the first, and
      // setThreadSequence with reset true sets the state to Play.
      const bool hadThread = st.thread != nullptr;
      const U32 state = st.state;
      st.sequence = 0;
      // Must come before setThreadSequence, which would otherwise take the stale pointer for a
      // live thread and not add one to the new instance.
      setScriptThread(st, nullptr);
      setThreadSequence(i, 0, hadThread);
      if (state == Play)
        setThreadStopped(i);
    }
  }
  // The new instance has the shape's own textures, so a skin received earlier is applied again.
  if (isClientObject() && !mSkinNameHandle.isNull() && mShapeInstance && mSkinNameHandle.getString()) {
    mShapeInstance->reSkin(mSkinNameHandle.getString());
    mSkinHash = hashNoCase(mSkinNameHandle.getString());
  }
  return true;
}

// One fixed step. Threads and the fade's clock advance here on the server alone; image states
// advance on both sides.
void ShapeBase::processTick(const Move *move)
{
  Parent::processTick(move);
  if (isServerObject()) {
    advanceThreads(F32(ProcessList::TickMs) * 0.001f);
    if (mFadeRunning) {
      const F32 x = mFadeElapsed + F32(ProcessList::TickMs) * 0.001f;
      // packUpdate reports a fade as running only once its delay is over, so the tick that crosses
      // the delay has to mark it for sending again. With a delay of 0.5, the tick that goes from
      // 0.49 to 0.52 does so. A fade without delay was already marked by startFade.
      if (mFadeElapsed < mFadeDelay && mFadeDelay <= x)
        setDirtyBits(FadeMask);
      mFadeElapsed = x;
      // On the server the value stays at its starting end through delay and fade and jumps to the
      // final one here.
      if (x > mFadeDuration + mFadeDelay) {
        mFadeRunning = false;
        mFadeValue = mFadeOut ? 0.0f : 1.0f;
      }
    }
  }
  // The shift becomes zero past the highest slot in use, which ends the loop: with only slot 2
  // taken the mask is 4 and i runs from 0 to 2. Empty slots below it are skipped by the datablock
  // test.
  for (U32 i = 0; mImageSlotsInUse >> i; i++)
    if (mMountedImageList[i].dataBlock)
      updateImageState(i, F32(ProcessList::TickMs) * 0.001f);
}

void ShapeBase::advanceTime(F32 dt)
{
  Parent::advanceTime(dt);
  advanceThreads(dt);
  for (U32 i = 0; mImageSlotsInUse >> i; i++)
    if (mMountedImageList[i].dataBlock)
      updateImageAnimation(i, dt);
  // The delay plays no part here, as unpackUpdate sets it to zero: the server has already waited
  // it out. A fade out over 2 seconds stands at 1 - 0.5 / 2 = 0.75 after half a second.
  if (mFadeRunning) {
    mFadeElapsed += dt;
    if (mFadeElapsed > mFadeDuration) {
      mFadeRunning = false;
      mFadeValue = mFadeOut ? 0.0f : 1.0f;
    } else {
      mFadeValue = mFadeElapsed / mFadeDuration;
      if (mFadeOut)
        mFadeValue = 1.0f - mFadeValue;
    }
  }
}

void ShapeBase::setAnimationTimeScale(F32 scale)
{
  mAnimationTimeScale = scale;
  // The time scale has no mask bit of its own; packUpdate sends it under SkinMask, together with
  // the skin name.
  setDirtyBits(SkinMask);
}

// Writes the object's packet data into a scratch buffer and returns the checksum of those bytes,
// so that two copies of its state can be compared by one number.
U32 ShapeBase::getPacketDataChecksum(GameConnection *connection)
{
  static U8 buffer[1500];
  BitStream stream(buffer, sizeof(buffer));
  writePacketData(connection, &stream);
  const U32 bytes = stream.getPosition();
  const U32 crc = calculateCrc(buffer, S32(bytes), 0xFFFFFFFFu);
  // Back to zeros, so that bits left from this write cannot show up in the unused end of the last
  // byte next time and alter the checksum.
  dMemset(buffer, 0, bytes);
  return crc;
}

// ---------------------------------------------------------------------------
// Script threads

void ShapeBase::setScriptThread(ScriptThread &st, TSThread *thread)
{
  // Thread pointers are assigned through here so that mThreadSlotsInUse stays true to them;
  // advanceThreads relies on that mask to find its slots. The slot is worked out from the address,
  // so st must be an element of mScriptThread: the third element has slot 2 and bit 4.
  st.thread = thread;
  const U8 bit = U8(1u << U32(&st - mScriptThread));
  mThreadSlotsInUse = thread ? U8(mThreadSlotsInUse | bit) : U8(mThreadSlotsInUse & ~bit);
}

// Returns the slot to its unused state. A sequence of -1 is what the other methods take as
// "nothing here".
void ShapeBase::resetThread(ScriptThread &st)
{
  setScriptThread(st, nullptr);
  st.state = Stop;
  st.sequence = -1;
  st.position = 0.0f;
  st.atEnd = false;
  st.forward = true;
}

// Carries the slot's recorded state over to the shape's thread. It is called after each change to
// state, forward or atEnd, since those fields alone move nothing; without a shape or thread they
// simply wait.
void ShapeBase::updateThread(ScriptThread &st)
{
  if (!mShapeInstance || !st.thread)
    return;
  switch (st.state) {
  case Play:
    // A finished thread is held on its final frame: position 1 when it ran forward, 0 when it ran
    // backward, with time standing still.
    if (st.atEnd) {
      mShapeInstance->setTimeScale(st.thread, 1.0f);
      mShapeInstance->setPos(st.thread, st.forward ? 1.0f : 0.0f);
      mShapeInstance->setTimeScale(st.thread, 0.0f);
    } else {
      mShapeInstance->setTimeScale(st.thread, st.forward ? 1.0f : -1.0f);
    }
    break;
  // Stop rewinds to the start, whichever way the thread was running; Pause below keeps the
  // position.
  case Stop:
    mShapeInstance->setPos(st.thread, 0.0f);
    mShapeInstance->setTimeScale(st.thread, 0.0f);
    break;
  case Pause:
    mShapeInstance->setTimeScale(st.thread, 0.0f);
    break;
  default:
    break;
  }
}

// Puts a sequence on a slot. With reset it starts playing forward from the beginning; without it
// the slot's state, direction and end mark are kept, which unpackUpdate needs because it has just
// filled them in. Returns true also when the sequence is only recorded, for lack of a shape or of
// that sequence in it.
bool ShapeBase::setThreadSequence(U32 slot, S32 sequence, bool reset)
{
  if (slot >= MaxScriptThreads)
    return false;
  ScriptThread &st = mScriptThread[slot];
  // Asking for the sequence already playing changes nothing. One that has reached its end still
  // counts, because atEnd leaves the state at Play.
  if (st.thread && st.sequence == sequence && st.state == Play)
    return true;
  // packUpdate sends the index in 6 bits, which hold 0 to 63, so an index past the limit is
  // refused and the slot emptied.
  if (sequence > MaxSequenceIndex) {
    resetThread(st);
    return false;
  }
  // Each slot has its own mask bit, ThreadMaskN shifted by the slot, so that only changed threads
  // are sent.
  setDirtyBits(ThreadMaskN << slot);
  st.sequence = sequence;
  if (reset) {
    st.state = Play;
    st.atEnd = false;
    st.forward = true;
  }
  if (!mShapeInstance)
    return true;
  if (sequence < 0 || sequence >= mShapeInstance->getShape()->sequences.size()) {
    // No such sequence in this shape: the record waits, without a thread.
    return true;
  }
  if (!st.thread) {
    setScriptThread(st, mShapeInstance->addThread());
    if (!st.thread) {
      resetThread(st);
      return false;
    }
  }
  mShapeInstance->setSequence(st.thread, sequence, 0.0f);
  updateThread(st);
  return true;
}

// Shared by the three methods below. Returns false for an unused slot and also when the state is
// already the one asked for, in which case nothing is marked for sending.
static bool setThreadState(ShapeBase *shape, ShapeBase::ScriptThread &st, U32 slot, U32 state)
{
  if (st.sequence == -1 || st.state == state)
    return false;
  shape->setDirtyBits(ShapeBase::ThreadMaskN << slot);
  st.state = state;
  shape->updateThread(st);
  return true;
}

bool ShapeBase::setThreadPlaying(U32 slot)
{
  return slot < MaxScriptThreads && setThreadState(this, mScriptThread[slot], slot, Play);
}
bool ShapeBase::setThreadStopped(U32 slot)
{
  return slot < MaxScriptThreads && setThreadState(this, mScriptThread[slot], slot, Stop);
}
bool ShapeBase::setThreadPaused(U32 slot)
{
  return slot < MaxScriptThreads && setThreadState(this, mScriptThread[slot], slot, Pause);
}

// Turning round clears atEnd, so a thread held on its last frame can run back again. Unlike the
// state setters, this returns true when the direction was already right.
bool ShapeBase::setThreadForward(U32 slot, bool forward)
{
  if (slot >= MaxScriptThreads)
    return false;
  ScriptThread &st = mScriptThread[slot];
  if (st.sequence == -1)
    return false;
  if (st.forward != forward) {
    setDirtyBits(ThreadMaskN << slot);
    st.forward = forward;
    st.atEnd = false;
    updateThread(st);
  }
  return true;
}

// Empties the slot, where setThreadStopped keeps the sequence so that it can be played again.
bool ShapeBase::clearThread(U32 slot)
{
  if (slot >= MaxScriptThreads || mScriptThread[slot].sequence == -1)
    return false;
  setDirtyBits(ThreadMaskN << slot);
  resetThread(mScriptThread[slot]);
  return true;
}

void ShapeBase::advanceThreads(F32 dt)
{
  if (!mShapeInstance)
    return;
  // Same early end as in processTick: the loop stops after the highest slot that has a thread.
  for (U32 i = 0; mThreadSlotsInUse >> i; i++) {
    ScriptThread &st = mScriptThread[i];
    if (!st.thread)
      continue;
    const TSShape::Sequence *seq = st.thread->getSequence();
    // The end is looked for before the step is made, so a thread that reaches its end in this call
    // is noticed in the next one. Cyclic sequences have no end. atEnd keeps the callback from
    // being made again while the thread is held.
    if (seq && !seq->isCyclic() && !st.atEnd) {
      const F32 pos = mShapeInstance->getPos(st.thread);
      if (st.forward ? pos >= 1.0f : pos <= 0.0f) {
        st.atEnd = true;
        updateThread(st);
        // Tells the datablock's script which object and which slot have finished; clients only
        // hold the frame.
        if (isServerObject() && mDataBlock) {
          char slotText[16];
          dSprintf(slotText, sizeof(slotText), "%d", i);
          Con::executeMethodV(mDataBlock, 3, "onEndSequence", getIdString(), slotText);
        }
      }
    }
    mShapeInstance->advanceTime(mAnimationTimeScale * dt, st.thread);
  }
}

// ---------------------------------------------------------------------------
// Fading, names, skins, file mounts

void ShapeBase::startFade(F32 time, F32 delay, bool fadeOut)
{
  // Negative times count as zero. The value begins at the end the fade moves away from: 1 for a
  // fade out, 0 for a fade in, and it holds there through the delay.
  setDirtyBits(FadeMask);
  mFadeElapsed = 0.0f;
  mFadeRunning = true;
  mFadeOut = fadeOut;
  mFadeDuration = time > 0.0f ? time : 0.0f;
  mFadeDelay = delay > 0.0f ? delay : 0.0f;
  mFadeValue = fadeOut ? 1.0f : 0.0f;
}

// Text that begins with the character code 1 is a tagged string: the digits after it are the id of
// a string already in the net string table, so code 1 followed by "42" reuses entry 42. An id the
// table does not know gives an empty handle, as does null or empty text; any other text makes a
// handle of its own.
void ShapeBase::replaceHandle(NetStringHandle &handle, const char *text)
{
  if (text && text[0] == 1) {
    const U32 id = U32(dAtoi(text + 1));
    handle = id && gNetStringTable->lookupString(id) ? NetStringHandle(id) : NetStringHandle();
  } else if (text && text[0]) {
    handle = NetStringHandle(text);
  } else {
    handle = NetStringHandle();
  }
}

void ShapeBase::setShapeName(const char *name)
{
  // A client takes its name from unpackUpdate, so a local call is ignored.
  if (isClientObject())
    return;
  replaceHandle(mShapeNameHandle, name);
  setDirtyBits(NameMask);
}

void ShapeBase::setSkinName(const char *name)
{
  mSkin = StringTable->insert(name ? name : "");
  // On a client only the field's text changes; the handle that decides what is rendered comes from
  // the server.
  if (isClientObject())
    return;
  replaceHandle(mSkinNameHandle, name);
  setDirtyBits(SkinMask);
}

// Records the name and mounts nothing, unlike writing the fileMount fields.
void ShapeBase::setFileMount(U32 slot, const char *name)
{
  if (slot < MaxMountedImages)
    mFileMount[slot] = StringTable->insert(name ? name : "");
}

// The server has no view and reports true. A client does so only for the object it controls, with
// the camera fully at the eye position.
bool ShapeBase::isFirstPerson()
{
  if (isServerObject())
    return true;
  GameConnection *connection = getControllingClient();
  return connection && connection->getControlObject() == this && connection->getCameraPosition() == 0.0f;
}

// ---------------------------------------------------------------------------
// Network update

U32 ShapeBase::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  // Each writeFlag from here on is matched by a readFlag in unpackUpdate, and a clear flag makes
  // the reader skip the same block. The bits still to be sent are those the parent class returns.
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & SkinMask))
    stream->write(mAnimationTimeScale);
  // The first update goes to a new copy that has nothing in its slots, so unused threads and
  // images need no sending.
  if (mask & InitialUpdateMask) {
    for (U32 i = 0; i < MaxScriptThreads; i++)
      if (mScriptThread[i].sequence == -1)
        mask &= ~(ThreadMaskN << i);
    for (U32 i = 0; i < MaxMountedImages; i++)
      if (!mMountedImageList[i].dataBlock)
        mask &= ~(ImageMaskN << i);
  }
  // One clear flag ends the update when none of mask bits 5 to 20 is set. A new mask bit outside
  // that range would not by itself get the code below to run.
  if (!stream->writeFlag(mask & 0x1FFFE0))
    return retMask;
  if (stream->writeFlag(mask & ThreadMask)) {
    for (U32 i = 0; i < MaxScriptThreads; i++) {
      const ScriptThread &st = mScriptThread[i];
      if (stream->writeFlag(st.sequence != -1 && (mask & (ThreadMaskN << i)))) {
        // Six bits for the sequence and two for the state limit them to 0 to 63 and 0 to 3; the
        // reader uses the same widths.
        stream->writeInt(st.sequence, 6);
        stream->writeInt(S32(st.state), 2);
        stream->writeFlag(st.forward);
        stream->writeFlag(st.atEnd);
      }
    }
  }
  if (stream->writeFlag(mask & ImageMask)) {
    for (U32 i = 0; i < MaxMountedImages; i++) {
      if (!stream->writeFlag(mask & (ImageMaskN << i)))
        continue;
      const MountedImage &image = mMountedImageList[i];
      if (stream->writeFlag(image.dataBlock != nullptr))
        stream->writeInt(S32(image.dataBlock->getId() - Sim::DataBlockObjectIdFirst), 12);
      connection->packTaggedString(stream, image.skinNameHandle);
      stream->writeFlag(image.loaded);
      stream->writeInt(S32(image.fireCounter), 3);
      // A receiver that has just made the object has no earlier fire counter to compare with, so
      // the first update says outright whether the image is firing. unpackUpdate reads this flag
      // when its object is not yet added, and the two conditions must agree or the rest of the
      // stream is misread.
      if (mask & InitialUpdateMask)
        stream->writeFlag(isImageFiring(i));
    }
  }
  if (!stream->writeFlag(mask & (NameMask | FadeMask | SkinMask)))
    return retMask;
  if (stream->writeFlag(mask & FadeMask)) {
    // A fade still waiting for its delay is sent as not running, with its present value reduced to
    // shown or hidden. When the delay runs out processTick marks the fade again and the duration
    // follows.
    if (stream->writeFlag(mFadeRunning && mFadeDelay <= mFadeElapsed)) {
      stream->writeFlag(mFadeOut);
      stream->write(mFadeDuration);
    } else {
      stream->writeFlag(mFadeValue == 1.0f);
    }
  }
  if (stream->writeFlag(mask & NameMask))
    connection->packTaggedString(stream, mShapeNameHandle);
  if (stream->writeFlag(mask & SkinMask))
    connection->packTaggedString(stream, mSkinNameHandle);
  return retMask;
}

void ShapeBase::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  mLastRenderFrame = renderFrameNumber;
  if (stream->readFlag())
    stream->read(&mAnimationTimeScale);
  if (!stream->readFlag())
    return;
  if (stream->readFlag()) {
    for (U32 i = 0; i < MaxScriptThreads; i++) {
      if (!stream->readFlag())
        continue;
      // The fields are stored first. The same sequence then needs only updateThread; a different
      // one, or a slot without a thread, goes through setThreadSequence with reset false so that
      // the values just read survive.
      ScriptThread &st = mScriptThread[i];
      const S32 sequence = stream->readInt(6);
      st.state = U32(stream->readInt(2));
      st.forward = stream->readFlag();
      st.atEnd = stream->readFlag();
      if (st.sequence == sequence && st.thread)
        updateThread(st);
      else
        setThreadSequence(i, sequence, false);
    }
  }
  if (stream->readFlag()) {
    for (U32 i = 0; i < MaxMountedImages; i++) {
      if (!stream->readFlag())
        continue;
      ShapeBaseImageData *data = nullptr;
      if (stream->readFlag()) {
        const SimObjectId id = SimObjectId(stream->readInt(12)) + Sim::DataBlockObjectIdFirst;
        // An unknown image ends the reading here with the connection's error set; the rest of the
        // update is not applied.
        if (!Sim::findObject(id, data) || !data) {
          NetConnection::setLastError("Invalid packet (mounted images).");
          return;
        }
      }
      const NetStringHandle skin = connection->unpackTaggedString(stream);
      const bool loaded = stream->readFlag();
      MountedImage &image = mMountedImageList[i];
      // Mounts again only for a different image or skin, so that updates repeating the same one do
      // not restart it.
      if (image.dataBlock != data || image.skinNameHandle != skin)
        setImage(i, data, skin, loaded);
      const U32 fireCounter = U32(stream->readInt(3));
      // For an object already in the game a changed counter means a shot. Only the difference
      // counts, so the 3-bit value may wrap: 0 after 7 is a new shot.
      if (isProperlyAdded()) {
        if (image.dataBlock && fireCounter != image.fireCounter) {
          image.fireCounter = fireCounter;
          enterImageState(i, S32(fireStateOf(i)), true);
          if (image.dataBlock->lightType == ShapeBaseImageData::WeaponFireLight)
            mImageLightStart = Sim::getCurrentTime();
        }
        updateImageState(i, 0.0f);
      } else {
        const bool firing = stream->readFlag();
        if (image.dataBlock) {
          // The counter is taken over as it is, so that the next update does not mistake shots
          // fired earlier for a new one.
          image.fireCounter = fireCounter;
          if (firing)
            enterImageState(i, S32(fireStateOf(i)), true);
        }
      }
    }
  }
  if (!stream->readFlag())
    return;
  if (stream->readFlag()) {
    mFadeRunning = stream->readFlag();
    if (mFadeRunning) {
      mFadeOut = stream->readFlag();
      mFadeValue = mFadeOut ? 1.0f : 0.0f;
      stream->read(&mFadeDuration);
      // The fade starts when the news arrives and runs its full duration, with no delay because
      // the server has already waited.
      mFadeElapsed = 0.0f;
      mFadeDelay = 0.0f;
    } else {
      mFadeValue = stream->readFlag() ? 1.0f : 0.0f;
    }
  }
  if (stream->readFlag())
    mShapeNameHandle = connection->unpackTaggedString(stream);
  if (stream->readFlag()) {
    const NetStringHandle skin = connection->unpackTaggedString(stream);
    // An unchanged skin is not loaded again. If there is no shape yet, the handle is kept and
    // onNewDataBlock applies it.
    if (skin != mSkinNameHandle) {
      mSkinNameHandle = skin;
      if (mShapeInstance && mSkinNameHandle.getString()) {
        mShapeInstance->reSkin(mSkinNameHandle.getString());
        mSkinHash = hashNoCase(mSkinNameHandle.getString());
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Saved game

bool ShapeBase::saveState(Stream &stream)
{
  // Only the server's object has state to save; a client reports success without writing. For each
  // slot the order is a thread byte, the thread's own state if it has one, then the slot's fields,
  // as loadState reads them.
  if (isClientObject())
    return true;
  for (U32 i = 0; i < MaxScriptThreads; i++) {
    const ScriptThread &st = mScriptThread[i];
    stream.write(U8(st.thread ? 1 : 0));
    if (st.thread && !st.thread->saveState(stream))
      return false;
    stream.write(U32(st.state));
    stream.write(S32(st.sequence));
    stream.write(st.position);
    stream.write(U8(st.atEnd ? 1 : 0));
    if (!stream.write(U8(st.forward ? 1 : 0)))
      return false;
  }
  return true;
}

bool ShapeBase::loadState(Stream &stream)
{
  if (isClientObject())
    return true;
  for (U32 i = 0; i < MaxScriptThreads; i++) {
    ScriptThread &st = mScriptThread[i];
    U8 hasThread = 0;
    if (!stream.read(&hasThread))
      return false;
    // The save holds thread data, which cannot be restored without a shape, so loading fails here.
    if (hasThread == 1) {
      if (!mShapeInstance)
        return false;
      if (!st.thread)
        setScriptThread(st, mShapeInstance->addThread());
      // If the shape could give no thread, the saved thread data is still read past, since the
      // slot's fields follow directly behind it.
      if (st.thread) {
        if (!st.thread->loadState(stream))
          return false;
      } else if (!TSThread::skipState(stream)) {
        return false;
      }
    }
    U32 state = 0;
    S32 sequence = -1;
    U8 atEnd = 0, forward = 1;
    if (!stream.read(&state) || !stream.read(&sequence) || !stream.read(&st.position) || !stream.read(&atEnd) ||
        !stream.read(&forward))
      return false;
    st.state = state;
    st.sequence = sequence;
    st.atEnd = atEnd != 0;
    st.forward = forward != 0;
    // Marks each slot so that clients are sent the loaded state.
    setDirtyBits(ThreadMaskN << i);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Script methods

bool ShapeBase::parseSlot(const char *text, U32 count, U32 &slot)
{
  // The slot is written only on success, so callers may leave theirs unset and use it after a true
  // result. Text that is not a number reads as 0 and so means the first slot.
  const S32 s = dAtoi(text);
  if (s < 0 || s >= S32(count))
    return false;
  slot = U32(s);
  return true;
}

static bool threadSlot(const char *text, U32 &slot)
{
  return ShapeBase::parseSlot(text, ShapeBase::MaxScriptThreads, slot);
}

// Gives 0 when there is no shape or no sequence of that name.
ConsoleMethod(ShapeBase, getSequenceDuration, F32, 3, 3, "(sequenceName)")
{
  TSShape *shape = object->getShape();
  if (!shape)
    return 0.0f;
  const S32 seq = shape->findSequence(argv[2]);
  return seq >= 0 ? shape->sequences[seq].duration : 0.0f;
}

ConsoleMethod(ShapeBase, playThread, bool, 3, 4, "(slot, [sequenceName])")
{
  U32 slot;
  if (!threadSlot(argv[2], slot))
    return false;
  // The count includes the method's name and the object, so 4 means a sequence name was given: it
  // starts from the beginning. Without one, the slot's present sequence is set playing again, and
  // the result is false if it already is or if the slot is empty.
  if (argc == 4) {
    TSShape *shape = object->getShape();
    if (!shape)
      return false;
    const S32 seq = shape->findSequence(argv[3]);
    if (seq < 0)
      return false;
    return object->setThreadSequence(slot, seq, true);
  }
  return object->setThreadPlaying(slot);
}

ConsoleMethod(ShapeBase, setThreadDir, bool, 4, 4, "(slot, forward)")
{
  U32 slot;
  return threadSlot(argv[2], slot) && object->setThreadForward(slot, dAtob(argv[3]));
}

ConsoleMethod(ShapeBase, stopThread, bool, 3, 3, "(slot)")
{
  U32 slot;
  return threadSlot(argv[2], slot) && object->setThreadStopped(slot);
}

ConsoleMethod(ShapeBase, pauseThread, bool, 3, 3, "(slot)")
{
  U32 slot;
  return threadSlot(argv[2], slot) && object->setThreadPaused(slot);
}

// Empties the slot, while stopThread only rewinds it and leaves the sequence ready for playThread.
ConsoleMethod(ShapeBase, endThread, bool, 3, 3, "(slot)")
{
  U32 slot;
  return threadSlot(argv[2], slot) && object->clearThread(slot);
}

ConsoleMethod(ShapeBase, startFade, void, 5, 5, "(time, delay, fadeOut)")
{
  // Scripts give milliseconds and the object counts in seconds: "1500" becomes 1.5.
  const U32 time = U32(dAtoi(argv[2]));
  const U32 delay = U32(dAtoi(argv[3]));
  object->startFade(F32(time) * 0.001f, F32(delay) * 0.001f, dAtob(argv[4]));
}

ConsoleMethod(ShapeBase, setShapeName, void, 3, 3, "(name)") { object->setShapeName(argv[2]); }
ConsoleMethod(ShapeBase, setSkinName, void, 3, 3, "(name)") { object->setSkinName(argv[2]); }

ConsoleMethod(ShapeBase, getShapeName, const char *, 2, 2, "()")
{
  // A missing name reaches the script as empty text, not as a null pointer.
  const char *name = object->getShapeName();
  return name ? name : "";
}

ConsoleMethod(ShapeBase, getSkinName, const char *, 2, 2, "()")
{
  const char *name = object->getSkinName();
  return name ? name : "";
}

// Writes the transform, then the scale as three floats; readTransformAndScale below takes them in
// the same order, so the two must change together.
void ShapeBase::writeTransformAndScale(BitStream *stream, const MatrixF &mat, const Point3F &scale)
{
  stream->writeAffineTransform(mat);
  stream->write(scale.x);
  stream->write(scale.y);
  stream->write(scale.z);
}

void ShapeBase::readTransformAndScale(BitStream *stream, MatrixF &mat, Point3F &scale)
{
  stream->readAffineTransform(mat);
  stream->read(&scale.x);
  stream->read(&scale.y);
  stream->read(&scale.z);
}
