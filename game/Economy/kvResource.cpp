/*
 * Holds a town's resources as one cap object per counted resource plus a slider for happiness. The
 * datablock supplies starting values and happiness tables; CreateCaps builds the parts on the
 * server, and clients receive ghost indices that they resolve to their own copies when those
 * arrive. Production rates are scaled by the current happiness level, with the applied level
 * remembered so that the scaling can be changed or undone. Experience gains are tracked in
 * file-scope totals shared by every resource object. Saving needs all parts to exist, so
 * CreateCaps has to come first.
 */
#include "game/Economy/kvResource.h"

#include <cstring>
#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/ObjectSystem/iComponent.h"
#include "sim/netConnection.h"
#include "src/kvg/FileStream.h"
#include "src/kvg/HookList.h"

namespace KVG {

namespace {

// These two totals belong to the process rather than to one KVResource, so a reset or load through
// one object changes what all of them report.
F32 gLastExperienceCount = 0.0f;
F32 gExperienceEarned = 0.0f;
// While this is null no happiness level can be found, and both rate methods return without
// changing anything.
KVResource::HappinessLevelHook gHappinessLevelHook = nullptr;
KV_DECLARE_HOOK(gHappinessLevelHook);

void writeFloat(FileStream &stream, F32 value)
{
  // Writes the float's bit pattern, not a rounded number: 1.0 is stored as the integer 0x3F800000.
  // memcpy avoids reading a float through an integer pointer.
  S32 bits;
  memcpy(&bits, &value, sizeof(bits));
  stream.WriteInt(bits);
}

class PopulationValidator : public TypeValidator {
public:
  void validateType(SimObject *object, void *typePtr) override
  {
    KVResourceData *data = dynamic_cast<KVResourceData *>(object);
    const char *text = *static_cast<StringTableEntry *>(typePtr);
    F32 threshold = 0.0f, happiness = 0.0f;
    // Both numbers must parse: "50 2.5" adds threshold 50 with happiness 2.5, while "50" alone
    // adds nothing. The field only carries the text here, so repeated assignments can add several
    // nodes.
    if (data && text && sscanf(text, "%g %g", &threshold, &happiness) == 2)
      data->AddPopulationNode(threshold, happiness);
  }
} gPopulationValidator;

} // namespace

// ---- KVResourceData ------------------------------------------------------------------------

IMPLEMENT_CO_DATABLOCK_V1(KVResourceData);

KVResourceData::KVResourceData()
{
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
    mCount[i] = 0;
    // The defaults leave the range fully open in both directions; datablock fields assigned later
    // replace them.
    mMin[i] = -KVResourceCap::CEILING;
    mMax[i] = KVResourceCap::CEILING;
    mLimit[i] = KVResourceCap::CEILING;
  }
  // Food and people are the exceptions, starting with a maximum of 0, and people also with a limit
  // of 40 instead of the ceiling.
  mMax[ResourceToCapIndex(RESOURCE_FOOD)] = 0;
  mMax[ResourceToCapIndex(RESOURCE_PEOPLE)] = 0;
  mLimit[ResourceToCapIndex(RESOURCE_PEOPLE)] = 40;
}

