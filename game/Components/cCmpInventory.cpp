/*
 * Keeps a fixed set of item slots for a game object, each with an id and a row of bonus values,
 * and feeds their sum into combat. Script and equipping change the items through setters that
 * raise a version number, and MarkItems flags the component for sending. packUpdate then compares
 * versions for each connection and writes only the slots that differ, which unpackUpdate puts into
 * the client's own items. The component owns its items: they are made in the constructor, may be
 * replaced by a load and are deleted in the destructor.
 */
#include "game/Components/cCmpInventory.h"

#include <cstring>

#include "console/core/console.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleRegistration.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/AI/Combat/combatLinks.h"
#include "game/Components/cCmpCharacter.h"
#include "game/Components/imagePropData.h"
#include "game/Utilities/namespaceLink.h"
#include "game/ObjectSystem/componentFactory.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// More items than this in a record is a damaged record.
constexpr S32 kMaxSavedItems = 64;

// Writes the float's bits as an integer, so fractions survive; the item loader reads the same four
// bytes with ReadFloat.
void writeFloat(FileStream &stream, F32 value)
{
  S32 bits;
  memcpy(&bits, &value, sizeof(bits));
  stream.WriteInt(bits);
}

// Combat adds the level bonus of a character and the bonus of what it wears.
F32 attributeBonus(U32 object, S32 attribute)
{
  ObjectMan *manager = ObjectMan::Find();
  if (!manager || !BaseInventoryItem::IsValueIndex(attribute))
    return 0.0f;
  F32 bonus = 0.0f;
  // Either component may be missing. The cast then gives null and that part adds nothing, so an
  // object with neither has a bonus of 0.
  if (auto *character = dynamic_cast<ICmpCharacter *>(manager->QueryInterface(object, CID_CHARACTER)))
    bonus += character->GetLevelCombatBonus(attribute);
  if (auto *inventory = dynamic_cast<ICmpInventory *>(manager->QueryInterface(object, CID_INVENTORY)))
    bonus += inventory->GetTotalValue(attribute);
  return bonus;
}

// The lambda runs while static objects are initialised, so the component type and the combat hook
// are in place without any explicit call. The constant itself only serves to trigger it.
const bool gInventoryRegistration = [] {
  ObjectMan::SetTypeRegistration(CID_INVENTORY, &CCmpInventory::RegisterComponent);
  GetCombatLinks().attributeBonus = attributeBonus;
  return true;
}();

// Used where an index comes from script or data, so that a wrong one is logged with the method's
// name. SetValue itself ignores it silently.
bool validIndex(const char *method, S32 index)
{
  if (BaseInventoryItem::IsValueIndex(index))
    return true;
  Con::errorf("CCmpInventory::%s - value index %d is not 0 to 4", method, index);
  return false;
}

} // namespace

// ---- items -----------------------------------------------------------------------------------

void BaseInventoryItem::SetValue(S32 index, F32 value)
{
  if (!IsValueIndex(index))
    return;
  mValue[index] = value;
  mDirty = true;
  // The version is what packUpdate compares. It rises on every accepted call, even when the value
  // stays the same, while a rejected index leaves it alone.
  ++mVersion;
}

void BaseInventoryItem::SetId(S32 id)
{
  mId = id;
  mDirty = true;
  ++mVersion;
}

bool BaseInventoryItem::SaveToFile(FileStream &stream)
{
  // Values, dirty flag, id: LoadFromFile relies on this order and on the same number of values.
  for (F32 value : mValue)
    writeFloat(stream, value);
  stream.WriteByte(mDirty ? 1 : 0);
  stream.WriteInt(mId);
  return stream.IsGood();
}

bool BaseInventoryItem::LoadFromFile(FileStream &stream)
{
  for (F32 &value : mValue)
    value = stream.ReadFloat();
  mDirty = stream.ReadByte() != 0;
  mId = stream.ReadInt();
  // The version is not part of the record; a load counts as one more change.
  ++mVersion;
  return stream.IsGood();
}

