/*
 * Keeps the placed points in one list per kind and lets spawn points fill themselves with objects.
 * A point joins its list when it is added on the server and leaves it when removed; saving walks
 * the lists in order, so a load needs the same points placed in the same order. A spawn point's
 * timer calls the script method onSpawn, which runs Spawn: it picks a datablock, has the script
 * function CreateSaveObject make the object, dresses and places it, then calls back. Spawned
 * objects are held by references that turn null on deletion, so the methods prune the list before
 * using it.
 */
#include "game/Spawn/kvSpawnPt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Saving/saveHooks.h"
#include "game/Utilities/namespaceLink.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Spawn/spawnLinks.h"
#include "game/Timer/kvTimerKinds.h"
#include "math/mMathFn.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"
#include "terrain/terGrid.h"

namespace KVG {

IMPLEMENT_CO_NETOBJECT_V1(KVHeroPt);
IMPLEMENT_CO_NETOBJECT_V1(KVScenarioPt);
IMPLEMENT_CO_NETOBJECT_V1(KVSpawnPt);
IMPLEMENT_CO_NETOBJECT_V1(KVAttackPt);
IMPLEMENT_CO_NETOBJECT_V1(KVAnimalPt);
IMPLEMENT_CO_NETOBJECT_V1(KVBanditPt);
IMPLEMENT_CONOBJECT(KVPointManager);

namespace {

// Indexed by PointKind. The pointers are not owned: KVHeroPt::onRemove has to take a point out
// before it is destroyed.
std::vector<KVHeroPt *> gLists[PK_COUNT];

std::vector<std::string> Words(const char *text)
{
  std::vector<std::string> words;
  std::string word;
  // The loop has no end condition because the closing zero must pass through the body once to
  // store the last word. Runs of separators give no empty words, and null text gives an empty
  // list.
  for (const char *c = text ? text : ""; ; c++) {
    if (*c == 0 || *c == ' ' || *c == '\t' || *c == '\n') {
      if (!word.empty())
        words.push_back(word);
      word.clear();
      if (*c == 0)
        break;
    } else {
      word += *c;
    }
  }
  return words;
}

class SpawnDataValidator : public TypeValidator {
public:
  // Runs when spawnData is set, so the resolved datablocks follow the text.
  void validateType(SimObject *object, void *) override
  {
    if (KVSpawnPt *point = dynamic_cast<KVSpawnPt *>(object))
      point->RebuildDatablocks();
  }
} gSpawnDataValidator;

void WriteFloat(FileStream &stream, F32 value)
{
  S32 bits;
  dMemcpy(&bits, &value, 4);
  stream.WriteInt(bits);
}

// The detail cell under a world point lets objects stand (no grid: yes).
bool IsPassable(F32 x, F32 y)
{
  detGrid *grid = getDetailGrid();
  if (!grid)
    return true;
  const Point2I cell = worldToDetailCell(x, y);
  // Bit 0 of the cell's state marks it as passable; a point outside the grid counts as blocked.
  return grid->contains(cell.x, cell.y) && (grid->getTile(cell.x, cell.y)->state & 1) != 0;
}

bool SaveSection(FileStream &stream) { return KVPointManager::SaveAll(stream); }
bool LoadSection(FileStream &stream, bool) { return KVPointManager::LoadAll(stream); }

// Registers the section during static initialisation. finish stays null, so LoadAll changes the
// points while it reads rather than after the closing marker is checked.
struct Registration {
  Registration()
  {
    SaveSectionHandler handler;
    handler.save = SaveSection;
    handler.load = LoadSection;
    SetSaveSectionHandler(kSectionSpawnPoints, handler);
  }
} gRegistration;

} // namespace

// ---- KVHeroPt ----

KVHeroPt::KVHeroPt()
{
  mTypeMask |= SpawnPointObjectType;
  mNetFlags |= Ghostable | ScopeAlways;
}

bool KVHeroPt::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Client ghosts stay out of the lists, so counts, indices and saves see each point once. A point
  // that AddPoint refuses fails to register.
  if (isServerObject()) {
    if (!KVPointManager::AddPoint(this))
      return false;
    mListed = true;
  }
  resetWorldBox();
  mLinked = LinkObjectNamespace(this);
  return true;
}

void KVHeroPt::setTransform(const MatrixF &mat)
{
  Parent::setTransform(mat);
  setDirtyBits(TransformMask);
}

