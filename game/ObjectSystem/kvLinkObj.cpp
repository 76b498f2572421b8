// Linked objects: parts made through "CreateSaveObject", passed-on changes,
// upgrades, replication and the link record.
#include "game/ObjectSystem/kvLinkObj.h"

#include <cmath>
#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/iComponent.h"
#include "game/ObjectSystem/kvGameObjSave.h"
#include "game/ObjectSystem/kvUpgrade.h"
#include "sim/netConnection.h"
#include "src/kvg/FileStream.h"
#include "terrain/placement.h"

namespace KVG {

namespace {

// Runs when "addLink" is assigned and ignores the value passed to it, since ValidateLink reads the
// text from the data block. Each assignment thus appends one more link, although the text field
// holds only the latest.
class LinkValidator : public TypeValidator {
public:
  void validateType(SimObject *object, void *) override
  {
    if (KVLinkObjData *data = dynamic_cast<KVLinkObjData *>(object))
      data->ValidateLink();
  }
};

// Applies only the rotation of the matrix, not its translation; callers add the object's position
// themselves.
Point3F turned(const Point3F &offset, const MatrixF &mat)
{
  Point3F v = offset;
  mat.mulVInPlace(v);
  return v;
}

bool underConstruction(KVGameObj *part)
{
  return gUpgradeHooks.buildingState && gUpgradeHooks.buildingState(part) == 1;
}

} // namespace

// ---- data block ------------------------------------------------------------------------------

IMPLEMENT_CO_DATABLOCK_V1(KVLinkObjData);

void KVLinkObjData::initPersistFields()
{
  static LinkValidator sLink;
  addFieldWithValidator("addLink", TypeString, Offset(mLinkText, KVLinkObjData), &sLink,
                        "This sets a linked object, its offset, and its rotation       (datablock, xOffset, "
                        "yOffset, rotation)");
  Parent::initPersistFields();
}

void KVLinkObjData::ValidateLink()
{
  char name[256] = "";
  F32 x = 0.0f, y = 0.0f, degrees = 0.0f;
  // Text that doesn't yield all four values adds no link. The width of 255 leaves room for the
  // ending 0 in name.
  if (std::sscanf(mLinkText ? mLinkText : "", "%255s %g %g %g", name, &x, &y, &degrees) != 4)
    return;
  // The name goes into the string table because the local buffer ends with this call. The turn is
  // kept in radians: 90 in the text becomes about 1.5708. The height of an offset is always 0.
  mLinks.push_back({StringTable->insert(name), Point3F(x, y, 0.0f), F32(degrees * M_PI / 180.0)});
}

// ---- the root ----------------------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(KVLinkObj);

KVLinkObj::KVLinkObj() { mTypeMask |= GameObjectType; }

KVLinkObj::~KVLinkObj() = default;

void KVLinkObj::onRemove()
{
  // A client only forgets its ghosts, which the connection manages. The server owns its parts and
  // deletes them with the object.
  if (isClientObject()) {
    mGhostIndices.clear();
    mParts.clear();
  } else {
    RemoveAllLinks();
  }
  Parent::onRemove();
}

void KVLinkObj::onDeleteNotify(SimObject *object)
{
  for (KVGameObj *part : mParts)
    if (part && part == object) {
      // RemoveLink erases from the vector this loop is walking, so the loop must be left at once.
      // The part is already being deleted, so it is only unlisted here and not deleted again.
      RemoveLink(static_cast<KVGameObj *>(object));
      return;
    }
  Parent::onDeleteNotify(object);
}

bool KVLinkObj::onNewDataBlock(GameBaseData *dataBlock)
{
  if (isServerObject() && !dynamic_cast<KVLinkObjData *>(dataBlock))
    return false;
  const bool ok = Parent::onNewDataBlock(dataBlock);
  // While a saved game is being loaded no parts are made, because LoadLinks attaches the saved
  // ones; making them here too would double them.
  if (ok && isServerObject() && !KVSaveManager::GetLoadStream())
    CreateAllLinkParts();
  return ok;
}

KVGameObj *KVLinkObj::GetLinkObj(S32 index)
{
  if (index < 0 || index >= GetLinkCount())
    return nullptr;
  if (isClientObject()) {
    // Resolved on every use, so that a deleted ghost is never kept.
    NetConnection *connection = NetConnection::getConnectionToServer();
    // -1 marks an entry without a ghost; like a ghost that can't be resolved, it gives null, so
    // callers test each part they get.
    const S32 ghost = index < S32(mGhostIndices.size()) ? mGhostIndices[index] : -1;
    return connection && ghost >= 0 ? dynamic_cast<KVGameObj *>(connection->resolveGhost(ghost)) : nullptr;
  }
  return mParts[index];
}

void KVLinkObj::AddLink(KVGameObj *part)
{
  if (isClientObject() || !part)
    return;
  // Asks for onDeleteNotify when the part is deleted, which takes it off the list before the
  // pointer goes stale.
  deleteNotify(part);
  mParts.push_back(part);
  setDirtyBits(LinkMask);
}

void KVLinkObj::AddGhostLink(S32 ghostIndex, NetConnection *connection)
{
  if (!isClientObject())
    return;
  (void)connection;
  // The null entry keeps mParts as long as mGhostIndices; on a client the object itself is looked
  // up from the index in GetLinkObj.
  mParts.push_back(nullptr);
  mGhostIndices.push_back(ghostIndex);
}

void KVLinkObj::RemoveLink(KVGameObj *part)
{
  for (size_t i = 0; i < mParts.size(); ++i)
    if (mParts[i] == part) {
      mParts.erase(mParts.begin() + i);
      // The server keeps no ghost indices, so the matching entry is erased only where there is
      // one.
      if (i < mGhostIndices.size())
        mGhostIndices.erase(mGhostIndices.begin() + i);
      setDirtyBits(LinkMask);
      return;
    }
}

void KVLinkObj::deletePart(KVGameObj *part)
{
  if (!part)
    return;
  // The notification is cancelled first so that deleting the part doesn't call back into
  // onDeleteNotify. A part that is already being deleted is left alone.
  clearNotify(part);
  if (part->isProperlyAdded() && !part->isDeleted())
    part->deleteObject();
}

void KVLinkObj::RemoveAllLinks()
{
  if (isClientObject())
    return;
  std::vector<KVGameObj *> parts;
  // The list is emptied before the first deletion, so code that runs during a deletion finds no
  // half-deleted parts in it.
  parts.swap(mParts);
  mGhostIndices.clear();
  for (KVGameObj *part : parts)
    deletePart(part);
  setDirtyBits(LinkMask);
}

void KVLinkObj::SetParentLink(KVLinkObj *parent)
{
  mParent = parent;
  setDirtyBits(LinkMask);
}

KVLinkObj *KVLinkObj::FindRootLinkObj()
{
  KVLinkObj *root = this;
  // The guard ends the walk after 1000 steps should the parents ever form a ring.
  for (U32 guard = 0; root->mParent && guard < 1000; ++guard)
    root = root->mParent;
  return root;
}

void KVLinkObj::PropagateMaxHealth()
{
  SetHealth(GetMaxHealth());
  for (S32 i = 0; i < GetLinkCount(); ++i)
    if (KVGameObj *part = GetLinkObj(i)) {
      // A part that is itself a linked object passes the call on to its own parts; a plain part
      // just gets its own maximum.
      if (KVLinkObj *link = dynamic_cast<KVLinkObj *>(part))
        link->PropagateMaxHealth();
      else
        part->SetHealth(part->GetMaxHealth());
    }
}

bool KVLinkObj::CreateLinkPart(const char *dataName, F32 angle, const Point3F &offset)
{
  if (isClientObject())
    return false;
  // The script function makes the object and returns its id as text. An id that finds no game
  // object, or finds this object itself, makes the call fail with nothing linked.
  const std::string made = CallFunctionIfDefined("CreateSaveObject", {dataName ? dataName : ""});
  KVGameObj *part = dynamic_cast<KVGameObj *>(Sim::findObjectById(SimObjectId(dAtoi(made.c_str()))));
  if (!part || part == this)
    return false;
  if (KVLinkObj *link = dynamic_cast<KVLinkObj *>(part))
    link->SetParentLink(this);
  part->mBuildingState = mBuildingState;
  // In these two states the part starts at full health; in other states its health stays as the
  // script left it.
  if (mBuildingState == 0 || mBuildingState == 2)
    part->SetHealth(part->GetMaxHealth());
  // Only the root places and dresses a new part. The grids come last because the footprint they
  // take depends on the turn and position set just before.
  if (IsRootLinkObj()) {
    part->SetRotationZ(angle, true);
    const Point3F at = getPosition() + turned(offset, getTransform());
    part->setPosition(Point3F(at.x, at.y, getPosition().z));
    part->SetAttachedObject(GetAttachedObject());
    part->SetLightLevel(GetLightLevel());
    part->ChangeTeam(GetTeam(), false);
    part->mPlaceFootprint = mPlaceFootprint;
    if (mPlaceFootprint)
      bf2terr::placeObjectOnGrids(part, true);
  }
  AddLink(part);
  return true;
}

void KVLinkObj::CreateAllLinkParts()
{
  KVLinkObjData *data = GetLinkData();
  if (isClientObject() || !data)
    return;
  const F32 turn = ComputeZRotation();
  const auto &links = data->GetLinks();
  // Starts after the parts already present, so a repeated call adds only what is lacking: with
  // three links and one part it makes links 1 and 2.
  for (size_t i = size_t(GetLinkCount()); i < links.size(); ++i)
    CreateLinkPart(links[i].data, links[i].turn + turn, links[i].offset);
}

// A part beyond the data block's links takes the offset of the last link asked for and no turn.
// With two links and three parts, the third shares the second's offset. This works only if the
// caller zeroes mLastOffset and then asks in rising order from 0.
void KVLinkObj::entryLayout(S32 index, Point3F &offset, F32 &turn)
{
  KVLinkObjData *data = GetLinkData();
  turn = 0.0f;
  if (data && index >= 0 && index < S32(data->GetLinks().size())) {
    mLastOffset = data->GetLinks()[index].offset;
    turn = data->GetLinks()[index].turn;
  }
  offset = mLastOffset;
}

// ---- passed-on changes ---------------------------------------------------------------------------

void KVLinkObj::setPosition(const Point3F &pos)
{
  Parent::setPosition(pos);
  mLastOffset.set(0.0f, 0.0f, 0.0f);
  for (S32 i = 0; i < GetLinkCount(); ++i) {
    Point3F offset;
    F32 turn;
    // Asked before the part is tested, so that mLastOffset moves on even for a part that is
    // skipped. Parts under construction stay where they are.
    entryLayout(i, offset, turn);
    KVGameObj *part = GetLinkObj(i);
    if (!part || underConstruction(part))
      continue;
    // Only x and y come from the turned offset; the part takes the height of this object.
    const Point3F at = getPosition() + turned(offset, getTransform());
    part->setPosition(Point3F(at.x, at.y, getPosition().z));
  }
}

void KVLinkObj::SetRotationZ(F32 angle, bool turnFootprint)
{
  Parent::SetRotationZ(angle, turnFootprint);
  if (!GetLinkData())
    return;
  mLastOffset.set(0.0f, 0.0f, 0.0f);
  for (S32 i = 0; i < GetLinkCount(); ++i) {
    Point3F offset;
    F32 turn;
    entryLayout(i, offset, turn);
    if (KVGameObj *part = GetLinkObj(i)) {
      // Parent has turned this object by now, so the offset is turned with the new transform and
      // the part swings round it. The part then turns by the same angle, keeping its heading
      // relative to this object.
      part->setPosition(getPosition() + turned(offset, getTransform()));
      part->SetRotationZ(angle, turnFootprint);
    }
  }
}

void KVLinkObj::setMeshShown(bool shown)
{
  Parent::setMeshShown(shown);
  for (S32 i = 0; i < GetLinkCount(); ++i)
    if (KVGameObj *part = GetLinkObj(i))
      part->setMeshShown(shown);
}

void KVLinkObj::disableCollision()
{
  Parent::disableCollision();
  for (S32 i = 0; i < GetLinkCount(); ++i)
    if (KVGameObj *part = GetLinkObj(i))
      part->disableCollision();
}

void KVLinkObj::enableCollision()
{
  Parent::enableCollision();
  for (S32 i = 0; i < GetLinkCount(); ++i)
    if (KVGameObj *part = GetLinkObj(i))
      part->enableCollision();
}

void KVLinkObj::SetAttachedObject(S32 id)
{
  Parent::SetAttachedObject(id);
  for (S32 i = 0; i < GetLinkCount(); ++i)
    if (KVGameObj *part = GetLinkObj(i))
      part->SetAttachedObject(id);
}

void KVLinkObj::SetLightLevel(F32 level)
{
  Parent::SetLightLevel(level);
  for (S32 i = 0; i < GetLinkCount(); ++i)
    if (KVGameObj *part = GetLinkObj(i))
      part->SetLightLevel(level);
}

void KVLinkObj::SetPlaceFootprint(bool placed)
{
  Parent::SetPlaceFootprint(placed);
  for (S32 i = 0; i < GetLinkCount(); ++i)
    if (KVGameObj *part = GetLinkObj(i))
      part->SetPlaceFootprint(placed);
}

void KVLinkObj::ChangeTeam(S32 team, bool sendMessage)
{
  Parent::ChangeTeam(team, sendMessage);
  for (S32 i = 0; i < GetLinkCount(); ++i)
    if (KVGameObj *part = GetLinkObj(i))
      part->ChangeTeam(team, sendMessage);
}

// Fits the parts to the link list of the data block in force after the base upgrade: parts present
// are laid out again, lacking ones made, surplus ones deleted, and then the upgrade is passed on.
// With 2 parts and 4 links, links 2 and 3 are created; with 4 parts and 2 links, parts 3 and 2 are
// deleted.
bool KVLinkObj::Upgrade(S32 id)
{
  if (isClientObject() || !Parent::Upgrade(id))
    return false;
  KVLinkObjData *data = GetLinkData();
  if (!data)
    return false;
  const S32 n = GetLinkCount(), m = S32(data->GetLinks().size());
  const F32 a = ComputeZRotation();
  mLastOffset.set(0.0f, 0.0f, 0.0f);
  for (S32 j = 0; j < n; ++j) {
    Point3F offset;
    F32 t;
    entryLayout(j, offset, t);
    KVGameObj *part = GetLinkObj(j);
    if (!part)
      continue;
    const Point3F before = part->getPosition();
    // SetRotationZ is given the difference between the wanted heading and the present one: wanted
    // 90 degrees plus a link turn of 90, with the part now at 90, asks for a further 90.
    part->SetRotationZ(a + t - part->ComputeZRotation(), true);
    const Point3F at = getPosition() + turned(offset, getTransform());
    part->setPosition(Point3F(at.x, at.y, getPosition().z));
    // Props on the part are shifted by the distance it moved, which is why its position was noted
    // before the turn.
    if (gUpgradeHooks.moveActiveProps)
      gUpgradeHooks.moveActiveProps(part, part->getPosition() - before);
  }
  for (S32 j = n; j < m; ++j)
    CreateLinkPart(data->GetLinks()[j].data, a + data->GetLinks()[j].turn, data->GetLinks()[j].offset);
  if (m < n) {
    // Goes from the back so that erasing doesn't shift the indices still to be visited. Each part
    // leaves the list before it is deleted.
    for (S32 j = n - 1; j >= m; --j) {
      KVGameObj *part = GetLinkObj(j);
      mParts.erase(mParts.begin() + j);
      if (j < S32(mGhostIndices.size()))
        mGhostIndices.erase(mGhostIndices.begin() + j);
      deletePart(part);
    }
    setDirtyBits(LinkMask);
  }
  // Runs after the list has its final length, so newly made parts get the upgrade too and deleted
  // ones don't.
  for (S32 i = 0; i < GetLinkCount(); ++i)
    if (KVGameObj *part = GetLinkObj(i))
      part->Upgrade(id);
  return true;
}

// ---- network -------------------------------------------------------------------------------------

U32 KVLinkObj::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (!stream->writeFlag(mask & LinkMask))
    return retMask;
  std::vector<S32> indices;
  bool ready = true;
  for (KVGameObj *part : mParts) {
    const S32 index = part ? ConfirmedGhostIndex(connection, part) : -1;
    // One part without a confirmed ghost holds back the whole list, since the client could not
    // resolve its index. A null entry is sent as -1 and holds nothing back.
    if (part && index < 0)
      ready = false;
    indices.push_back(index);
  }
  const S32 parentIndex = mParent ? ConfirmedGhostIndex(connection, mParent) : -1;
  if (mParent && parentIndex < 0)
    ready = false;
  // When not ready only this flag is sent, and LinkMask stays in the returned mask so that a later
  // update tries again.
  if (!stream->writeFlag(ready))
    return retMask | LinkMask;
  stream->write(S32(indices.size()));
  for (S32 index : indices)
    stream->write(index);
  if (stream->writeFlag(mParent != nullptr))
    stream->write(parentIndex);
  return retMask;
}

