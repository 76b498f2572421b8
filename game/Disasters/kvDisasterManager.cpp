/*
 * Keeps the list of running disasters, starts them at random or on request, ends them and carries
 * them through saved games. Each advanceTime drops finished disasters, runs the cooldowns down and
 * sets the creation timer's delay from the nodes and the world's progress. That timer notifies the
 * manager with "OnCreateDisaster", and CreateRandomDisaster makes the weighted pick. Both ways of
 * creating go through MakeDisaster, which needs the kind to have been set with SetDisasterKind, as
 * loading does. Endings that tell scripts go through EndDisaster; its false result means the
 * manager itself is gone, and callers must return at once.
 */
#include "game/Disasters/kvDisasterManager.h"

#include <algorithm>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "console/sim/simBase.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Utilities/namespaceLink.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/Timer/kvTimerKinds.h"
#include "game/Timer/kvgPause.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVDisasterManager);

namespace {

// Indexed by type id. MakeDisaster and LoadFromFile test create and load before calling them, so a
// kind without them ends in an error message.
KVDisasterKind gKinds[DT_COUNT];

// Built from the same rows as the type ids, so a type id is also the index of its message.
const char *const kLoadErrors[] = {
#define KVG_LOAD_ERROR(id, name, what, dataField, dataHelp, rateField, rateHelp, slot, slotField) \
  "ERROR: Problem loading " what " disaster type.",
    KVG_DISASTER_KINDS(KVG_LOAD_ERROR)
#undef KVG_LOAD_ERROR
};

// Turns a field write into an append: the validator runs once the value is stored in mNodeInput,
// and OnNodeField moves it into the node list.
class NodeValidator : public TypeValidator {
public:
  void validateType(SimObject *object, void *) override
  {
    if (KVDisasterManager *manager = dynamic_cast<KVDisasterManager *>(object))
      manager->OnNodeField();
  }
} gNodeValidator;

// Stores the float's bit pattern as an integer, so no rounding occurs: 1.0 goes out as 0x3F800000.
// LoadFromFile takes it back with ReadFloat.
void WriteFloat(FileStream &stream, F32 value)
{
  S32 bits;
  dMemcpy(&bits, &value, 4);
  stream.WriteInt(bits);
}

// Without a progress hook the answer is 0, so the node lookup still works.
F32 Progress() { return DisasterWorld().progress ? DisasterWorld().progress() : 0.0f; }

// Guards the deleteObject calls: an object never registered, or already on its way out, must not
// be deleted through the sim again.
bool IsLiveObject(SimObject *object) { return object && object->isProperlyAdded() && !object->isRemoved(); }

} // namespace

// The names come in row order, so the index is the type id: "$Disaster::Plague" is 0 and
// "$Disaster::Fire" is 6. None is 14, outside the valid ids 0 to 12.
void RegisterDisasterConstants()
{
  static const char *const names[] = {
#define KVG_DISASTER_NAME(id, name, what, dataField, dataHelp, rateField, rateHelp, slot, slotField) \
  "$Disaster::" #name,
      KVG_DISASTER_KINDS(KVG_DISASTER_NAME)
#undef KVG_DISASTER_NAME
  };
  Con::setIntVariable("$Disaster::None", DT_NONE);
  for (S32 type = 0; type < DT_COUNT; type++)
    Con::setIntVariable(names[type], type);
}

// An invalid type is ignored without a message; a second call for the same type replaces the
// first.
void SetDisasterKind(S32 type, const KVDisasterKind &kind)
{
  if (IsDisasterType(type))
    gKinds[type] = kind;
}

// An invalid type yields a shared default kind, so callers can use the reference without a range
// check of their own.
const KVDisasterKind &GetDisasterKind(S32 type)
{
  static const KVDisasterKind none;
  return IsDisasterType(type) ? gKinds[type] : none;
}

