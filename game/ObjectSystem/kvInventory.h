// KVG::KVInventory: the tool inventory a connection carries, a row of slots
// each holding at most one item, each item one stack of a tool type with a
// count and a maximum. An inventory is found from its connection only; it
// goes when the connection goes.
//
// Saved form: slot count (integer); per slot a byte (1: has an item), then
// for an item a byte (1: has a stack), then max, count and type (integers).
#pragma once

#include "platform/types.h"

class NetConnection;

namespace KVG {

class FileStream;

class KVInventoryStack {
public:
  virtual ~KVInventoryStack() = default;
  void Push()
  {
    if (count < max)
      ++count;
  }
  void Pop()
  {
    if (count > 0)
      --count;
  }
  U32 max = 0;
  U32 count = 0;
  S32 type = 0;
};

class KVInventoryItem {
public:
  virtual ~KVInventoryItem() { delete stack; }
  KVInventoryStack *stack = nullptr;
};

class KVInventorySlot {
public:
  virtual ~KVInventorySlot() { delete item; }
  KVInventoryItem *item = nullptr;
};

class KVInventory {
public:
  // Slot counts above this (from a script or a file) fail as an allocation.
  enum { MAX_SLOTS = 4096 };

  virtual ~KVInventory();

  U32 GetSlotCount() const { return mSlotCount; }
  // Destroys every slot first; on failure the inventory has no slots and a
  // count of 0.
  bool SetSlotCount(U32 count);
  // Null when index >= slot count.
  KVInventorySlot *GetSlot(U32 index) const { return index < mSlotCount && mSlots ? &mSlots[index] : nullptr; }
  KVInventoryStack *GetStack(U32 index) const;
  // A fresh item with a stack of that type; max 0 asks the scripts'
  // "toolsGetMaxStack", and 0 from there means 0x7fffffff; then count pushes.
  void Place(U32 index, S32 type, S32 count, U32 max);
  // The count of the first slot whose stack (type 0 without one) has the type.
  U32 GetStackCountForType(S32 type) const;

  bool SaveToFile(FileStream &stream) const;
  bool LoadFromFile(FileStream &stream, bool apply);

private:
  void DestroySlots();

  U32 mSlotCount = 0;
  KVInventorySlot *mSlots = nullptr;
};

// The connection's inventory, or null.
KVInventory *GetConnectionInventory(NetConnection *connection);
// Gives a connection without one a new empty inventory.
KVInventory *CreateConnectionInventory(NetConnection *connection);
void DestroyConnectionInventory(NetConnection *connection);
// Every inventory (game shutdown, tests).
void DestroyAllConnectionInventories();

// For the resource stack: 0 or nothing when the connection, its inventory or
// the slot is missing.
S32 GetToolCount(NetConnection *connection, S32 slot);
void PlaceTool(NetConnection *connection, S32 slot, S32 type, S32 count, U32 max);

} // namespace KVG