void KVLinkObj::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // Mirrors packUpdate: the ready flag is in the stream only if the link flag was set, so the
  // second read must depend on the first.
  if (!stream->readFlag() || !stream->readFlag())
    return;
  S32 count = 0;
  stream->read(&count);
  mParts.clear();
  mGhostIndices.clear();
  for (S32 i = 0; i < count && i < 4096; ++i) {
    S32 index = -1;
    stream->read(&index);
    AddGhostLink(index, connection);
  }
  mParent = nullptr;
  if (stream->readFlag()) {
    S32 index = -1;
    stream->read(&index);
    mParent = index >= 0 ? dynamic_cast<KVLinkObj *>(connection->resolveGhost(index)) : nullptr;
  }
  // The parts may have become known only now, so the root sets its attached object again to pass
  // it on to them.
  if (IsRootLinkObj())
    SetAttachedObject(GetAttachedObject());
}

// ---- save record -----------------------------------------------------------------------------------

bool KVLinkObj::saveState(Stream &stream) { return Parent::saveState(stream) && SaveLinks(stream); }

bool KVLinkObj::loadState(Stream &stream) { return Parent::loadState(stream) && LoadLinks(stream); }

bool KVLinkObj::SaveLinks(Stream &stream)
{
  // The marker is the stream position before it, which lets LoadLinks notice that the reader has
  // drifted from the record. A client object writes nothing after it.
  stream.write(S32(stream.getPosition()));
  if (!isClientObject()) {
    stream.write(S32(mParts.size()));
    for (KVGameObj *part : mParts) {
      stream.write(U8(part ? 1 : 0));
      if (part)
        stream.write(part->GetSaveID());
    }
    stream.write(U8(mParent ? 1 : 0));
    if (mParent)
      stream.write(mParent->GetSaveID());
  }
  return stream.getStatus() == Stream::Ok;
}