// Finds delay and limit for progress p; false when there are no nodes. Nodes are expected in
// rising level order, as they are not sorted here. With level 0 (delay 60, limit 2) and level 100
// (delay 20, limit 4), p = 25 gives f = 0.25, delay 50 and limit 2.5, interpolated. At p = 150 the
// last node's values hold unchanged.
bool LookupDisasterNode(const std::vector<DisasterNode> &nodes, F32 p, F32 &delay, F32 &limit, bool &interpolated)
{
  interpolated = false;
  if (nodes.empty())
    return false;
  size_t upper = nodes.size();
  for (size_t i = 0; i < nodes.size(); i++)
    if (nodes[i].level >= p && (i == 0 || nodes[i - 1].level < p)) {
      upper = i;
      break;
    }
  if (upper == nodes.size()) {
    delay = nodes.back().delay;
    limit = nodes.back().limit;
  } else if (upper == 0) {
    delay = nodes[0].delay;
    limit = nodes[0].limit;
  } else {
    // The search left lo.level below p and hi.level at or above it, so f is above 0 and at most 1
    // and the results stay between the two nodes.
    const DisasterNode &lo = nodes[upper - 1], &hi = nodes[upper];
    const F32 span = hi.level - lo.level;
    const F32 f = span != 0.0f ? (p - lo.level) / span : 0.0f;
    delay = lo.delay + f * (hi.delay - lo.delay);
    limit = lo.limit + f * (hi.limit - lo.limit);
    interpolated = true;
  }
  return true;
}

KVDisasterManager::KVDisasterManager() = default;

// Running disasters are deleted here, without script callbacks, as onRemove leaves them alone. The
// timer part matters when onRemove has not already cleared it.
KVDisasterManager::~KVDisasterManager()
{
  DeleteAll();
  if (KVEndlessTimer *timer = mCreationTimer; IsLiveObject(timer))
    timer->deleteObject();
}

void KVDisasterManager::initPersistFields()
{
  Parent::initPersistFields();
  // Each write of the field adds one node rather than replacing the last, so a script can repeat
  // it to build the whole table.
  addFieldWithValidator("addDisasterNode", TypeF32Vector, Offset(mNodeInput, KVDisasterManager), &gNodeValidator,
                        "This is the data used to construct a disaster node, which is used to determine the "
                        "frequency that disasters are started.");
}

bool KVDisasterManager::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // Joining the global list is what lets the kvgEnableDisasterManager and kvgResetDisasterManager
  // functions reach this manager.
  KVDisasterGlobal::GetSingleton()->AddManager(this);
  mLinked = LinkObjectNamespace(this);
  return true;
}

void KVDisasterManager::onRemove()
{
  KVDisasterGlobal::GetSingleton()->RemoveManager(this);
  // The creation timer calls back into the manager: it goes with it.
  if (KVEndlessTimer *timer = mCreationTimer; IsLiveObject(timer))
    timer->deleteObject();
  mCreationTimer = nullptr;
  // mLinked holds the result of the link in onAdd, so a link that failed is not undone.
  if (mLinked)
    UnlinkObjectNamespace(this);
  mLinked = false;
  Parent::onRemove();
}

// Takes exactly three values for a node of the top frame. The input is cleared either way, so
// nothing of a rejected write stays behind.
void KVDisasterManager::OnNodeField()
{
  if (mNodeInput.size() != 3)
    Con::errorf("Could not load a disaster experience level-- improper script format");
  else
    Top().nodes.push_back({mNodeInput[0], mNodeInput[1], mNodeInput[2]});
  mNodeInput.clear();
}

KVEndlessTimer *KVDisasterManager::GetCreationTimer() const
{
  KVEndlessTimer *timer = mCreationTimer;
  return IsLiveObject(timer) ? timer : nullptr;
}

KVDisaster *KVDisasterManager::GetDisaster(S32 index) const
{
  return index >= 0 && index < S32(mDisasters.size()) ? static_cast<KVDisaster *>(mDisasters[index]) : nullptr;
}

// Compares pointers without touching the disaster itself. EndDisaster uses it to see whether a
// callback has already taken the entry out.
bool KVDisasterManager::IsListed(KVDisaster *disaster) const
{
  for (const auto &entry : mDisasters)
    if (static_cast<KVDisaster *>(entry) == disaster)
      return true;
  return false;
}

