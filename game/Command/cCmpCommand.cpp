/*
 * Holds an object's command slots, each with one command or a list of them, and offers them to
 * script. Datablock fields fill the slots on the server through Declare. packData and unpackData
 * carry them to the client as ids, and preload turns those ids into CommandData pointers. Until
 * then the slot lists hold numbers instead of pointers, and mHoldsIds tells which. The component
 * itself reads the slots, saves its use list and calls the script's update for a lone selected
 * player object.
 */
#include "game/Command/cCmpCommand.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/typeValidators.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Command/commandData.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/kvGameObjList.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "math/mRandom.h"
#include "src/kvg/FileStream.h"

namespace KVG {

// ---- data block -------------------------------------------------------------------------------

ICmpCommandData::~ICmpCommandData() { ClearSlots(); }

// Frees the slot entries only. The commands in them are simulation objects that are owned
// elsewhere.
void ICmpCommandData::ClearSlots()
{
  for (CmdSlotEntry *slot : mSlots)
    delete slot;
  mSlots.clear();
}

IMPLEMENT_CO_DATABLOCK_V1(CCmpCommandData);

namespace {
// Uses the field validator as a hook: it runs after each assignment to the field and passes the
// text on to Declare. That is how repeated addCommand lines in one datablock add up instead of
// overwriting each other.
class CmdValidator : public TypeValidator {
public:
  explicit CmdValidator(S32 kind) : mKind(kind) {}
  void validateType(SimObject *object, void *field) override
  {
    if (CCmpCommandData *data = dynamic_cast<CCmpCommandData *>(object))
      data->Declare(mKind, *static_cast<StringTableEntry *>(field));
  }

private:
  S32 mKind;
};
CmdValidator gAddCommand(0);
CmdValidator gPushCommand(1);
} // namespace

void CCmpCommandData::initPersistFields()
{
  Parent::initPersistFields();
  // Both fields write to the same mInput, which is only a landing place for the text. The
  // validator attached to the field decides between a new slot (kind 0) and an addition to the
  // last one (kind 1).
  addFieldWithValidator("addCommand", TypeCaseString, Offset(mInput, CCmpCommandData), &gAddCommand,
                        "Adds and validates command datablocks");
  addFieldWithValidator("pushCommand", TypeCaseString, Offset(mInput, CCmpCommandData), &gPushCommand,
                        "Adds and validates command datablocks");
}

// Kind 0 reads "name button disabled", where only the name is required: "Foo 3 1" gives button 3
// with tools disabled, and "Foo" gives button -1 with tools enabled. Kind 1 reads a name only. The
// command must already exist when the line runs, since it is looked up at once.
void CCmpCommandData::Declare(S32 kind, const char *text)
{
  if (!text)
    return;
  char name[256] = "";
  S32 button = -1, disabled = 0;
  if (kind == 0 ? dSscanf(text, "%255s %d %d", name, &button, &disabled) < 1 : dSscanf(text, "%255s", name) < 1)
    return;
  CommandData *command = dynamic_cast<CommandData *>(Sim::findObject(name));
  if (!command)
    return;
  if (kind == 0) {
    CmdSlotEntry *slot = new CmdSlotEntry;
    slot->commands.PushBack(command);
    slot->buttonIndex = button;
    slot->toolDisabled = disabled != 0;
    // Declaration order matters, because a pushCommand extends the slot added last. One that comes
    // before any slot exists has no effect.
    mSlots.push_back(slot);
  } else if (!mSlots.empty()) {
    CmdSlotEntry *slot = mSlots.back();
    slot->commands.PushBack(command);
    // A slot becomes a list from its second command on.
    slot->isList = slot->commands.GetCount() > 1;
  }
}

// The order and width of these writes must match unpackData exactly.
void CCmpCommandData::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->write(U32(mSlots.size()));
  for (CmdSlotEntry *slot : mSlots) {
    stream->write(slot->buttonIndex);
    stream->writeFlag(slot->toolDisabled);
    stream->write(U32(slot->commands.GetCount()));
    for (ListIterator it(&slot->commands); it.HasCurrent();) {
      void *entry = it.Next();
      // On a client that has not run preload the entry is the id itself, stored in the pointer,
      // and must not be dereferenced.
      const U32 id = mHoldsIds ? U32(reinterpret_cast<uintptr_t>(entry)) : static_cast<CommandData *>(entry)->getId();
      // Twelve bits hold 0 to 4095, so ids from 3 to 4098 can be sent. Id 10 travels as 7, and
      // unpackData adds the 3 back.
      stream->writeInt(S32(id) - 3, 12);
    }
  }
}