void KVHeroPt::setScale(const Point3F &scale)
{
  Parent::setScale(scale);
  setDirtyBits(ScaleMask);
}

U32 KVHeroPt::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 retMask = Parent::packUpdate(connection, mask, stream);
  // Each flag is written even when its part is not sent, because unpackUpdate reads both flags in
  // this order.
  if (stream->writeFlag(mask & TransformMask))
    stream->writeAffineTransform(mObjToWorld);
  if (stream->writeFlag(mask & ScaleMask)) {
    stream->write(mObjScale.x);
    stream->write(mObjScale.y);
    stream->write(mObjScale.z);
  }
  return retMask;
}

void KVHeroPt::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    MatrixF mat;
    stream->readAffineTransform(mat);
    // Calls the parent's version, since this class's own setTransform would mark the ghost's
    // transform dirty again. The render transform is set as well so that the drawn point moves at
    // once.
    Parent::setTransform(mat);
    setRenderTransform(mat);
  }
  if (stream->readFlag()) {
    Point3F scale;
    stream->read(&scale.x);
    stream->read(&scale.y);
    stream->read(&scale.z);
    Parent::setScale(scale);
  }
}

void KVHeroPt::onRemove()
{
  // The two flags undo just what onAdd achieved, and clearing them makes a repeated call harmless
  // to the lists.
  if (mLinked)
    UnlinkObjectNamespace(this);
  mLinked = false;
  if (mListed)
    KVPointManager::RemovePoint(this);
  mListed = false;
  Parent::onRemove();
}

// ---- KVSpawnPt ----

KVSpawnPt::KVSpawnPt() : mSpawnData(StringTable->insert("")), mSpawnSkin(mSpawnData), mSpawnCallback(mSpawnData) {}

KVSpawnPt::~KVSpawnPt() = default;

void KVSpawnPt::initPersistFields()
{
  Parent::initPersistFields();
  addFieldWithValidator("spawnData", TypeString, Offset(mSpawnData, KVSpawnPt), &gSpawnDataValidator,
                        "adds a list of datablock names to the datablock list of objects");
  addField("spawnSkin", TypeString, Offset(mSpawnSkin, KVSpawnPt), 1, nullptr,
           "sets the skin that will be assigned to all objects that are spawned");
  addField("spawnCallback", TypeString, Offset(mSpawnCallback, KVSpawnPt), 1, nullptr,
           "gives the spawn point a callback function when an object is created");
  addField("spawnTime", TypeF32, Offset(mSpawnTime, KVSpawnPt), 1, nullptr,
           "sets the time interval for objects to be spawned at");
  addField("spawnMax", TypeS32, Offset(mSpawnMax, KVSpawnPt), 1, nullptr,
           "sets the maximum number of objects that will be spawned for the point");
  addField("spawnRadius", TypeF32, Offset(mSpawnRadius, KVSpawnPt), 1, nullptr,
           "sets the radius that objects will be spawned in");
  addField("spawnTeam", TypeS32, Offset(mSpawnTeam, KVSpawnPt), 1, nullptr,
           "sets the team number for all objects created through the spawn point");
}

void KVSpawnPt::RebuildDatablocks()
{
  mDatablocks.clear();
  // Names are resolved now: one that is unknown or is not game object data is dropped without a
  // message, and a datablock created later is missed until the list is rebuilt. Repeated names are
  // kept and weigh the choice, so "a a b" gives a two of the three indices in Spawn.
  for (const std::string &word : Words(mSpawnData))
    if (SimObject *data = Sim::findObject(word.c_str()); IsGameObjData(data))
      mDatablocks.emplace_back(data);
}

bool KVSpawnPt::onAdd()
{
  if (!Parent::onAdd())
    return false;
  if (!GetTimer() && !isGhost()) {
    KVEndlessTimer *timer = new KVEndlessTimer;
    // The interval is read from the field here; changing spawnTime later does not reach the
    // running timer by itself.
    timer->SetTotalTime(mSpawnTime);
    if (timer->registerObject()) {
      timer->AddNotify(KVTimer::kFireList, "onSpawn", this);
      mTimer = timer;
    } else {
      // An unregistered timer is deleted directly. The point is still added and then spawns when
      // onSpawn is called from elsewhere.
      delete timer;
    }
  }
  return true;
}

void KVSpawnPt::onRemove()
{
  // The timer goes first so that it cannot fire on a point being removed. The objects already
  // spawned are left in the world.
  if (KVEndlessTimer *timer = GetTimer())
    timer->deleteObject();
  mTimer = nullptr;
  Parent::onRemove();
}