// ---- data block ------------------------------------------------------------------------------

IMPLEMENT_CO_DATABLOCK_V1(ICmpInventoryData);
IMPLEMENT_CO_DATABLOCK_V1(CCmpInventoryData);

void ICmpInventoryData::initPersistFields()
{
  Parent::initPersistFields();
  const char *const names[II_COUNT] = {"MainHand", "OffHand", "Torso"};
  char name[32];
  // Publishes the slot numbers to script under readable names: $II_MainHand is 0, $II_OffHand is 1
  // and $II_Torso is 2. The order of the names must therefore follow the slot numbers.
  for (S32 i = 0; i < S32(II_COUNT); ++i) {
    dSprintf(name, sizeof(name), "$II_%s", names[i]);
    Con::setIntVariable(name, i);
  }
  Con::setIntVariable("$II_COUNT", II_COUNT);
}

void ICmpInventoryData::packData(BitStream *stream)
{
  Parent::packData(stream);
  // Must mirror unpackData: the parent's data first, then this field.
  stream->write(mReserved);
}

void ICmpInventoryData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  stream->read(&mReserved);
}

// ---- component -------------------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(ICmpInventory);
IMPLEMENT_CO_NETOBJECT_V1(CCmpInventory);

void CCmpInventory::RegisterComponent(ObjectMan *manager)
{
  manager->RegisterInterfaceWithComponent(IID_INVENTORY, CID_INVENTORY);
  manager->RegisterComponentType(CID_INVENTORY, CreateComponentOf<CCmpInventory>, DestroyComponentOf<CID_INVENTORY>,
                                 _StringTable::hashString("Inventory"));
}

ICmpInventory::ICmpInventory()
{
  // Each slot gets an item at once, so GetItem finds one for every key below II_COUNT and an empty
  // slot is an item with no bonuses, not a null.
  for (U32 key = 0; key < II_COUNT; ++key)
    mItems[key] = new BaseInventoryItem;
  mTypeMask |= InventoryObjectType;
}

ICmpInventory::~ICmpInventory()
{
  for (auto &entry : mItems)
    delete entry.second;
}

bool ICmpInventory::onAdd()
{
  if (!Parent::onAdd())
    return false;
  assignName(isGhost() ? "InventoryClient" : "InventoryServer");
  Namespace *ns = nullptr;
  // The namespace is linked before hasMethod asks for onUpdate, since script methods are found
  // through it.
  if (LinkObjectNamespace(this, &ns) && ns)
    mNameSpace = ns;
  // The answer is kept so that Update need not search on every tick. A script onUpdate defined
  // later is not noticed.
  mHasUpdateMethod = hasMethod("onUpdate");
  scriptOnAdd();
  return true;
}

void ICmpInventory::onRemove()
{
  Parent::onRemove();
  char id[16];
  dSprintf(id, sizeof(id), "%d", S32(getId()));
  if (hasMethod("onRemove"))
    Con::executeMethodV(this, 2, "onRemove", id);
  // Unlinked last, because the onRemove callback above is still looked up through the namespace.
  UnlinkObjectNamespace(this);
}

void ICmpInventory::Update(F32 dt, S32)
{
  if (!mAttached)
    return;
  // The callbacks' argument, made only for a callback.
  char arg[32];
  auto argument = [&] {
    dSprintf(arg, sizeof(arg), "%d %d", S32(mOwnerId), S32(getId()));
    return arg;
  };
  // The first update after attaching only initialises, even with a dt of 0, so onUpdate never runs
  // in the same call as onInitialize. The flag is cleared before the script runs, so it cannot
  // start twice.
  if (mNeedsInitialize) {
    mNeedsInitialize = false;
    if (hasMethod("onInitialize"))
      Con::executeMethodV(this, 2, "onInitialize", argument());
    return;
  }
  if (dt > 0.0f && mHasUpdateMethod)
    Con::executeMethodV(this, 2, "onUpdate", argument());
}