void KVResourceData::initPersistFields()
{
  Parent::initPersistFields();
  char name[64];
  // Each cap type's four starting values: "<type>Count", "<type>Min", ...
  struct CapField {
    const char *suffix;
    size_t offset;
    const char *doc;
  };
  static const CapField kCapFields[] = {
      {"Count", Offset(mCount, KVResourceData), "The current value of the cap resource type."},
      {"Min", Offset(mMin, KVResourceData), "The minimum value of the cap resource type."},
      {"Max", Offset(mMax, KVResourceData), "The maximum value of the cap resource type."},
      {"Limit", Offset(mLimit, KVResourceData), "The limiting value of the cap resource type."},
  };
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i)
    for (const CapField &field : kCapFields) {
      // The name buffer is reused on each pass, so the field is given a string table entry that
      // lasts.
      dSprintf(name, sizeof(name), "%s%s", CapIndexToString(i), field.suffix);
      // The four value sets are separate arrays indexed by cap, so cap 2 lies 8 bytes past the
      // start of each array.
      addField(StringTable->insert(name), TypeS32, field.offset + i * sizeof(S32), 1, nullptr, field.doc);
    }
  addField("happinessCount", TypeF32, Offset(mHappinessCount, KVResourceData), 1, nullptr,
           "The current value of the slider resource type.");
  for (S32 i = 0; i < ITEM_COUNT; ++i) {
    // Item types start at ITEM_FIRST while the array starts at 0, hence the shift.
    dSprintf(name, sizeof(name), "%sCount", ItemTypeToString(ITEM_FIRST + i));
    addField(StringTable->insert(name), TypeS32, Offset(mItemCount, KVResourceData) + i * sizeof(S32), 1, nullptr,
             "The current value of the item resource type.");
  }
  addField("happinessRates", TypeF32Vector, Offset(mHappinessRates, KVResourceData), 1, nullptr,
           "This sets the happiness rates for production");
  addField("happinessLevel", TypeString, Offset(mHappinessLevel, KVResourceData), 1, nullptr,
           "This is the KVHappinessLevelState that contains the happiness level information");
  addField("produceHappiness", TypeF32Vector, Offset(mProduceHappiness, KVResourceData), 1, nullptr,
           "This is the list of happiness boosts for having unique production types in farms and ranches.");
  addFieldWithValidator("addPopulationHappiness", TypeString, Offset(mPopulationInput, KVResourceData),
                        &gPopulationValidator,
                        "This adds a happiness population node to the resources, which is referenced when updating "
                        "happiness based on population changes.");
}

void KVResourceData::packData(BitStream *stream)
{
  Parent::packData(stream);
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i)
    for (S32 value : {mCount[i], mMin[i], mMax[i], mLimit[i]}) {
      // Each value travels as 64 bits, sign-extended and split with the low half first: -1 is sent
      // as two words of 0xFFFFFFFF. unpackData has to read both halves to stay aligned.
      const U64 wide = U64(S64(value));
      stream->write(U32(wide));
      stream->write(U32(wide >> 32));
    }
  // The happiness rates, produce boosts and population nodes are not written here, so they do not
  // reach a client through this stream.
  stream->write(mHappinessCount);
  for (S32 value : mItemCount)
    stream->write(value);
}

void KVResourceData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i)
    for (S32 *value : {&mCount[i], &mMin[i], &mMax[i], &mLimit[i]}) {
      // The high half only repeats the sign, so it is read to advance the stream and then dropped.
      U32 low = 0, high = 0;
      stream->read(&low);
      stream->read(&high);
      *value = S32(low);
    }
  stream->read(&mHappinessCount);
  for (S32 &value : mItemCount)
    stream->read(&value);
}

// An index outside the list counts as no boost, so callers need not know how many entries the
// datablock has.
F32 KVResourceData::GetProduceHappiness(S32 index) const
{
  return index >= 0 && index < S32(mProduceHappiness.size()) ? mProduceHappiness[index] : 0.0f;
}

// Returns how many leading nodes the population has reached. With thresholds 10, 20 and 50, a
// population of 9 gives 0 and 20 gives 2, since reaching a threshold counts. The scan stops at the
// first node above the population, so it relies on ascending thresholds.
S32 KVResourceData::Position(S32 population) const
{
  S32 position = 0;
  while (position < S32(mPopulationNodes.size()) && mPopulationNodes[position].threshold <= F32(population))
    ++position;
  return position;
}