KVEndlessTimer *KVSpawnPt::GetTimer() const
{
  KVEndlessTimer *timer = mTimer;
  // A timer that still exists but is no longer live counts as none.
  return timer && timer->IsLive() ? timer : nullptr;
}

void KVSpawnPt::Prune()
{
  // Keeps the order of the remaining objects but closes the gaps, so an index is good just until
  // an object before it is deleted.
  mSpawned.erase(std::remove_if(mSpawned.begin(), mSpawned.end(),
                                [](const SimObjectPtr<KVGameObj> &o) { return o.isNull(); }),
                 mSpawned.end());
}

S32 KVSpawnPt::GetSpawnedCount()
{
  Prune();
  return S32(mSpawned.size());
}

KVGameObj *KVSpawnPt::GetSpawnedObject(S32 index)
{
  Prune();
  return index >= 0 && index < S32(mSpawned.size()) ? static_cast<KVGameObj *>(mSpawned[index]) : nullptr;
}

bool KVSpawnPt::HoldsObject(SimObjectId id)
{
  Prune();
  // After Prune no entry is null, so each can be dereferenced without a test.
  for (const auto &o : mSpawned)
    if (o->getId() == id)
      return true;
  return false;
}

bool KVSpawnPt::Spawn()
{
  Prune();
  // Datablocks deleted since the list was built are dropped, so the random index below cannot land
  // on a null one.
  for (auto it = mDatablocks.begin(); it != mDatablocks.end();)
    it = it->isNull() ? mDatablocks.erase(it) : it + 1;
  // Deleted objects no longer count: with spawnMax 3 and one of three gone, the next call makes
  // one more.
  if (S32(mSpawned.size()) >= mSpawnMax || mDatablocks.empty())
    return false;
  // mRandomInt includes both bounds, hence the size less one.
  SimObject *data = mDatablocks[mRandomInt(0, S32(mDatablocks.size()) - 1)];
  char id[16], team[16];
  dSprintf(id, sizeof(id), "%u", data->getId());
  dSprintf(team, sizeof(team), "%d", mSpawnTeam);
  // 4 counts the function name and its three arguments. The script answers with the new object's
  // id as text; an answer that names no game object ends the spawn with false.
  KVGameObj *object = dynamic_cast<KVGameObj *>(Sim::findObject(Con::executeFunctionV(4, "CreateSaveObject", id, "", team)));
  if (!object)
    return false;
  SetFullHealth(object);
  const std::vector<std::string> skins = Words(mSpawnSkin);
  if (!skins.empty()) {
    const std::string &skin = skins[mRandomInt(0, S32(skins.size()) - 1)];
    if (!skin.empty())
      SetObjectSkin(object, skin.c_str());
  }
  if (mPropagateMnt)
    for (U32 slot = 0; slot < MaxMountedImages; slot++) {
      if (!mFileMount[slot] || !mFileMount[slot][0])
        continue;
      const std::vector<std::string> names = Words(mFileMount[slot]);
      // The upper bound is deliberately one past the last name, which means no mount: "hat cap"
      // draws 0, 1 or 2, and 2 leaves the slot empty. A name the string table does not know also
      // ends as the empty string.
      const S32 pick = mRandomInt(0, S32(names.size()));
      StringTableEntry name = nullptr;
      if (pick < S32(names.size()))
        name = StringTable->lookup(names[pick].c_str());
      SetObjectMountFile(object, slot, name ? name : StringTable->insert(""));
    }
  // Added at the end before the callback runs, so scripts can already find the object through the
  // point, and KVAttackPt::Spawn takes it from the back.
  mSpawned.emplace_back(object);
  const Point3F at = getPosition();
  const F32 angle = mRandomFloat(0.0f, 2.0f * F32(M_PI));
  // The place lies on the circle itself, not somewhere inside it: radius 5 around (100, 200) with
  // a quarter turn gives (100, 205). If that cell is blocked, the point's own position is used
  // without a further test.
  Point3F place(at.x + mSpawnRadius * std::cos(angle), at.y + mSpawnRadius * std::sin(angle), 0.0f);
  // The candidate's own cell decides: an object never stands in a blocked cell.
  if (!IsPassable(place.x, place.y))
    place.set(at.x, at.y, 0.0f);
  // Taken after the place is settled, since the fallback may stand on different ground; the 0 set
  // before is a placeholder.
  place.z = getTerrainHeightAt(place.x, place.y);
  object->setPosition(place);
  StartObjectFade(object, 1.0f, 0.0f, false);
  if (mSpawnCallback && mSpawnCallback[0]) {
    // The buffer held the datablock's id until now and is reused for the object's.
    dSprintf(id, sizeof(id), "%u", object->getId());
    Con::executeMethodV(this, 2, mSpawnCallback, id);
  }
  return true;
}