BaseInventoryItem *ICmpInventory::GetItem(U32 key) const
{
  // Uses find and not the index operator, which would insert a null item for an unknown key, and
  // GetTotalValue uses every entry unchecked.
  auto it = mItems.find(key);
  return it == mItems.end() ? nullptr : it->second;
}

F32 ICmpInventory::GetTotalValue(S32 index) const
{
  F32 total = 0.0f;
  for (const auto &entry : mItems)
    total += entry.second->GetValue(index);
  return total;
}

// Copies contents, not pointers, so each inventory goes on owning its own items. Another component
// type, null or the inventory itself changes nothing.
void ICmpInventory::CopyFrom(IComponent *other)
{
  ICmpInventory *from = dynamic_cast<ICmpInventory *>(other);
  if (!from || from == this)
    return;
  for (U32 key = 0; key < II_COUNT; ++key) {
    BaseInventoryItem *mine = GetItem(key);
    BaseInventoryItem *theirs = from->GetItem(key);
    if (!mine || !theirs)
      continue;
    mine->SetId(theirs->GetId());
    for (S32 i = 0; i < INVENTORY_VALUE_COUNT; ++i)
      mine->SetValue(i, theirs->GetValue(i));
  }
}

void ICmpInventory::ClearItem(U32 key)
{
  BaseInventoryItem *item = GetItem(key);
  if (!item)
    return;
  for (S32 i = 0; i < INVENTORY_VALUE_COUNT; ++i)
    item->SetValue(i, 0.0f);
  item->ClearId();
}

bool ICmpInventory::EquipImageProp(U32 key, S32 id, SimObject *imageProp)
{
  ImagePropData *data = dynamic_cast<ImagePropData *>(imageProp);
  BaseInventoryItem *item = GetItem(key);
  // Tested before the slot is cleared, so a failed call leaves the old equipment in place.
  if (!data || !item)
    return false;
  // Without this, bonuses of the previous item would remain at every index the new data does not
  // mention.
  ClearItem(key);
  for (const auto &[index, bonus] : data->GetBonusPairs()) {
    if (!validIndex("EquipImageProp", index))
      continue;
    // Values are set, not added: with the pairs (1, 2.0) and (1, 3.0) the slot ends with 3.0 at
    // index 1.
    item->SetValue(index, bonus);
    MarkItems();
  }
  item->SetId(id);
  MarkItems();
  return true;
}

// ---- save record -----------------------------------------------------------------------------

bool ICmpInventory::SaveToFile(FileStream &stream)
{
  stream.WriteInt(S32(mItems.size()));
  for (auto &entry : mItems) {
    stream.WriteInt(S32(entry.first));
    entry.second->SaveToFile(stream);
  }
  if (hasMethod("SaveToFile"))
    Con::executeMethodV(this, 1, "SaveToFile");
  return stream.IsGood();
}

bool ICmpInventory::LoadFromFile(FileStream &stream)
{
  const S32 count = stream.ReadInt();
  // Rejects a damaged count before anything is allocated. Zero is valid and leaves the present
  // items as they are.
  if (!stream.IsGood() || count < 0 || count > kMaxSavedItems)
    return false;
  // Read whole before anything changes.
  std::map<U32, BaseInventoryItem *> loaded;
  bool ok = true;
  for (S32 i = 0; i < count && ok; ++i) {
    const U32 key = U32(stream.ReadInt());
    BaseInventoryItem *item = new BaseInventoryItem;
    ok = item->LoadFromFile(stream);
    // If a key occurs twice the later item wins, and the earlier one is deleted here because the
    // map would otherwise lose its only pointer.
    if (auto it = loaded.find(key); it != loaded.end())
      delete it->second;
    loaded[key] = item;
  }
  if (!ok) {
    for (auto &entry : loaded)
      delete entry.second;
    return false;
  }
  // Ownership passes from the temporary map to mItems. Slots the record does not name keep their
  // items, and deleting the null of a new key does nothing.
  for (auto &entry : loaded) {
    delete GetItem(entry.first);
    mItems[entry.first] = entry.second;
  }
  MarkItems();
  if (hasMethod("LoadFromFile"))
    Con::executeMethodV(this, 1, "LoadFromFile");
  return true;
}