F32 KVResourceData::GetPopulationHappiness(S32 from, S32 to) const
{
  const S32 i = Position(from), j = Position(to);
  if (i == j)
    return 0.0f;
  // A node stores the total happiness at its threshold, so one step is the difference from the
  // node before. With nodes (10, 1) and (20, 3), growing from 15 to 25 gives 2 and shrinking back
  // gives -2. The index used is the smaller of two unequal positions, so it stays inside the list.
  auto step = [&](S32 k) {
    return k == 0 ? mPopulationNodes[0].happiness : mPopulationNodes[k].happiness - mPopulationNodes[k - 1].happiness;
  };
  return i < j ? step(i) : -step(j);
}

F32 KVResourceData::GetTotalPopulationHappiness(S32 population) const
{
  const S32 position = Position(population);
  // Node values are already totals, so the last node reached is the answer without any summing;
  // below the first threshold it is 0.
  return position == 0 ? 0.0f : mPopulationNodes[position - 1].happiness;
}

ConsoleMethod(KVResourceData, getProduceHappiness, F32, 3, 3, "") { return object->GetProduceHappiness(dAtoi(argv[2])); }

ConsoleMethod(KVResourceData, getPopulationHappiness, F32, 4, 4, "")
{
  return object->GetPopulationHappiness(dAtoi(argv[2]), dAtoi(argv[3]));
}

ConsoleMethod(KVResourceData, getTotalPopulationHappiness, F32, 3, 3, "")
{
  return object->GetTotalPopulationHappiness(dAtoi(argv[2]));
}

// ---- KVResource ----------------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(KVResource);

void KVResource::SetHappinessLevelHook(HappinessLevelHook hook) { gHappinessLevelHook = hook; }

KVResource::KVResource()
{
  // ScopeAlways keeps the object in scope for clients wherever they look, as resources have no
  // place in the world; the global bounds follow the same idea.
  mNetFlags |= Ghostable | ScopeAlways;
  mTypeMask |= ResourceObjectType;
  setGlobalBounds(true);
  setProcessTicks(false);
  // -1 marks a slot with no ghost index waiting to be resolved.
  for (S32 &index : mPendingIndex)
    index = -1;
}

// Covers parts created on an object that never went through onRemove. After onRemove the pointers
// are already null, so the second call finds nothing.
KVResource::~KVResource() { DeleteParts(); }

bool KVResource::onAdd()
{
  if (!Parent::onAdd())
    return false;
  addToScene();
  return true;
}

void KVResource::onRemove()
{
  if (!isGhost())
    DeleteParts();
  removeFromScene();
  Parent::onRemove();
}

bool KVResource::onNewDataBlock(GameBaseData *dataBlock) { return Parent::onNewDataBlock(dataBlock); }

// Only the server deletes parts: on a client the pointers refer to ghosts that the connection
// manages. Clearing each pointer makes the call repeatable.
void KVResource::DeleteParts()
{
  if (isGhost())
    return;
  for (SimObjectPtr<KVResourceCap> &cap : mCaps) {
    if (KVResourceCap *object = cap)
      object->deleteObject();
    cap = nullptr;
  }
  if (KVResourceSlider *slider = mSlider)
    slider->deleteObject();
  mSlider = nullptr;
}

U32 KVResource::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  U32 result = Parent::packUpdate(connection, mask, stream);
  if (!stream->writeFlag(mask & ResourceMask))
    return result;
  // One slot for each cap and a final one for the slider; unpackUpdate and mPendingIndex use the
  // same layout.
  S32 indices[RESOURCE_CAP_COUNT + 1];
  bool ready = true;
  for (S32 i = 0; i <= RESOURCE_CAP_COUNT && ready; ++i) {
    NetObject *part = i < RESOURCE_CAP_COUNT ? static_cast<NetObject *>(mCaps[i]) : static_cast<NetObject *>(mSlider);
    // The indices go out all together or not at all. The loop stops at the first part that is
    // absent or has no confirmed ghost, and the unfilled slots are then never written.
    indices[i] = part ? ConfirmedGhostIndex(connection, part) : -1;
    ready = indices[i] != -1;
  }
  // Returning ResourceMask keeps the change pending for this connection, so it is tried again in a
  // later update.
  if (!stream->writeFlag(ready))
    return result | ResourceMask;
  for (S32 index : indices)
    stream->write(U32(index));
  return result;
}

