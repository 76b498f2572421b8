/*
 * Keeps circular stimuli that follow game objects and carries them through saved games.
 * AddStimulus stores a copy under the next id, Refresh moves the unfixed ones to their source
 * objects and drops those whose source can no longer be looked up, and Contains tests a point
 * against the centre last stored. A static registration ties the list to its save section, where
 * Save and Load must keep to one field order.
 */
#include "game/AI/aiStimulusList.h"

#include <algorithm>

#include "game/AI/aiObjectLinks.h"
#include "game/Saving/saveHooks.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// Upper bound for a count read from a save, 1048576; a larger or negative one fails the load
// before any memory is taken for it.
constexpr S32 kMaxSaved = 1 << 20;

void WriteFloat(FileStream &stream, F32 value) { stream.WriteRaw(&value, 4); }

bool SaveSection(FileStream &stream)
{
  // With no list nothing is written and the section still succeeds; LoadSection does the same.
  AIStimulusList *list = AIStimulusList::Find();
  return list ? list->Save(stream) : true;
}
bool LoadSection(FileStream &stream, bool)
{
  AIStimulusList *list = AIStimulusList::Find();
  return list ? list->Load(stream) : true;
}

struct Registration {
  Registration()
  {
    SaveSectionHandler handler;
    handler.save = SaveSection;
    handler.load = LoadSection;
    SetSaveSectionHandler(kSectionStimuli, handler);
  }
} gRegistration;

} // namespace

AIStimulus::AIStimulus(S32 source_, const KVString &kind_, F32 radius_, F32 x_, F32 y_, bool fixed_)
    : source(source_), kind(kind_), radius(radius_), x(x_), y(y_), fixed(fixed_ ? 1 : 0)
{
}

bool AIStimulus::Save(FileStream &stream) const
{
  stream.WriteInt(S32(objectIds.size()));
  for (S32 object : objectIds)
    stream.WriteInt(SaveIdOfObject(object));
  stream.WriteInt(SaveIdOfObject(source));
  stream.WriteString(kind);
  WriteFloat(stream, x);
  WriteFloat(stream, y);
  WriteFloat(stream, radius);
  stream.WriteByte(fixed);
  stream.WriteInt(id);
  stream.WriteByte(stateSet);
  stream.WriteByte(stateValue);
  stream.WriteByte(stateZero);
  return stream.IsGood();
}

bool AIStimulus::Load(FileStream &stream)
{
  const S32 count = stream.ReadInt();
  if (!stream.IsGood() || count < 0 || count > kMaxSaved)
    return false;
  objectIds.assign(size_t(count), 0);
  for (S32 &object : objectIds)
    object = ObjectOfSaveId(stream.ReadInt());
  source = ObjectOfSaveId(stream.ReadInt());
  kind = stream.ReadString();
  x = stream.ReadFloat();
  y = stream.ReadFloat();
  radius = stream.ReadFloat();
  fixed = stream.ReadByte();
  id = stream.ReadInt();
  stateSet = stream.ReadByte();
  stateValue = stream.ReadByte();
  stateZero = stream.ReadByte();
  return stream.IsGood();
}

// stateSet tells a state of 0 from one never set: SetState(0) leaves stateSet 1 and stateZero 1,
// while a new stimulus has both at 0.
void AIStimulus::SetState(U8 value)
{
  stateValue = value;
  stateSet = 1;
  stateZero = value == 0 ? 1 : 0;
}

bool AIStimulus::Contains(F32 px, F32 py) const
{
  if (x - radius > px || y - radius > py || x + radius < px || y + radius < py)
    return false;
  // The square lets corners through: with centre (10, 10) and radius 5, (14, 14) passes it but
  // gives 16 + 16 = 32 > 25 and is outside, while (13, 14) gives exactly 25 and counts as inside.
  const F32 dx = x - px, dy = y - py;
  return dx * dx + dy * dy <= radius * radius;
}

AIStimulusList::AIStimulusList()
{
  // The first list made is the one Find returns; a second leaves it alone, and the destructor
  // clears the pointer only for the list it points to.
  if (!sInstance)
    sInstance = this;
}

AIStimulusList::~AIStimulusList()
{
  if (sInstance == this)
    sInstance = nullptr;
}

S32 AIStimulusList::AddStimulus(const AIStimulus &stimulus)
{
  mStimuli.push_back(stimulus);
  mStimuli.back().id = mNextId;
  return mNextId++;
}

void AIStimulusList::RemoveStimuliOf(S32 sourceId)
{
  // Takes fixed stimuli of this source as well as following ones.
  mStimuli.erase(std::remove_if(mStimuli.begin(), mStimuli.end(),
                                [sourceId](const AIStimulus &s) { return s.source == sourceId; }),
                 mStimuli.end());
}

void AIStimulusList::Update(F32) { Refresh(); }

bool AIStimulusList::Refresh()
{
  bool changed = false;
  // Collected first and removed after the loop, since erasing inside it would shift the entries
  // under the index. A source with two stimuli is listed twice, and the second removal finds
  // nothing.
  std::vector<S32> gone;
  // Each source is a few cache misses in a big town and the loop is short:
  // the id bucket of the one 32 places on, the object 16 on and the
  // position 8 on are asked into the cache meanwhile.
  auto moving = [this](size_t at) { return at < mStimuli.size() && !mStimuli[at].fixed && mStimuli[at].source; };
  for (size_t i = 0; i < mStimuli.size(); i++) {
    if (moving(i + 32))
      Sim::prefetchIdBucket(SimObjectId(mStimuli[i + 32].source));
    if (moving(i + 16))
      Sim::prefetchObjectById(SimObjectId(mStimuli[i + 16].source));
    if (moving(i + 8))
      if (const KVGameObj *soon = ObjectMan::LookupKVGameObj(U32(mStimuli[i + 8].source))) {
        const MatrixF &at = soon->getTransform();
        __builtin_prefetch(&at.m[3]);
        __builtin_prefetch(&at.m[11]);
      }
    AIStimulus &stimulus = mStimuli[i];
    if (stimulus.fixed || !stimulus.source)
      continue;
    if (KVGameObj *object = ObjectMan::LookupKVGameObj(U32(stimulus.source))) {
      const Point3F p = object->getPosition();
      if (p.x != stimulus.x || p.y != stimulus.y) {
        stimulus.x = p.x;
        stimulus.y = p.y;
        changed = true;
      }
    } else {
      gone.push_back(stimulus.source);
    }
  }
  for (S32 source : gone)
    RemoveStimuliOf(source);
  return changed;
}

bool AIStimulusList::Save(FileStream &stream)
{
  stream.WriteInt(S32(mStimuli.size()));
  for (const AIStimulus &stimulus : mStimuli)
    if (!stimulus.Save(stream))
      return false;
  stream.WriteInt(mNextId);
  return stream.IsGood();
}

bool AIStimulusList::Load(FileStream &stream)
{
  const S32 count = stream.ReadInt();
  if (!stream.IsGood() || count < 0 || count > kMaxSaved)
    return false;
  mStimuli.assign(size_t(count), AIStimulus());
  for (AIStimulus &stimulus : mStimuli)
    if (!stimulus.Load(stream))
      return false;
  mNextId = stream.ReadInt();
  return stream.IsGood();
}

void AIStimulusList::Clear()
{
  mStimuli.clear();
  mNextId = 0;
}

} // namespace KVG