bool KVLinkObj::LoadLinks(Stream &stream)
{
  // Taken before the marker is read, because the marker holds its own start position.
  const S32 position = S32(stream.getPosition());
  S32 marker = 0;
  if (!stream.read(&marker) || marker != position)
    return false;
  if (isClientObject())
    return true;
  S32 count = 0;
  if (!stream.read(&count) || count < 0)
    return false;
  for (S32 i = 0; i < count; ++i) {
    U8 present = 0;
    if (!stream.read(&present))
      return false;
    if (!present)
      continue;
    S32 saved = 0;
    if (!stream.read(&saved))
      return false;
    // AddLink appends, which relies on no parts having been made while loading. An id that finds
    // no object is passed over and the load goes on.
    if (KVGameObj *part = KVSaveManager::FindSavedGameObject(saved))
      AddLink(part);
  }
  U8 hasParent = 0;
  if (!stream.read(&hasParent))
    return false;
  if (hasParent) {
    S32 saved = 0;
    if (!stream.read(&saved))
      return false;
    // A saved parent that can't be found, or isn't a linked object, gives null and leaves this
    // object without a parent.
    SetParentLink(dynamic_cast<KVLinkObj *>(KVSaveManager::FindSavedGameObject(saved)));
  }
  return true;
}

bool KVLinkObj::SaveLinks(FileStream &stream)
{
  // Wraps the file so that both stream kinds share one record format; the cast selects the
  // overload that does the work.
  SavedGameStream saved(stream);
  return SaveLinks(static_cast<Stream &>(saved));
}

bool KVLinkObj::LoadLinks(FileStream &stream)
{
  SavedGameStream saved(stream);
  return LoadLinks(static_cast<Stream &>(saved));
}

// ---- script interface --------------------------------------------------------------------------------

ConsoleMethod(KVLinkObj, GetLinkCount, S32, 2, 2, "") { return object->GetLinkCount(); }
ConsoleMethod(KVLinkObj, GetLinkObj, S32, 3, 3, "")
{
  KVGameObj *part = object->GetLinkObj(dAtoi(argv[2]));
  return part ? S32(part->getId()) : 0;
}
ConsoleMethod(KVLinkObj, PropagateMaxHealth, void, 2, 2, "") { object->PropagateMaxHealth(); }
ConsoleMethod(KVLinkObj, IsRootLinkObj, bool, 2, 2, "") { return object->IsRootLinkObj(); }
// An object without a parent is its own root, so this returns its own id and never 0 for want of a
// parent.
ConsoleMethod(KVLinkObj, GetRootLinkObj, S32, 2, 2, "") { return S32(object->FindRootLinkObj()->getId()); }

} // namespace KVG