void KVResource::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // The second flag exists in the stream only when the first is set, and the short circuit reads
  // it under just that condition.
  if (!stream->readFlag() || !stream->readFlag())
    return;
  mGhostConnection = connection;
  for (S32 i = 0; i <= RESOURCE_CAP_COUNT; ++i) {
    U32 index = 0;
    stream->read(&index);
    // An index outside the ghost range is treated as nothing pending, so resolveGhost is not
    // called with it.
    mPendingIndex[i] = index < U32(NetConnection::MaxGhostCount) ? S32(index) : -1;
    if (i < RESOURCE_CAP_COUNT)
      mCaps[i] = nullptr;
    else
      mSlider = nullptr;
  }
  ResolvePending();
}

// Turns received indices into pointers. A ghost that has not arrived leaves its index pending for
// a later call from GetCap or GetSlider. Once a ghost is found the index is cleared even if it has
// the wrong type, which leaves that pointer null until the next update.
void KVResource::ResolvePending() const
{
  NetConnection *connection = mGhostConnection;
  if (!connection)
    return;
  for (S32 i = 0; i <= RESOURCE_CAP_COUNT; ++i) {
    if (mPendingIndex[i] < 0)
      continue;
    NetObject *ghost = connection->resolveGhost(mPendingIndex[i]);
    if (!ghost)
      continue;
    if (i < RESOURCE_CAP_COUNT)
      mCaps[i] = dynamic_cast<KVResourceCap *>(ghost);
    else
      mSlider = dynamic_cast<KVResourceSlider *>(ghost);
    mPendingIndex[i] = -1;
  }
}

void KVResource::advanceTime(F32 dt)
{
  if (isGhost() || !isProperlyAdded())
    return;
  // Slot 0 is the experience cap, the same slot that LoadFromFile restores under loadExperience.
  KVResourceCap *experience = mCaps[0];
  if (!experience)
    return;
  const F32 count = F32(experience->GetCount());
  // Only rises count as earned. From a last count of 100, going to 150 adds 50, dropping to 120
  // adds nothing, and reaching 130 adds 10, for 60 in all.
  if (gLastExperienceCount < count)
    gExperienceEarned += count - gLastExperienceCount;
  gLastExperienceCount = count;
}

F32 KVResource::GetExperienceEarned() { return gExperienceEarned; }
F32 KVResource::GetLastExperienceCount() { return gLastExperienceCount; }

void KVResource::ResetExperienceTracker()
{
  gLastExperienceCount = 0.0f;
  gExperienceEarned = 0.0f;
}

void KVResource::CreateCaps()
{
  if (isGhost())
    return;
  bool failed = false;
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
    // Calling this again replaces the parts, so each old one is deleted before its pointer is
    // overwritten.
    if (KVResourceCap *old = mCaps[i])
      old->deleteObject();
    KVResourceCap *cap = new (std::nothrow) KVResourceCap;
    mCaps[i] = cap;
    if (!cap) {
      Con::errorf("Memory allocation failure: resources could not be allocated.");
      failed = true;
      continue;
    }
    const S32 type = CapIndexToResource(i);
    // Relies on the enum order: the types from gold through food are marked as produced, and
    // ScaleRates touches only those.
    cap->SetUsesProductionRate(type >= RESOURCE_GOLD && type <= RESOURCE_FOOD);
  }
  if (KVResourceSlider *old = mSlider)
    old->deleteObject();
  KVResourceSlider *slider = new (std::nothrow) KVResourceSlider;
  mSlider = slider;
  if (!slider) {
    Con::errorf("Memory allocation failure: resources could not be allocated.");
    return;
  }
  // Starting values are filled in only when every allocation succeeded, so the loop below can use
  // each cap without a null test.
  if (failed)
    return;
  KVResourceData *data = dynamic_cast<KVResourceData *>(mDataBlock);
  if (!data) {
    Con::errorf("Resource datablock missing: cannot initialize resources.");
    return;
  }
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
    KVResourceCap *cap = mCaps[i];
    // Values are stored before registerObject, so a part already holds its starting state when it
    // is added.
    cap->StoreCount(data->mCount[i]);
    cap->StoreMin(data->mMin[i]);
    cap->StoreMax(data->mMax[i]);
    cap->StoreLimit(data->mLimit[i]);
    cap->registerObject();
    mCaps[i] = cap;
  }
  slider->SetCount(data->mHappinessCount);
  slider->registerObject();
  mSlider = slider;
  // Marks the new set for sending, since clients still hold indices for the previous parts.
  setDirtyBits(ResourceMask);
}