// Entries whose disaster was deleted are skipped but keep their place in the count; -1 means not
// found.
S32 KVDisasterManager::FindDisasterIndex(SimObjectId id) const
{
  for (size_t i = 0; i < mDisasters.size(); i++)
    if (KVDisaster *d = mDisasters[i]; d && d->getId() == id)
      return S32(i);
  return -1;
}

// 0 stands both for an index outside the list and for an entry whose disaster is gone.
S32 KVDisasterManager::GetDisasterId(S32 index) const
{
  KVDisaster *d = GetDisaster(index);
  return d ? S32(d->getId()) : 0;
}

// Runs the script's "OnDestroyDisaster" while the disaster still exists, then removes it. The
// callback may delete the disaster, or destroy it through the manager, so both are held by
// pointers that turn null on deletion. On true the disaster is no longer listed, which is what
// lets the callers' loops move on.
bool KVDisasterManager::EndDisaster(KVDisaster *disaster)
{
  SimObjectPtr<KVDisaster> alive(disaster);
  SimObjectPtr<KVDisasterManager> self(this);
  Con::executeMethodV(disaster, 1, "OnDestroyDisaster");
  // The callback may have deleted this manager: nothing of it is touched.
  if (self.isNull())
    return false;
  if (KVDisaster *still = alive; still && IsListed(still))
    DestroyDisaster(still);
  // A disaster deleted by a script leaves an empty entry.
  mDisasters.erase(std::remove_if(mDisasters.begin(), mDisasters.end(),
                                  [](const SimObjectPtr<KVDisaster> &d) { return d.isNull(); }),
                   mDisasters.end());
  return true;
}

// Ends the fires, illnesses and magic curses whose CheckActive says they are over, for the kinds
// that have a datablock. After an ending the index stays put, because the following entry has
// moved into that place. False means a callback deleted the manager.
bool KVDisasterManager::RunChecks()
{
  static const S32 kChecked[] = {DT_FIRE, DT_ILLNESS, DT_MAGICCURSE};
  for (S32 type : kChecked) {
    if (!GetDatablock(type))
      continue;
    size_t i = 0;
    while (i < mDisasters.size()) {
      KVDisaster *d = mDisasters[i];
      if (d && d->GetType() == type && !d->CheckActive()) {
        if (!EndDisaster(d))
          return false;
        continue;
      }
      i++;
    }
  }
  return true;
}

void KVDisasterManager::advanceTime(F32 dt)
{
  if (!isProperlyAdded() || KVGIsWaiting() || KVGIsPaused())
    return;
  if (GetDatablock(DT_TORNADO))
    for (size_t i = 0; i < mDisasters.size(); i++)
      if (KVDisaster *d = mDisasters[i]; d && d->GetType() != DT_TORNADO)
        d->Update(dt);
  // The manager may have been deleted by a callback, so its members must not be read after a false
  // result.
  if (!RunChecks())
    return;
  Frame &top = Top();
  // Clamped to exactly 0, which CreateRandomDisaster compares against: 0.5 left with a dt of 0.75
  // becomes 0, not -0.25.
  for (F32 &cooldown : top.cooldown)
    if (cooldown > 0.0f)
      cooldown = std::max(0.0f, cooldown - dt);
  // A negative delay means no random creation. It comes from an empty node list or from a node
  // that gives one, and it removes the timer below.
  F32 delay = -1.0f, limit = 0.0f;
  bool interpolated;
  if (!LookupDisasterNode(top.nodes, Progress(), delay, limit, interpolated))
    delay = -1.0f;
  KVEndlessTimer *timer = GetCreationTimer();
  if (delay < 0.0f) {
    if (timer)
      timer->deleteObject();
    mCreationTimer = nullptr;
  } else if (timer) {
    // A running timer is kept and given the new delay, as this happens on every tick and a fresh
    // timer each time would never get to fire.
    timer->SetTotalTime(delay);
  } else {
    timer = new KVEndlessTimer;
    timer->SetTotalTime(delay);
    timer->AddNotify(KVTimer::kFireList, "OnCreateDisaster", this);
    if (timer->registerObject())
      mCreationTimer = timer;
    else
      delete timer;
  }
}