bool KVSpawnPt::SaveToFile(FileStream &stream)
{
  // Pruning first makes the count match the ids that follow, with no null entry among them.
  Prune();
  stream.WriteInt(S32(mSpawned.size()));
  for (const auto &o : mSpawned)
    stream.WriteInt(o->GetSaveID());
  KVEndlessTimer *timer = GetTimer();
  // The byte says whether two floats follow, so a point without a timer still reads back
  // correctly.
  stream.WriteByte(timer ? 1 : 0);
  if (timer) {
    WriteFloat(stream, timer->GetTotalTime());
    WriteFloat(stream, timer->GetElapsedTime());
  }
  return stream.IsGood();
}

bool KVSpawnPt::LoadFromFile(FileStream &stream)
{
  const S32 count = stream.ReadInt();
  if (!stream.IsGood() || count < 0) {
    Con::errorf("KVSpawnPt::LoadFromFile: bad object count %d", count);
    return false;
  }
  // The stream test stops a count larger than the file can supply. An id with no matching object
  // is read and skipped, and an object already held is not added twice; neither the present list
  // nor spawnMax is otherwise consulted.
  for (S32 i = 0; i < count && stream.IsGood(); i++)
    if (KVGameObj *object = KVSaveManager::FindSavedGameObject(stream.ReadInt()))
      if (!HoldsObject(object->getId()))
        mSpawned.emplace_back(object);
  if (stream.ReadByte() == 1) {
    // Both times are read even when the point has no live timer, because the position marker
    // checked in LoadAll follows them.
    const F32 total = stream.ReadFloat();
    const F32 elapsed = stream.ReadFloat();
    if (KVEndlessTimer *timer = GetTimer()) {
      timer->SetTotalTime(total);
      timer->SetElapsedTime(elapsed);
    }
  }
  return stream.IsGood();
}

// ---- attack points ----

KVAttackPt::KVAttackPt() { mSpawnTeam = 2; }

bool KVAttackPt::Spawn()
{
  if (!Parent::Spawn())
    return false;
  // The parent appends what it makes, so the newest object is the last.
  KVGameObj *newest = mSpawned.back();
  SetObjectMeshHidden(newest, true);
  // Replaces the fade-in that the parent started with an immediate fade-out, leaving the object
  // unseen until TakeObject reverses both steps.
  StartObjectFade(newest, 0.0f, 0.0f, true);
  return true;
}

S32 KVAttackPt::TakeObject(S32 index, F32 fadeTime)
{
  Prune();
  if (index < 0 || index >= S32(mSpawned.size()))
    return 0;
  KVGameObj *object = mSpawned[index];
  // Off the list, the object no longer counts towards spawnMax or is saved with the point, so the
  // timer can make a successor. The object itself lives on; the pointer was copied out before its
  // entry is erased.
  mSpawned.erase(mSpawned.begin() + index);
  StartObjectFade(object, fadeTime, 0.0f, false);
  SetObjectMeshHidden(object, false);
  return S32(object->getId());
}

// ---- KVPointManager ----

bool KVPointManager::AddPoint(KVHeroPt *point)
{
  // A null point gets kind -1 and is refused by the range test. The kind is a virtual call, so a
  // derived point lands in its own list.
  const S32 kind = point ? point->GetPointKind() : -1;
  if (kind < 0 || kind >= PK_COUNT)
    return false;
  auto &list = gLists[kind];
  if (std::find(list.begin(), list.end(), point) != list.end())
    return false;
  list.push_back(point);
  return true;
}

void KVPointManager::RemovePoint(KVHeroPt *point)
{
  // Searches the lists by address without asking the point for its kind; a point that is not
  // listed changes nothing.
  for (auto &list : gLists) {
    auto it = std::find(list.begin(), list.end(), point);
    if (it != list.end())
      list.erase(it);
  }
}

const std::vector<KVHeroPt *> *KVPointManager::GetPointList(S32 kind)
{
  return kind >= 0 && kind < PK_COUNT ? &gLists[kind] : nullptr;
}