KVResourceCap *KVResource::GetCap(S32 type) const
{
  const S32 index = ResourceToCapIndex(type);
  if (index < 0)
    return nullptr;
  // On a client the ghost may have arrived after the update that named it, so a null pointer with
  // a waiting index gets another attempt. A type that is not a cap returned null above.
  if (mCaps[index].isNull() && mPendingIndex[index] >= 0)
    ResolvePending();
  return mCaps[index].getObject();
}

KVResourceSlider *KVResource::GetSlider(S32 type) const
{
  if (type != RESOURCE_HAPPINESS)
    return nullptr;
  if (mSlider.isNull() && mPendingIndex[RESOURCE_CAP_COUNT] >= 0)
    ResolvePending();
  return mSlider.getObject();
}

// Gathers what a rate change needs and returns false if anything is missing: a part, the
// datablock, the hook, a level name, or a rate for both the current and the base level. On success
// the rates pointer refers to the datablock's own list, so it must not outlive the datablock.
bool KVResource::HappinessInputs(S32 *level, const Vector<F32> **rates, bool levelMayEqualApplied) const
{
  for (const SimObjectPtr<KVResourceCap> &cap : mCaps)
    if (cap.isNull())
      return false;
  KVResourceData *data = dynamic_cast<KVResourceData *>(mDataBlock);
  if (mSlider.isNull() || !data || !gHappinessLevelHook || !data->mHappinessLevel || !*data->mHappinessLevel)
    return false;
  if (!gHappinessLevelHook(data->mHappinessLevel, const_cast<KVResource *>(this), level))
    return false;
  const S32 count = S32(data->mHappinessRates.size());
  if (*level < 0 || *level >= count || BASE_LEVEL >= count)
    return false;
  // A level that is already applied normally means no work; ClearHappinessRates lifts this test
  // because it undoes a level that may not have moved.
  if (!levelMayEqualApplied && *level == mAppliedHappinessLevel)
    return false;
  *rates = &data->mHappinessRates;
  return true;
}

// Uses every cap without a null test, so callers must first have had a true result from
// HappinessInputs.
void KVResource::ScaleRates(F32 factor)
{
  for (const SimObjectPtr<KVResourceCap> &cap : mCaps)
    if (cap->UsesProductionRate())
      cap->ScaleProductionRate(factor);
}

void KVResource::UpdateHappinessRates()
{
  S32 level = -1;
  const Vector<F32> *rates = nullptr;
  if (!HappinessInputs(&level, &rates))
    return;
  const S32 from = mAppliedHappinessLevel < 0 ? BASE_LEVEL : mAppliedHappinessLevel;
  // The factor is relative to what is already applied. With a base rate of 1, moving to 1.5
  // multiplies by 1.5, and then moving to 0.75 multiplies by 0.5, which leaves 0.75 of the base. A
  // negative applied level means none yet and counts as base.
  const F32 factor = (*rates)[level] / (*rates)[from];
  mAppliedHappinessLevel = level;
  ScaleRates(factor);
}