// Builds and registers a disaster but does not list it; the caller does that when the result is
// not null. The type must be valid, since it indexes the cooldowns.
KVDisaster *KVDisasterManager::MakeDisaster(S32 type, KVGameObj *target)
{
  const KVDisasterKind &kind = GetDisasterKind(type);
  KVDisaster *disaster = kind.create ? kind.create() : nullptr;
  if (!disaster) {
    Con::errorf("KVDisasterManager: no disaster class for type %d", type);
    return nullptr;
  }
  // The target and the datablock must be set before registerObject, because registering starts the
  // disaster.
  if (target)
    disaster->SetTargetObject(target);
  // Added to what is left rather than set: a requested disaster with 10 remaining and a respawn
  // time of 30 leaves 40. It also stays charged if registering fails.
  Top().cooldown[type] += Top().respawn[type];
  disaster->setDataBlock(GetDatablock(type));
  // Its start runs script callbacks, which may delete it.
  SimCallbackWatch made(disaster);
  if (!disaster->registerObject()) {
    // A disaster that failed to register is deleted by hand, unless a callback has done so
    // already.
    if (!made.gone())
      delete disaster;
    return nullptr;
  }
  return made.gone() ? nullptr : disaster;
}

// One attempt at a random disaster: returns its id, or 0 when any condition refuses it. A refused
// attempt is not retried here; the next call draws again.
S32 KVDisasterManager::CreateRandomDisaster()
{
  if (KVGIsPaused() || KVGIsWaiting() || !mEnabled || !KVDisasterGlobal::GetSingleton()->CanCreateMore())
    return 0;
  Frame &top = Top();
  F32 delay, limit;
  bool interpolated;
  if (!LookupDisasterNode(top.nodes, Progress(), delay, limit, interpolated))
    return 0;
  S32 type = DT_NONE;
  F32 sum = 0.0f;
  // Kinds still cooling down take no part, so the others share the whole range of the draw.
  for (S32 t = 0; t < DT_COUNT; t++)
    if (top.cooldown[t] == 0.0f)
      sum += top.frequency[t];
  if (sum > 0.0f) {
    // Weighted draw: with plague at 1, famine at 3 and the rest at 0, the sum is 4. A draw of 2.5
    // leaves 1.5 after plague and -1.5 after famine, so famine is chosen.
    F32 r = mRandomFloat(0.0f, sum);
    for (S32 t = 0; t < DT_COUNT && type == DT_NONE; t++)
      if (top.cooldown[t] == 0.0f) {
        r -= top.frequency[t];
        // The frequency test keeps a kind of weight 0 from winning when the draw is exactly 0.
        if (r <= 0.0f && top.frequency[t] > 0.0f)
          type = t;
      }
  }
  const S32 count = GetDisasterCount();
  // Between nodes the limit is fractional and is rounded at random. A limit of 2.5 draws d from 2
  // to 3, which rounds to 2 or 3 about equally often, so with two disasters running about half the
  // attempts pass. On a node's own values the limit is compared directly.
  if (interpolated) {
    const F32 d = mRandomFloat(limit - 0.5f, limit + 0.5f);
    if (count >= S32(d + 0.5f))
      type = DT_NONE;
  } else if (F32(count) >= limit) {
    type = DT_NONE;
  }
  if (type == DT_NONE)
    return 0;
  KVDisasterData *data = GetDatablock(type);
  if (!data) {
    Con::errorf("There is no datablock for this disaster-- aborting disaster creation");
    return 0;
  }
  // The chance is a percentage: at 25, about three attempts in four stop here.
  if (mRandomFloat(0.0f, 100.0f) > data->mBase.GetChance())
    return 0;
  if (!data->CanCreate(nullptr))
    return 0;
  KVDisaster *disaster = MakeDisaster(type, nullptr);
  if (!disaster)
    return 0;
  mDisasters.emplace_back(disaster);
  return S32(disaster->getId());
}