void CCmpCommandData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  ClearSlots();
  // Set before any slot is read, because the lists now receive ids until preload has replaced
  // them.
  mHoldsIds = true;
  U32 count = 0;
  stream->read(&count);
  // Each slot takes at least 65 bits.
  const S64 left = S64(stream->getReadLimitBits()) - S64(stream->getBitPosition());
  // The 65 bits are 32 for the button, 1 for the flag and 32 for the command count. With 130 bits
  // left, 2 slots pass and 3 are refused, as they need 195. The product is taken in 64 bits so
  // that a huge count cannot wrap.
  if (S64(count) * 65 > left) {
    Con::errorf("CCmpCommandData::unpackData: bad slot count %u", count);
    return;
  }
  for (U32 i = 0; i < count && !stream->getErrorFlag(); ++i) {
    S32 button = -1;
    stream->read(&button);
    const bool disabled = stream->readFlag();
    U32 commands = 0;
    stream->read(&commands);
    const S64 rest = S64(stream->getReadLimitBits()) - S64(stream->getBitPosition());
    // At 12 bits a command, 100 remaining bits allow 8 commands but not 9. A bad count also drops
    // the slots already read, so no partial set is left.
    if (S64(commands) * 12 > rest) {
      Con::errorf("CCmpCommandData::unpackData: bad command count %u", commands);
      ClearSlots();
      return;
    }
    CmdSlotEntry *slot = nullptr;
    // The slot is created with its first command, so a record without commands leaves no entry.
    // isList is not sent but worked out again here.
    for (U32 c = 0; c < commands; ++c) {
      const U32 id = U32(stream->readInt(12)) + 3;
      if (!slot) {
        slot = new CmdSlotEntry;
        slot->buttonIndex = button;
        slot->toolDisabled = disabled;
        mSlots.push_back(slot);
      }
      slot->commands.PushBack(reinterpret_cast<void *>(uintptr_t(id)));
      slot->isList = slot->commands.GetCount() > 1;
    }
  }
}

// Only a client that still holds ids has work to do, as Declare stores pointers from the start.
bool CCmpCommandData::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  if (server || !mHoldsIds)
    return true;
  for (CmdSlotEntry *slot : mSlots) {
    const S32 count = slot->commands.GetCount();
    // Each pass takes the id at the front and appends its pointer at the back, so after count
    // passes all are replaced and the order is unchanged: [5, 6] becomes [6, A], then [A, B].
    for (S32 i = 0; i < count; ++i) {
      void *front = slot->commands.GetFirst()->value;
      CommandData *command = nullptr;
      if (!Sim::findObject(SimObjectId(reinterpret_cast<uintptr_t>(front)), command) || !command) {
        // A list converted halfway mixes ids and pointers, which nothing could tell apart, so all
        // slots go.
        ClearSlots();
        dSprintf(errorBuffer, 256, "Failed to find command data in simulation");
        return false;
      }
      slot->commands.Remove(front);
      slot->commands.PushBack(command);
    }
  }
  mHoldsIds = false;
  return true;
}

// ---- component --------------------------------------------------------------------------------