S32 KVPointManager::GetPointIndex(S32 kind, SimObjectId id)
{
  const auto *list = GetPointList(kind);
  for (size_t i = 0; list && i < list->size(); i++)
    if ((*list)[i]->getId() == id)
      return S32(i);
  return -1;
}

SimObjectId KVPointManager::GetPointId(S32 kind, S32 index)
{
  const auto *list = GetPointList(kind);
  return list && index >= 0 && index < S32(list->size()) ? (*list)[index]->getId() : 0;
}

SimObjectId KVPointManager::GetSpawnPtContaining(SimObjectId object)
{
  for (auto &list : gLists)
    for (KVHeroPt *point : list) {
      KVSpawnPt *spawn = dynamic_cast<KVSpawnPt *>(point);
      // One list holds either spawn points or plain ones, so the first that is not a spawn point
      // rules out the rest of its list, as with the hero and scenario lists.
      if (!spawn)
        break;
      if (spawn->HoldsObject(object))
        return spawn->getId();
    }
  return 0;
}

bool KVPointManager::SaveAll(FileStream &stream)
{
  for (auto &list : gLists) {
    stream.WriteInt(S32(list.size()));
    for (KVHeroPt *point : list) {
      if (!point->SaveToFile(stream))
        return false;
      // Each point is followed by the stream position at which its data ended: data ending at 120
      // is followed by the integer 120. LoadAll uses this to catch a point that reads more or less
      // than it wrote.
      stream.WriteInt(stream.GetPosition());
    }
  }
  stream.WriteInt(stream.GetPosition());
  return stream.IsGood();
}

bool KVPointManager::LoadAll(FileStream &stream)
{
  for (S32 kind = 0; kind < PK_COUNT; kind++) {
    const S32 count = stream.ReadInt();
    // Points are matched by place in the list, not by id, so 4 saved against 5 placed stops the
    // load. Points read before a failure keep what they loaded.
    if (!stream.IsGood() || count != S32(gLists[kind].size())) {
      Con::errorf("KVPointManager::LoadAll: %d points of kind %d saved, %d placed", count, kind,
                  S32(gLists[kind].size()));
      return false;
    }
    // Works on a copy so that the loop stays valid should loading a point change the list.
    const std::vector<KVHeroPt *> points = gLists[kind];
    for (KVHeroPt *point : points) {
      if (!point->LoadFromFile(stream)) {
        Con::errorf("KVPointManager::LoadAll: point %u does not read", point->getId());
        return false;
      }
      // Taken before ReadInt, which moves the position past the marker.
      const S32 position = stream.GetPosition();
      if (stream.ReadInt() != position || !stream.IsGood()) {
        Con::errorf("KVPointManager::LoadAll: the marker after point %u does not match", point->getId());
        return false;
      }
    }
  }
  const S32 position = stream.GetPosition();
  if (stream.ReadInt() != position || !stream.IsGood()) {
    Con::errorf("KVPointManager::LoadAll: the end marker does not match");
    return false;
  }
  return true;
}

} // namespace KVG

using namespace KVG;

// Entry for the timer's notice and for scripts alike. Spawn is virtual, so attack points run their
// own version; a third argument is accepted but not used.
ConsoleMethod(KVSpawnPt, onSpawn, bool, 2, 3, "") { return object->Spawn(); }
ConsoleMethod(KVSpawnPt, GetSpawnedCount, S32, 2, 2, "") { return object->GetSpawnedCount(); }
ConsoleMethod(KVSpawnPt, GetSpawnedObject, S32, 3, 3, "(index)")
{
  KVGameObj *spawned = object->GetSpawnedObject(dAtoi(argv[2]));
  return spawned ? S32(spawned->getId()) : 0;
}
ConsoleFunction(kvgGetSpawnCount, S32, 2, 2, "(kind)")
{
  // Text that is not a number becomes 0 and so asks for the spawn and attack points; a kind out of
  // range gives 0.
  const auto *list = KVPointManager::GetPointList(dAtoi(argv[1]));
  return list ? S32(list->size()) : 0;
}
ConsoleFunction(kvgGetSpawnPt, S32, 3, 3, "(kind, index)")
{
  return S32(KVPointManager::GetPointId(dAtoi(argv[1]), dAtoi(argv[2])));
}
ConsoleFunction(kvgGetSpawnPtContaining, S32, 2, 2, "(object)")
{
  return S32(KVPointManager::GetSpawnPtContaining(SimObjectId(dAtoi(argv[1]))));
}