// Creation on request passes over the pause, the cooldown, the limit and the global cap, but still
// needs an enabled manager, a datablock and the kind's prerequisites.
S32 KVDisasterManager::CreateDisaster(S32 type, KVGameObj *target)
{
  if (!IsDisasterType(type)) {
    Con::errorf("Type set for the disaster is not a valid disaster type.");
    return 0;
  }
  if (!mEnabled) {
    Con::errorf("Disaster Manager is disabled- no disaster is created.");
    return 0;
  }
  KVDisasterData *data = GetDatablock(type);
  if (!data)
    return 0;
  // CanCreate runs with the chance raised to 100 for a requested disaster. The old value goes back
  // before the result is looked at, so the failure path restores it too.
  const F32 chance = data->mBase.mChance;
  data->mBase.mChance = 100.0f;
  const bool can = data->CanCreate(target);
  data->mBase.mChance = chance;
  if (!can) {
    Con::errorf("ERROR: The disaster could not be created (disaster prerequisites are not met.");
    return 0;
  }
  KVDisaster *disaster = MakeDisaster(type, target);
  if (!disaster)
    return 0;
  // Restarts the wait, so a random disaster does not follow right behind the requested one.
  if (KVEndlessTimer *timer = GetCreationTimer())
    timer->SetElapsedTime(0.0f);
  mDisasters.emplace_back(disaster);
  return S32(disaster->getId());
}

// Removes a listed disaster without the script callback and returns its type. DT_NONE comes back
// for another kind of object or a datablock this manager does not hold.
S32 KVDisasterManager::DestroyDisaster(SimObject *object)
{
  KVDisaster *disaster = dynamic_cast<KVDisaster *>(object);
  if (!disaster)
    return DT_NONE;
  S32 type = DT_NONE;
  // The type is worked out from the datablock before the deletion below, after which the disaster
  // could not be asked.
  for (S32 t = 0; t < DT_COUNT && type == DT_NONE; t++)
    if (GetDatablock(t) && static_cast<GameBaseData *>(GetDatablock(t)) == disaster->getDataBlock())
      type = t;
  for (auto it = mDisasters.begin(); it != mDisasters.end(); ++it)
    if (static_cast<KVDisaster *>(*it) == disaster) {
      // The entry leaves the list before the object is deleted, so code run by the deletion no
      // longer finds it. The iterator is invalid from here on, hence the break.
      mDisasters.erase(it);
      if (IsLiveObject(disaster))
        disaster->deleteObject();
      break;
    }
  return type;
}

// Takes the front entry until the list is empty, so it holds up when callbacks remove further
// disasters or add new ones.
bool KVDisasterManager::DestroyAllWithCallback()
{
  while (!mDisasters.empty()) {
    KVDisaster *first = mDisasters.front();
    if (!first) {
      mDisasters.erase(mDisasters.begin());
      continue;
    }
    if (!EndDisaster(first))
      return false;
  }
  return true;
}

void KVDisasterManager::SetEnabled(bool enabled)
{
  // Set before the disasters end: a callback asking for a new one is then refused, and the
  // emptying loop is not fed again.
  mEnabled = enabled;
  if (!enabled)
    DestroyAllWithCallback();
}

bool KVDisasterManager::DestroyAllByType(S32 type)
{
  for (size_t i = 0; i < mDisasters.size();) {
    KVDisaster *d = mDisasters[i];
    if (d && d->GetType() == type) {
      if (!EndDisaster(d))
        return false;
      continue;
    }
    i++;
  }
  return true;
}

void KVDisasterManager::DeleteAll()
{
  std::vector<SimObjectPtr<KVDisaster>> list;
  // The list is emptied before any deletion, so code run by a deletion cannot change the vector
  // being walked.
  list.swap(mDisasters);
  for (auto &entry : list)
    if (KVDisaster *d = entry; IsLiveObject(d))
      d->deleteObject();
}