ICmpCommand::ICmpCommand() : mUseList(StringTable->insert("")) { mTypeMask |= 0x4000000; }

// A datablock of the wrong class is refused before the parent sees it. The pointer is stored ahead
// of the script callback, so the script already finds the new data.
bool ICmpCommand::onNewDataBlock(GameBaseData *dataBlock)
{
  ICmpCommandData *data = dynamic_cast<ICmpCommandData *>(dataBlock);
  if (!data || !Parent::onNewDataBlock(dataBlock))
    return false;
  mCommandData = data;
  if (isServerObject() && isProperlyAdded())
    scriptOnNewDataBlock();
  return true;
}

// Returns a position in the slot's list, not a command id. 0 is also the answer for a missing
// slot, a single command or chances that sum to 0. The entries are used as pointers, so on a
// client preload must have run.
S32 ICmpCommand::GetRandomCommand(S32 index) const
{
  CmdSlotEntry *slot = GetSlot(index);
  if (!slot || !slot->isList || slot->commands.GetCount() == 0)
    return 0;
  F32 sum = 0.0f;
  for (ListIterator it(&slot->commands); it.HasCurrent();)
    sum += static_cast<CommandData *>(it.Next())->mChance;
  if (sum <= 0.0f)
    return 0;
  // r in [0, sum): each command by its share of the chances.
  const F32 r = mRandomFloat(0.0f, sum);
  F32 running = 0.0f;
  S32 i = 0;
  for (ListIterator it(&slot->commands); it.HasCurrent(); ++i) {
    running += static_cast<CommandData *>(it.Next())->mChance;
    // With chances 1 and 3 the sum is 4: r = 0.5 picks index 0, and r = 2.5 picks index 1, since 1
    // is not above 2.5 but 4 is. A command with chance 0 is never picked here.
    if (running > r)
      return i;
  }
  return 0;
}

bool ICmpCommand::SaveToFile(FileStream &stream)
{
  stream.WriteString(mUseList ? mUseList : "");
  return true;
}

bool ICmpCommand::LoadFromFile(FileStream &stream)
{
  const KVString text = stream.ReadString();
  mUseList = StringTable->insert(text.CStr(), false);
  // An empty string means nothing was stored, so the script is not called.
  if (mUseList[0])
    Con::executeMethodV(this, 1, "LoadUseList");
  return true;
}

IMPLEMENT_CO_NETOBJECT_V1(CCmpCommand);

// True only for a selection of exactly one object. The object being part of a larger group is not
// enough.
bool CCmpCommand::IsOnlySelected(U32 object)
{
  KVObjectDatabase *database = KVObjectDatabase::Find();
  KVGameObjList *selection = database ? database->GetSelectedGroup() : nullptr;
  U32 only = 0;
  return selection && selection->GetSize() == 1 && selection->GetId(0, only) && only == object;
}

void CCmpCommand::initPersistFields()
{
  Parent::initPersistFields();
  addScalarField("useList", TypeString, Offset(mUseList, CCmpCommand),
                 "This is a string that is used to save and load command components and for maintenance between "
                 "the client and server components.");
}

bool CCmpCommand::onAdd()
{
  if (!Parent::onAdd())
    return false;
  // The client side checks for a script onAdd first, so a component without one is added without a
  // script call.
  if (isServerObject())
    scriptOnAdd();
  else if (hasMethod("onAdd"))
    Con::executeMethodV(this, 1, "onAdd");
  return true;
}

void CCmpCommand::onRemove()
{
  // The script runs before the parent's removal, while the component is still registered.
  if (isServerObject())
    scriptOnRemove();
  Parent::onRemove();
}