// ---- replication -----------------------------------------------------------------------------

U32 ICmpInventory::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 result = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & ItemsMask)) {
    // Versions are remembered for each connection, as clients may have received different states.
    // A missing connection uses entry 0.
    std::map<U32, U32> &sent = mSent[connection ? U32(connection->getId()) : 0];
    for (U32 key = 0; key < II_COUNT; ++key) {
      BaseInventoryItem *item = GetItem(key);
      const auto it = sent.find(key);
      // One flag is written for each slot, even for an unchanged one, so the client can tell which
      // slot the data belongs to.
      if (!stream->writeFlag(item && (it == sent.end() || it->second != item->GetVersion())))
        continue;
      stream->write(item->GetId());
      for (S32 i = 0; i < INVENTORY_VALUE_COUNT; ++i)
        stream->write(item->GetValue(i));
      sent[key] = item->GetVersion();
    }
  }
  return result;
}

void ICmpInventory::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (!stream->readFlag())
    return;
  for (U32 key = 0; key < II_COUNT; ++key) {
    if (!stream->readFlag())
      continue;
    S32 id = -1;
    F32 values[INVENTORY_VALUE_COUNT] = {};
    // The data is read before the slot is looked up, so the stream stays in step even if there is
    // no item to take it.
    stream->read(&id);
    for (F32 &value : values)
      stream->read(&value);
    if (BaseInventoryItem *item = GetItem(key)) {
      item->SetId(id);
      for (S32 i = 0; i < INVENTORY_VALUE_COUNT; ++i)
        item->SetValue(i, values[i]);
    }
  }
}

// ---- script interface ------------------------------------------------------------------------

ConsoleMethod(CCmpInventory, SetInventoryItemValue, void, 5, 5, "")
{
  BaseInventoryItem *item = object->GetItem(U32(dAtoi(argv[2])));
  const S32 index = dAtoi(argv[3]);
  // The item is tested first, so a wrong slot returns quietly and only a wrong value index is
  // logged.
  if (!item || !validIndex("SetInventoryItemValue", index))
    return;
  item->SetValue(index, F32(dAtof(argv[4])));
  object->MarkItems();
}
ConsoleMethod(CCmpInventory, InventoryItemExist, bool, 3, 3, "")
{
  return object->GetItem(U32(dAtoi(argv[2]))) != nullptr;
}
ConsoleMethod(CCmpInventory, GetInventoryItemValue, F32, 4, 4, "")
{
  BaseInventoryItem *item = object->GetItem(U32(dAtoi(argv[2])));
  const S32 index = dAtoi(argv[3]);
  return item && validIndex("GetInventoryItemValue", index) ? item->GetValue(index) : 0.0f;
}
ConsoleMethod(CCmpInventory, GetInventoryItemId, S32, 3, 3, "")
{
  BaseInventoryItem *item = object->GetItem(U32(dAtoi(argv[2])));
  // A missing slot gives -1, not 0.
  return item ? item->GetId() : -1;
}
ConsoleMethod(CCmpInventory, SetInventoryItemId, void, 4, 4, "")
{
  if (BaseInventoryItem *item = object->GetItem(U32(dAtoi(argv[2])))) {
    item->SetId(dAtoi(argv[3]));
    object->MarkItems();
  }
}
ConsoleMethod(CCmpInventory, ClearInventoryItem, void, 3, 3, "") { object->ClearItem(U32(dAtoi(argv[2]))); }
ConsoleMethod(CCmpInventory, EquipImageProp, void, 5, 5, "")
{
  // An unknown name gives null, which EquipImageProp refuses without touching the slot. Its result
  // is not passed on to script.
  SimObject *data = Sim::findObject(argv[4]);
  object->EquipImageProp(U32(dAtoi(argv[2])), dAtoi(argv[3]), data);
}

} // namespace KVG