// Record order: the parent's part, the reserved words, a timer byte with total and elapsed if 1,
// the count, then for each disaster its type, record and end position, and a last position.
// LoadFromFile must read the same order.
bool KVDisasterManager::SaveToFile(FileStream &stream)
{
  if (!Parent::SaveToFile(stream))
    return false;
  for (S32 word : mReserved)
    stream.WriteInt(word);
  KVEndlessTimer *timer = GetCreationTimer();
  stream.WriteByte(timer ? 1 : 0);
  if (timer) {
    WriteFloat(stream, timer->GetTotalTime());
    WriteFloat(stream, timer->GetElapsedTime());
  }
  // Kinds without a record stay out of the list.
  std::vector<KVDisaster *> saved;
  for (auto &entry : mDisasters)
    if (KVDisaster *d = entry; d && d->HasSaveRecord() && IsDisasterType(d->GetType()))
      saved.push_back(d);
  // The count is that of the filtered list, as loading reads exactly this many entries.
  stream.WriteInt(S32(saved.size()));
  for (KVDisaster *d : saved) {
    stream.WriteInt(d->GetType());
    if (!d->SaveToFile(stream)) {
      Con::errorf("KVDisasterManager::SaveToFile: disaster %u (type %d) could not be saved", d->getId(), d->GetType());
      return false;
    }
    // The marker is the stream position just before it: a record ending at 120 is followed by the
    // number 120. Loading uses it to notice a record read too short or too long.
    stream.WriteInt(stream.GetPosition());
  }
  stream.WriteInt(stream.GetPosition());
  return stream.IsGood();
}

// Replaces the current disasters with the saved ones. Datablocks and kinds must be in place first,
// since each kind's load is given its datablock. On failure the entries read so far stay listed.
bool KVDisasterManager::LoadFromFile(FileStream &stream)
{
  if (!Parent::LoadFromFile(stream))
    return false;
  for (S32 &word : mReserved)
    word = stream.ReadInt();
  if (stream.ReadByte() == 1) {
    const F32 total = stream.ReadFloat();
    const F32 elapsed = stream.ReadFloat();
    // An existing timer is reused, so its notification is not added twice.
    KVEndlessTimer *timer = GetCreationTimer();
    if (!timer) {
      timer = new KVEndlessTimer;
      timer->AddNotify(KVTimer::kFireList, "OnCreateDisaster", this);
      if (!timer->registerObject()) {
        delete timer;
        return false;
      }
      mCreationTimer = timer;
    }
    timer->SetTotalTime(total);
    timer->SetElapsedTime(elapsed);
  }
  DeleteAll();
  const S32 count = stream.ReadInt();
  if (!stream.IsGood() || count < 0) {
    Con::errorf("KVDisasterManager::LoadFromFile: bad disaster count %d", count);
    return false;
  }
  for (S32 i = 0; i < count; i++) {
    const S32 type = stream.ReadInt();
    // Checked before the type is used as an index into the kinds and the error messages.
    if (!stream.IsGood() || !IsDisasterType(type)) {
      Con::errorf("KVDisasterManager::LoadFromFile: entry %d has no disaster type (%d)", i, type);
      return false;
    }
    const KVDisasterKind &kind = GetDisasterKind(type);
    KVDisaster *disaster = kind.load ? kind.load(stream, GetDatablock(type)) : nullptr;
    if (!disaster) {
      Con::errorf("%s", kLoadErrors[type]);
      return false;
    }
    mDisasters.emplace_back(disaster);
    // Must be taken before ReadInt, which moves the position past the marker.
    const S32 position = stream.GetPosition();
    if (stream.ReadInt() != position || !stream.IsGood()) {
      Con::errorf("%s", kLoadErrors[type]);
      return false;
    }
  }
  const S32 position = stream.GetPosition();
  if (stream.ReadInt() != position || !stream.IsGood()) {
    Con::errorf("KVDisasterManager::LoadFromFile: the end marker does not match");
    return false;
  }
  return true;
}

} // namespace KVG

