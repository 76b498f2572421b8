/*
 * Keeps the disaster settings as a stack of frames and carries values between script fields,
 * scenarios, datablocks and save files. The top frame's scenario mirrors the datablock, so a
 * change has to reach both. Push copies the top frame into new scenario objects; Pop deletes them
 * and writes the next frame's copies back to the datablocks. Top() needs at least one frame, which
 * the constructor provides. Loading needs the datablocks set beforehand, because the record holds
 * only the frames.
 */
#include "game/Disasters/kvDisasterSettings.h"

#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "console/sim/simBase.h"
#include "game/Disasters/kvDisasterScenario.h"
#include "src/kvg/FileStream.h"

namespace KVG {

IMPLEMENT_CONOBJECT(KVDisasterSettings);

namespace {

// All datablock fields share one input member and all rate fields another, so only the validator
// knows which type was set. It passes that type on, and the settings move the value from the input
// to its slot.
class SettingsValidator : public TypeValidator {
public:
  SettingsValidator(S32 type, bool rate) : mType(type), mRate(rate) {}
  void validateType(SimObject *object, void *) override
  {
    if (KVDisasterSettings *settings = dynamic_cast<KVDisasterSettings *>(object))
      mRate ? settings->OnRateField(mType) : settings->OnDatablockField(mType);
  }
  S32 mType;
  bool mRate;
};

#define KVG_SETTINGS_FIELDS(id, name, what, dataField, dataHelp, rateField, rateHelp, slot, slotField) \
  {dataField, dataHelp, rateField, rateHelp},
const struct {
  const char *data, *dataHelp, *rate, *rateHelp;
} kFields[] = {KVG_DISASTER_KINDS(KVG_SETTINGS_FIELDS)};
#undef KVG_SETTINGS_FIELDS

SettingsValidator *gValidators[2][DT_COUNT];

// Makes the validators during static initialisation; initPersistFields hands these pointers to the
// field table, so it must run later.
struct Validators {
  Validators()
  {
    for (S32 t = 0; t < DT_COUNT; t++) {
      gValidators[0][t] = new SettingsValidator(t, false);
      gValidators[1][t] = new SettingsValidator(t, true);
    }
  }
  ~Validators()
  {
    for (auto &row : gValidators)
      for (SettingsValidator *&v : row) {
        delete v;
        v = nullptr;
      }
  }
} gValidatorSet;

// Writes the float's bit pattern, not a rounded integer: 1.0 goes out as 1065353216. LoadFromFile
// gets it back with ReadFloat.
void WriteFloat(FileStream &stream, F32 value)
{
  S32 bits;
  dMemcpy(&bits, &value, 4);
  stream.WriteInt(bits);
}

// Deletes only an object that is registered and not already on its way out, which avoids a second
// delete. The slot ends up null either way.
void DeleteScenario(SimObjectPtr<KVDisasterScenario> &slot)
{
  if (KVDisasterScenario *scenario = slot; scenario && scenario->isProperlyAdded() && !scenario->isRemoved())
    scenario->deleteObject();
  slot = nullptr;
}

} // namespace

// Takes over the object: when registration fails it is deleted here, so callers must go on with
// the returned pointer only.
KVDisasterScenario *AdoptScenario(KVDisasterScenario *scenario)
{
  if (!scenario)
    return nullptr;
  if (!scenario->registerObject()) {
    delete scenario;
    return nullptr;
  }
  // Deleting a group deletes its members, so an object left in this one would vanish from its
  // frame when the mission is cleaned up.
  if (SimObject *cleanup = Sim::findObject("MissionCleanup")) {
    char id[16];
    dSprintf(id, sizeof(id), "%u", scenario->getId());
    if (dAtob(Con::executeMethodV(cleanup, 2, "isMember", id)))
      Con::executeMethodV(cleanup, 2, "remove", id);
  }
  return scenario;
}

KVDisasterSettings::Frame::Frame()
{
  for (S32 t = 0; t < DT_COUNT; t++) {
    cooldown[t] = 0.0f;
    frequency[t] = 0.0f;
    respawn[t] = 30.0f;
  }
}

KVDisasterSettings::KVDisasterSettings() { mFrames.emplace_back(); }

KVDisasterSettings::~KVDisasterSettings()
{
  for (Frame &frame : mFrames)
    DeleteFrameObjects(frame);
}

void KVDisasterSettings::initPersistFields()
{
  Parent::initPersistFields();
  // The fields of one loop all point at the same member and differ only in name, help and
  // validator.
  for (S32 t = 0; t < DT_COUNT; t++)
    addFieldWithValidator(kFields[t].data, TypeGameBaseDataPtr, Offset(mDatablockInput, KVDisasterSettings),
                          gValidators[0][t], kFields[t].dataHelp);
  for (S32 t = 0; t < DT_COUNT; t++)
    addFieldWithValidator(kFields[t].rate, TypeF32Vector, Offset(mRateInput, KVDisasterSettings),
                          gValidators[1][t], kFields[t].rateHelp);
}

void KVDisasterSettings::DeleteFrameObjects(Frame &frame)
{
  for (auto &slot : frame.scenario)
    DeleteScenario(slot);
}

KVDisasterData *KVDisasterSettings::GetDatablock(S32 type) const
{
  return IsDisasterType(type) ? static_cast<KVDisasterData *>(mDatablocks[type]) : nullptr;
}

// The back of the vector is the oldest frame. The result is null for a bad type or an empty slot.
KVDisasterScenario *KVDisasterSettings::GetBottomScenario(S32 type) const
{
  return IsDisasterType(type) && !mFrames.empty() ? static_cast<KVDisasterScenario *>(mFrames.back().scenario[type])
                                                   : nullptr;
}

void KVDisasterSettings::OnDatablockField(S32 type)
{
  KVDisasterData *data = dynamic_cast<KVDisasterData *>(mDatablockInput);
  // Cleared before any check, so a rejected value cannot be taken for the next field's input. A
  // null or wrong object leaves the type's current datablock in place.
  mDatablockInput = nullptr;
  if (!data || !IsDisasterType(type))
    return;
  Frame &top = Top();
  // An existing scenario is reused; its values are then overwritten by those of the new datablock.
  if (!static_cast<KVDisasterScenario *>(top.scenario[type]))
    top.scenario[type] = AdoptScenario(MakeScenarioForType(type));
  if (KVDisasterScenario *scenario = top.scenario[type])
    data->CopyToScenario(scenario);
  mDatablocks[type] = data;
}

void KVDisasterSettings::OnRateField(S32 type)
{
  // Exactly two numbers are needed: "0.5 60" sets frequency 0.5 and respawn 60. Any other count
  // changes nothing, and the input is emptied in both cases.
  if (mRateInput.size() != 2) {
    Con::errorf("Could not load a disaster settings-- improper script format");
  } else if (!IsDisasterType(type)) {
    Con::errorf("Disaster id is out of range-- cannot update disaster setting.");
  } else {
    Top().frequency[type] = mRateInput[0];
    Top().respawn[type] = mRateInput[1];
  }
  mRateInput.clear();
}

void KVDisasterSettings::SetRate(S32 type, const char *text)
{
  if (!IsDisasterType(type) || !text)
    return;
  Frame &top = Top();
  KVDisasterScenario *scenario = top.scenario[type];
  KVDisasterData *data = GetDatablock(type);
  if (!scenario || !data)
    return;
  // Starts from the current values, because sscanf leaves the rest alone when the text is short:
  // "0.5 60" changes frequency and respawn but keeps chance and duration.
  F32 values[4] = {top.frequency[type], top.respawn[type], data->mBase.mChance, data->mBase.mDuration};
  std::sscanf(text, "%g %g %g %g", &values[0], &values[1], &values[2], &values[3]);
  top.frequency[type] = values[0];
  top.respawn[type] = values[1];
  // Both copies change together; otherwise a later pop back to this frame would bring the old
  // chance and duration back.
  scenario->mBase.mChance = data->mBase.mChance = values[2];
  scenario->mBase.mDuration = data->mBase.mDuration = values[3];
}

void KVDisasterSettings::Push()
{
  // Inserting moves the frames, so the references are taken only afterwards; the former top is now
  // at index 1. Types without a datablock keep the new frame's defaults, and cooldowns start at 0
  // for all types.
  mFrames.emplace(mFrames.begin());
  Frame &top = mFrames[0];
  Frame &previous = mFrames[1];
  for (S32 t = 0; t < DT_COUNT; t++) {
    if (!GetDatablock(t))
      continue;
    top.frequency[t] = previous.frequency[t];
    top.respawn[t] = previous.respawn[t];
    if (KVDisasterScenario *old = previous.scenario[t]) {
      // A separate object per frame keeps later edits out of the frame below. A kind's maker may
      // have filled in manager defaults, which this copy replaces.
      KVDisasterScenario *copy = MakeScenarioForType(t);
      if (copy)
        copy->CopyBlocksFrom(old);
      top.scenario[t] = AdoptScenario(copy);
    }
  }
  top.nodes = previous.nodes;
}

void KVDisasterSettings::Pop()
{
  // The last frame is never popped, so Top() stays valid.
  if (mFrames.size() < 2)
    return;
  // The slots do not own their objects, so erasing the frame alone would leave the scenarios
  // registered.
  DeleteFrameObjects(mFrames.front());
  mFrames.erase(mFrames.begin());
  Frame &top = mFrames.front();
  for (S32 t = 0; t < DT_COUNT; t++)
    if (KVDisasterScenario *scenario = top.scenario[t]; scenario && GetDatablock(t))
      scenario->ApplyToDatablock(GetDatablock(t));
}

void KVDisasterSettings::PopAll()
{
  while (mFrames.size() >= 2)
    Pop();
}

bool KVDisasterSettings::SaveToFile(FileStream &stream)
{
  stream.WriteInt(S32(mFrames.size()));
  for (Frame &frame : mFrames)
    for (S32 t = 0; t < DT_COUNT; t++) {
      WriteFloat(stream, frame.cooldown[t]);
      WriteFloat(stream, frame.frequency[t]);
      WriteFloat(stream, frame.respawn[t]);
      KVDisasterScenario *scenario = frame.scenario[t];
      stream.WriteByte(scenario ? 1 : 0);
      if (scenario && !scenario->SaveToFile(stream))
        return false;
      // The frame's node list is repeated under each type, so the loader has to read it as many
      // times.
      stream.WriteInt(S32(frame.nodes.size()));
      for (const DisasterNode &node : frame.nodes) {
        WriteFloat(stream, node.level);
        WriteFloat(stream, node.delay);
        WriteFloat(stream, node.limit);
      }
      // The marker is the stream position just before it: at byte 120 it holds 120. A record
      // therefore has to be read back at the same offset it was written at.
      stream.WriteInt(stream.GetPosition());
    }
  return stream.IsGood();
}

bool KVDisasterSettings::LoadFromFile(FileStream &stream)
{
  const S32 count = stream.ReadInt();
  // A stack needs a frame; a count this large is no saved stack.
  if (!stream.IsGood() || count < 1 || count > 4096) {
    Con::errorf("KVDisasterSettings::LoadFromFile: bad frame count %d", count);
    return false;
  }
  // From here the old stack is gone; a failure further down leaves the frames read so far, the
  // last one possibly incomplete.
  for (Frame &frame : mFrames)
    DeleteFrameObjects(frame);
  mFrames.clear();
  for (S32 f = 0; f < count; f++) {
    mFrames.emplace_back();
    Frame &frame = mFrames.back();
    for (S32 t = 0; t < DT_COUNT; t++) {
      frame.cooldown[t] = stream.ReadFloat();
      frame.frequency[t] = stream.ReadFloat();
      frame.respawn[t] = stream.ReadFloat();
      if (stream.ReadByte() == 1) {
        KVDisasterScenario *scenario = AdoptScenario(MakeScenarioForType(t));
        if (!scenario || !scenario->LoadFromFile(stream)) {
          // The object is registered but not yet in a frame, so it must be deleted here or nothing
          // would do it.
          if (scenario)
            scenario->deleteObject();
          Con::errorf("KVDisasterSettings::LoadFromFile: the scenario record of type %d does not read", t);
          return false;
        }
        frame.scenario[t] = scenario;
        // Frame 0 is the top, whose values must be in force after loading. Lower frames reach
        // their datablocks through Pop, so a missing datablock is no error for them.
        if (f == 0) {
          if (!GetDatablock(t)) {
            Con::errorf("KVDisasterSettings::LoadFromFile: type %d has no datablock", t);
            return false;
          }
          scenario->ApplyToDatablock(GetDatablock(t));
        }
      }
      const S32 nodes = stream.ReadInt();
      if (!stream.IsGood() || nodes < 0 || nodes > 65536) {
        Con::errorf("KVDisasterSettings::LoadFromFile: bad node count %d", nodes);
        return false;
      }
      // Each type's record repeats the same list; without this the nodes would pile up once per
      // type.
      frame.nodes.clear();
      for (S32 n = 0; n < nodes; n++) {
        DisasterNode node;
        node.level = stream.ReadFloat();
        node.delay = stream.ReadFloat();
        node.limit = stream.ReadFloat();
        frame.nodes.push_back(node);
      }
      const S32 position = stream.GetPosition();
      // A mismatch means some earlier block read more or fewer bytes than were saved.
      if (stream.ReadInt() != position || !stream.IsGood()) {
        Con::errorf("KVDisasterSettings::LoadFromFile: the marker of type %d does not match", t);
        return false;
      }
    }
  }
  return true;
}

} // namespace KVG

using namespace KVG;

ConsoleMethod(KVDisasterSettings, push, void, 2, 2, "") { object->Push(); }
ConsoleMethod(KVDisasterSettings, pop, void, 2, 2, "") { object->Pop(); }
ConsoleMethod(KVDisasterSettings, popAll, void, 2, 2, "") { object->PopAll(); }
// Gives 0 when the type is out of range or has no datablock.
ConsoleMethod(KVDisasterSettings, getData, S32, 3, 3, "(type)")
{
  KVDisasterData *data = object->GetDatablock(dAtoi(argv[2]));
  return data ? S32(data->getId()) : 0;
}
ConsoleMethod(KVDisasterSettings, setRate, void, 4, 4, "(type, rates)") { object->SetRate(dAtoi(argv[2]), argv[3]); }