// Undoes the level applied, whatever the level is now: production brackets
// its additions with an update and a clear, and the rates must come back to
// the base ones even when the level has not moved (or has moved) between them.
void KVResource::ClearHappinessRates()
{
  S32 level = -1;
  const Vector<F32> *rates = nullptr;
  if (!HappinessInputs(&level, &rates, true) || mAppliedHappinessLevel == BASE_LEVEL || mAppliedHappinessLevel < 0 ||
      mAppliedHappinessLevel >= S32(rates->size()))
    return;
  // The inverse of the scaling in force: an applied rate of 0.5 against a base of 1 gives a factor
  // of 2.
  const F32 factor = (*rates)[BASE_LEVEL] / (*rates)[mAppliedHappinessLevel];
  mAppliedHappinessLevel = BASE_LEVEL;
  ScaleRates(factor);
}

bool KVResource::SaveToFile(FileStream &stream)
{
  for (const SimObjectPtr<KVResourceCap> &cap : mCaps)
    if (cap.isNull() || !cap->SaveToFile(stream))
      return false;
  if (mSlider.isNull() || !mSlider->SaveToFile(stream))
    return false;
  writeFloat(stream, gLastExperienceCount);
  writeFloat(stream, gExperienceEarned);
  stream.WriteInt(mAppliedHappinessLevel);
  // The closing marker is the stream position where it is written: at position 200 it holds 200.
  // LoadFromFile compares the two to notice records that took a different length when read.
  stream.WriteInt(stream.GetPosition());
  return stream.IsGood();
}

// Reads the whole record whatever the flags say, so the stream ends at the same place; the flags
// decide what is kept. Experience, in cap 0, follows loadExperience and the rest follows loadTown.
bool KVResource::LoadFromFile(FileStream &stream, bool loadTown, bool loadExperience)
{
  bool complete = true;
  // A missing part's record is read into a scratch object and dropped.
  KVResourceCap scratchCap;
  KVResourceSlider scratchSlider;
  for (S32 i = 0; i < RESOURCE_CAP_COUNT; ++i) {
    KVResourceCap *cap = mCaps[i];
    if (!cap) {
      complete = false;
      cap = &scratchCap;
    }
    cap->LoadFromFile(stream, i == 0 ? loadExperience : loadTown);
  }
  KVResourceSlider *slider = mSlider;
  if (!slider) {
    complete = false;
    slider = &scratchSlider;
  }
  slider->LoadFromFile(stream, loadTown);
  const F32 last = stream.ReadFloat();
  const F32 earned = stream.ReadFloat();
  const S32 level = stream.ReadInt();
  // Taken before the marker is read, to match the position that SaveToFile recorded.
  const S32 position = stream.GetPosition();
  const S32 marker = stream.ReadInt();
  if (!stream.IsGood())
    return false;
  if (loadExperience) {
    gLastExperienceCount = last;
    gExperienceEarned = earned;
  }
  if (loadTown)
    mAppliedHappinessLevel = level;
  // A missing part or a mismatched marker gives false, although the values read have already been
  // applied by then.
  return complete && marker == position;
}

ConsoleMethod(KVResource, GetResource, S32, 3, 3, "")
{
  const S32 type = dAtoi(argv[2]);
  // Happiness is the one type kept in the slider; other types go to GetCap, and an unknown type or
  // absent part gives 0.
  SimObject *part = type == RESOURCE_HAPPINESS ? static_cast<SimObject *>(object->GetSlider(type))
                                                : static_cast<SimObject *>(object->GetCap(type));
  return part ? S32(part->getId()) : 0;
}

ConsoleMethod(KVResource, updateHappinessRates, void, 2, 2, "") { object->UpdateHappinessRates(); }

ConsoleMethod(KVResource, clearHappinessRates, void, 2, 2, "") { object->ClearHappinessRates(); }

} // namespace KVG
