/*
 * Keeps one tool inventory per connection in a map keyed by the connection's id and serves it to
 * scripts, the saved game and other code. A call resolves its connection, GetConnectionInventory
 * drops inventories whose connection is gone, and the work is then done on the slots. A new
 * inventory has no slots, so SetSlotCount or a load must come before Place has any effect. The map
 * owns the inventories, which own slots, items and stacks; a pointer to one must not be held
 * across a call that may resize, replace or sweep it.
 */
#include "game/ObjectSystem/kvInventory.h"

#include <map>
#include <new>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/Saving/kvSaveManager.h"
#include "sim/netConnection.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// Keyed by the connection's id; an entry whose connection is gone is
// dropped at the next look-up of any connection.
std::map<SimObjectId, KVInventory *> &inventories()
{
  static std::map<SimObjectId, KVInventory *> map;
  return map;
}

void sweep()
{
  auto &map = inventories();
  for (auto it = map.begin(); it != map.end();) {
    // The cast makes an id that now belongs to some other kind of object count as gone too. erase
    // returns the next entry, since the iterator to the erased one is no longer valid.
    if (!dynamic_cast<NetConnection *>(Sim::findObjectById(it->first))) {
      delete it->second;
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}

NetConnection *connectionArg(const char *text) { return dynamic_cast<NetConnection *>(Sim::findObject(text)); }

KVInventory *inventoryArg(const char *text) { return GetConnectionInventory(connectionArg(text)); }

// A negative slot needs no test of its own: -1 becomes 4294967295 as U32, which GetSlot rejects as
// beyond the slot count.
KVInventoryStack *stackArg(const char *connection, const char *slot)
{
  KVInventory *inventory = inventoryArg(connection);
  return inventory ? inventory->GetStack(U32(dAtoi(slot))) : nullptr;
}

} // namespace

KVInventory::~KVInventory() { DestroySlots(); }

void KVInventory::DestroySlots()
{
  // Each slot's destructor deletes its item, and the item its stack, so this frees the whole row.
  // mSlotCount is left as it was; SetSlotCount resets it itself.
  delete[] mSlots;
  mSlots = nullptr;
}

// The contents are lost even when the count stays the same. A count of 0 is a success that leaves
// the inventory empty.
bool KVInventory::SetSlotCount(U32 count)
{
  DestroySlots();
  mSlotCount = 0;
  if (count == 0)
    return true;
  if (count > MAX_SLOTS)
    return false;
  mSlots = new (std::nothrow) KVInventorySlot[count];
  if (!mSlots)
    return false;
  // Set only once the array exists, so a failed allocation can't leave a count without slots
  // behind it.
  mSlotCount = count;
  return true;
}

KVInventoryStack *KVInventory::GetStack(U32 index) const
{
  KVInventorySlot *slot = GetSlot(index);
  return slot && slot->item ? slot->item->stack : nullptr;
}

void KVInventory::Place(U32 index, S32 type, S32 count, U32 max)
{
  KVInventorySlot *slot = GetSlot(index);
  if (!slot)
    return;
  // The old item goes with its stack, so placing on an occupied slot replaces the tools there and
  // never adds to them.
  delete slot->item;
  slot->item = new KVInventoryItem;
  if (max == 0) {
    if (Con::isFunction("toolsGetMaxStack")) {
      // The longest 32-bit number, -2147483648, takes 11 characters and the ending 0, so 16 bytes
      // are enough.
      char text[16];
      dSprintf(text, sizeof(text), "%d", type);
      max = U32(dAtoi(Con::executeFunctionV(2, "toolsGetMaxStack", text)));
    }
    if (max == 0)
      max = 0x7fffffff;
  }
  KVInventoryStack *stack = new KVInventoryStack;
  stack->type = type;
  stack->max = max;
  slot->item->stack = stack;
  // Stops at whichever limit comes first: count 5 with max 3 gives a stack of 3, and a zero or
  // negative count leaves an empty stack in the slot.
  for (S32 i = 0; i < count && stack->count < stack->max; ++i)
    stack->Push();
}

// Not a sum over the slots: with stacks of 5 and 7 of one type it returns 5. An item without a
// stack matches type 0 and ends the search with 0.
U32 KVInventory::GetStackCountForType(S32 type) const
{
  for (U32 i = 0; i < mSlotCount; ++i) {
    if (!mSlots[i].item)
      continue;
    const KVInventoryStack *stack = mSlots[i].item->stack;
    if ((stack ? stack->type : 0) == type)
      return stack ? stack->count : 0;
  }
  return 0;
}

bool KVInventory::SaveToFile(FileStream &stream) const
{
  // An inventory left without slots writes a count of 0.
  const U32 count = mSlots ? mSlotCount : 0;
  // The order of the writes here is the file format; LoadFromFile reads the same fields in the
  // same order, so the two must change together.
  stream.WriteInt(S32(count));
  for (U32 i = 0; i < count; ++i) {
    const KVInventoryItem *item = mSlots[i].item;
    stream.WriteByte(item ? 1 : 0);
    if (!item)
      continue;
    stream.WriteByte(item->stack ? 1 : 0);
    if (item->stack) {
      stream.WriteInt(S32(item->stack->max));
      stream.WriteInt(S32(item->stack->count));
      stream.WriteInt(item->stack->type);
    }
  }
  return stream.IsGood();
}

// apply governs only the three numbers of a stack. With apply false the slot count, items and
// stacks are still changed to fit the record. A failure partway leaves the slots read so far as
// loaded.
bool KVInventory::LoadFromFile(FileStream &stream, bool apply)
{
  const U32 count = U32(stream.ReadInt());
  if (!stream.IsGood())
    return false;
  // With an equal count the present slots are kept and their items and stacks reused; another
  // count destroys them first. SetSlotCount also turns away a count above MAX_SLOTS.
  if (count != mSlotCount && !SetSlotCount(count))
    return false;
  for (U32 i = 0; i < mSlotCount && stream.IsGood(); ++i) {
    KVInventorySlot &slot = mSlots[i];
    const U8 hasItem = stream.ReadByte();
    if (hasItem == 0) {
      delete slot.item;
      slot.item = nullptr;
      continue;
    }
    if (hasItem != 1)
      continue;
    if (!slot.item && !(slot.item = new (std::nothrow) KVInventoryItem))
      return false;
    const U8 hasStack = stream.ReadByte();
    if (hasStack == 0) {
      delete slot.item->stack;
      slot.item->stack = nullptr;
      continue;
    }
    if (hasStack != 1)
      continue;
    if (!slot.item->stack && !(slot.item->stack = new (std::nothrow) KVInventoryStack))
      return false;
    // Read whether or not they are applied, so that the stream stands at the next slot's first
    // byte.
    const S32 max = stream.ReadInt();
    const S32 value = stream.ReadInt();
    const S32 type = stream.ReadInt();
    if (apply) {
      slot.item->stack->max = U32(max);
      slot.item->stack->count = U32(value);
      slot.item->stack->type = type;
    }
  }
  return stream.IsGood();
}

KVInventory *GetConnectionInventory(NetConnection *connection)
{
  if (!connection)
    return nullptr;
  sweep();
  auto it = inventories().find(connection->getId());
  return it == inventories().end() ? nullptr : it->second;
}

// Null also means that the connection already has an inventory, which is then left untouched; it
// is not replaced.
KVInventory *CreateConnectionInventory(NetConnection *connection)
{
  if (!connection || GetConnectionInventory(connection))
    return nullptr;
  KVInventory *inventory = new KVInventory;
  inventories()[connection->getId()] = inventory;
  return inventory;
}

void DestroyConnectionInventory(NetConnection *connection)
{
  if (!connection)
    return;
  auto it = inventories().find(connection->getId());
  if (it == inventories().end())
    return;
  delete it->second;
  inventories().erase(it);
}

void DestroyAllConnectionInventories()
{
  for (auto &entry : inventories())
    delete entry.second;
  inventories().clear();
}

S32 GetToolCount(NetConnection *connection, S32 slot)
{
  KVInventory *inventory = GetConnectionInventory(connection);
  // The sign is tested before the cast to U32, so a negative slot gives 0.
  KVInventoryStack *stack = inventory && slot >= 0 ? inventory->GetStack(U32(slot)) : nullptr;
  return stack ? S32(stack->count) : 0;
}

void PlaceTool(NetConnection *connection, S32 slot, S32 type, S32 count, U32 max)
{
  if (KVInventory *inventory = GetConnectionInventory(connection))
    if (slot >= 0)
      inventory->Place(U32(slot), type, count, max);
}

// ---- script functions ----------------------------------------------------------------------

ConsoleFunction(invCreate, void, 2, 2, "") { CreateConnectionInventory(connectionArg(argv[1])); }

ConsoleFunction(invDestroy, void, 2, 2, "") { DestroyConnectionInventory(connectionArg(argv[1])); }

ConsoleFunction(invExists, bool, 2, 2, "") { return inventoryArg(argv[1]) != nullptr; }

ConsoleFunction(invSetSlotCount, void, 3, 3, "")
{
  if (KVInventory *inventory = inventoryArg(argv[1]))
    inventory->SetSlotCount(U32(dAtoi(argv[2])));
}

ConsoleFunction(invGetSlotCount, S32, 2, 2, "")
{
  KVInventory *inventory = inventoryArg(argv[1]);
  return inventory ? S32(inventory->GetSlotCount()) : 0;
}

ConsoleFunction(invPlaceItem, void, 4, 6, "")
{
  // Without a count argument the slot gets an item with an empty stack; without a maximum, Place
  // gets 0 and looks one up.
  if (KVInventory *inventory = inventoryArg(argv[1]))
    inventory->Place(U32(dAtoi(argv[2])), dAtoi(argv[3]), argc > 4 ? dAtoi(argv[4]) : 0,
                     argc > 5 ? U32(dAtoi(argv[5])) : 0);
}

ConsoleFunction(invGetItem, S32, 3, 3, "")
{
  KVInventoryStack *stack = stackArg(argv[1], argv[2]);
  // 0 stands for a missing stack as well as for a stack of type 0; invHasItem tells whether the
  // slot holds an item.
  return stack ? stack->type : 0;
}

ConsoleFunction(invHasItem, S32, 3, 3, "")
{
  KVInventory *inventory = inventoryArg(argv[1]);
  KVInventorySlot *slot = inventory ? inventory->GetSlot(U32(dAtoi(argv[2]))) : nullptr;
  return slot && slot->item ? 1 : 0;
}

ConsoleFunction(invGetItemStackCount, S32, 3, 3, "")
{
  KVInventoryStack *stack = stackArg(argv[1], argv[2]);
  return stack ? S32(stack->count) : 0;
}

ConsoleFunction(invGetItemStackCountForItem, S32, 3, 3, "")
{
  KVInventory *inventory = inventoryArg(argv[1]);
  return inventory ? S32(inventory->GetStackCountForType(dAtoi(argv[2]))) : 0;
}

ConsoleFunction(invGetItemStackMax, S32, 3, 3, "")
{
  KVInventoryStack *stack = stackArg(argv[1], argv[2]);
  return stack ? S32(stack->max) : 0;
}

ConsoleFunction(invPushItemOnStack, void, 3, 3, "")
{
  if (KVInventoryStack *stack = stackArg(argv[1], argv[2]))
    stack->Push();
}

ConsoleFunction(invPopItemFromStack, S32, 3, 3, "")
{
  KVInventoryStack *stack = stackArg(argv[1], argv[2]);
  if (!stack || stack->count == 0)
    return 0;
  // Popping the last tool leaves the empty stack and its item in the slot, so the type can still
  // be read afterwards and invHasItem still says 1.
  stack->Pop();
  return stack->type;
}

ConsoleFunction(kvgInventorySaveToFile, bool, 2, 2, "")
{
  KVInventory *inventory = inventoryArg(argv[1]);
  FileStream *stream = KVSaveManager::GetSaveStream();
  // Answers false without writing when the connection has no inventory or there is no save stream.
  return inventory && stream && inventory->SaveToFile(*stream);
}

ConsoleFunction(kvgInventoryLoadFromFile, bool, 3, 3, "")
{
  KVInventory *inventory = inventoryArg(argv[1]);
  FileStream *stream = KVSaveManager::GetLoadStream();
  return inventory && stream && inventory->LoadFromFile(*stream, dAtob(argv[2]));
}

} // namespace KVG