void CCmpCommand::Update(F32 dt, S32)
{
  if (!IsOnlySelected(mOwnerId) || !IsClientGhost())
    return;
  KVGameObj *owner = nullptr;
  if (!Sim::findObject(SimObjectId(mOwnerId), owner) || !owner || owner->GetTeam() != OST_PLAYER)
    return;
  // Script method names ignore case, so this test and the "OnUpdate" call below mean the same
  // method.
  if (!hasMethod("onUpdate"))
    return;
  char text[32];
  dSprintf(text, sizeof(text), "%g", dt);
  Con::executeMethodV(this, 2, "OnUpdate", text);
}

namespace {
IComponent *createCommand(IDataComponentData *dataBlock)
{
  CCmpCommand *component = new CCmpCommand;
  // The datablock is set before registration, so it is in place when onAdd runs. If registration
  // fails, the component is deleted directly, as it was never registered.
  if (dataBlock)
    component->setDataBlock(dataBlock);
  if (!component->registerObject()) {
    delete component;
    return nullptr;
  }
  return component;
}

void destroyCommand(IComponent *component)
{
  if (CCmpCommand *command = dynamic_cast<CCmpCommand *>(component))
    command->deleteObject();
}

// The comma expression exists for its side effect: it hands RegisterComponent to the object
// manager during static initialization. The stored value is just true.
const bool gCommandRegistration = (ObjectMan::SetTypeRegistration(CID_COMMAND, &CCmpCommand::RegisterComponent), true);

CommandData *commandAt(CmdSlotEntry *slot, S32 index)
{
  return slot ? static_cast<CommandData *>(slot->commands.GetAt(index)) : nullptr;
}

// 0 stands for no command in the script methods below.
S32 idOf(CommandData *command) { return command ? S32(command->getId()) : 0; }
} // namespace

void CCmpCommand::RegisterComponent(ObjectMan *manager)
{
  manager->RegisterInterfaceWithComponent(IID_COMMAND, CID_COMMAND);
  manager->RegisterComponentType(CID_COMMAND, createCommand, destroyCommand, _StringTable::hashString("Command"));
}

ConsoleMethod(CCmpCommand, getCommandCount, S32, 2, 2, "()")
{
  return object->GetCommandData() ? object->GetCommandData()->GetSlotCount() : 0;
}

ConsoleMethod(CCmpCommand, getCommandData, S32, 3, 3, "(slot)") { return idOf(commandAt(object->GetSlot(dAtoi(argv[2])), 0)); }

// -1 covers both a missing slot and a slot declared without a button.
ConsoleMethod(CCmpCommand, getCommandBtnIndex, S32, 3, 3, "(slot)")
{
  CmdSlotEntry *slot = object->GetSlot(dAtoi(argv[2]));
  return slot ? slot->buttonIndex : -1;
}

ConsoleMethod(CCmpCommand, isToolDisabled, bool, 3, 3, "(slot)")
{
  CmdSlotEntry *slot = object->GetSlot(dAtoi(argv[2]));
  return slot && slot->toolDisabled;
}

ConsoleMethod(CCmpCommand, isCommandList, S32, 3, 3, "(slot)")
{
  CmdSlotEntry *slot = object->GetSlot(dAtoi(argv[2]));
  return slot && slot->isList ? 1 : 0;
}

// A slot with a single command answers 1 although isCommandList is 0 for it. A missing slot
// answers 0.
ConsoleMethod(CCmpCommand, getCommandListCount, S32, 3, 3, "(slot)")
{
  CmdSlotEntry *slot = object->GetSlot(dAtoi(argv[2]));
  return slot ? slot->commands.GetCount() : 0;
}

ConsoleMethod(CCmpCommand, getCommandDataInList, S32, 4, 4, "(slot, index)")
{
  return idOf(commandAt(object->GetSlot(dAtoi(argv[2])), dAtoi(argv[3])));
}

// The result is an index to pass on to getCommandDataInList, not an object id.
ConsoleMethod(CCmpCommand, getRandomCommand, S32, 3, 3, "(slot)") { return object->GetRandomCommand(dAtoi(argv[2])); }

} // namespace KVG