using namespace KVG;

namespace {
// Null when nothing has that name or id, or when the object is of another class.
KVGameObj *FindGameObj(const char *text) { return dynamic_cast<KVGameObj *>(Sim::findObject(text)); }
} // namespace

ConsoleMethod(KVDisasterManager, CreateDisaster, S32, 2, 4, "([type, target])")
{
  // argv[0] and argv[1] are the method and the object, so fewer than three arguments means no type
  // was given.
  if (argc < 3)
    return object->CreateRandomDisaster();
  return object->CreateDisaster(dAtoi(argv[2]), argc > 3 ? FindGameObj(argv[3]) : nullptr);
}
ConsoleMethod(KVDisasterManager, DestroyDisaster, S32, 3, 3, "(disaster)")
{
  return object->DestroyDisaster(Sim::findObject(argv[2]));
}
ConsoleMethod(KVDisasterManager, DestroyAllDisasterByType, void, 3, 3, "(type)")
{
  object->DestroyAllByType(dAtoi(argv[2]));
}
// Despite its name it checks illnesses and magic curses as well. The result can be dropped because
// the object is not used afterwards.
ConsoleMethod(KVDisasterManager, updateFires, void, 2, 2, "") { object->RunChecks(); }
ConsoleMethod(KVDisasterManager, kvgGetDisasterIndex, S32, 3, 3, "(disaster)")
{
  KVDisaster *disaster = dynamic_cast<KVDisaster *>(Sim::findObject(argv[2]));
  return disaster ? object->FindDisasterIndex(disaster->getId()) : -1;
}
ConsoleMethod(KVDisasterManager, kvgGetDisasterID, S32, 3, 3, "(index)") { return object->GetDisasterId(dAtoi(argv[2])); }
ConsoleMethod(KVDisasterManager, HasDisaster, bool, 3, 3, "(type)")
{
  const S32 type = dAtoi(argv[2]);
  for (S32 i = 0; i < object->GetDisasterCount(); i++)
    if (KVDisaster *d = object->GetDisaster(i); d && d->GetType() == type)
      return true;
  return false;
}
ConsoleMethod(KVDisasterManager, saveToFile, bool, 2, 2, "")
{
  // Needs a save in progress: without a save stream the answer is false and nothing is written.
  KVG::FileStream *stream = KVSaveManager::GetSaveStream();
  return stream && object->SaveToFile(*stream);
}
ConsoleMethod(KVDisasterManager, loadFromFile, bool, 2, 2, "")
{
  KVG::FileStream *stream = KVSaveManager::GetLoadStream();
  return stream && object->LoadFromFile(*stream);
}
// With no nodes left, the next unpaused advanceTime removes the creation timer and random creation
// returns 0; disasters on request still work.
ConsoleMethod(KVDisasterManager, clearDisasterNodes, void, 2, 2, "") { object->Top().nodes.clear(); }
ConsoleMethod(KVDisasterManager, getDisasterDatablock, S32, 3, 3, "(type)")
{
  KVDisasterData *data = object->GetDatablock(dAtoi(argv[2]));
  return data ? S32(data->getId()) : 0;
}
ConsoleFunction(kvgEnableDisasterManager, void, 2, 2, "(enabled)")
{
  KVDisasterGlobal *global = KVDisasterGlobal::GetSingleton();
  // The count is read anew on each turn, since disabling runs callbacks that may remove managers.
  for (S32 i = 0; i < global->GetManagerCount(); i++)
    if (KVDisasterManager *manager = global->GetManager(i))
      manager->SetEnabled(dAtob(argv[1]));
}
// Ends the running disasters with their callbacks but leaves the managers enabled and their
// cooldowns as they are.
ConsoleFunction(kvgResetDisasterManager, void, 1, 1, "")
{
  KVDisasterGlobal *global = KVDisasterGlobal::GetSingleton();
  for (S32 i = 0; i < global->GetManagerCount(); i++)
    if (KVDisasterManager *manager = global->GetManager(i))
      manager->DestroyAllWithCallback();
}
