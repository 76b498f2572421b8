// The inventory component: three equipment slots (main hand, off hand,
// torso), each an inventory item with an id and five combat bonus values.
// Equipping an image prop data block writes its "combatbonus" pairs into a
// slot; the combat code asks for the sum of one attribute over all slots.
//
// KVG::ICmpInventory (component id 10, interface 7) replicates the slots
// behind bit 64; each connection is sent what changed since it was last
// sent, so every ghost gets every change. Its sim object is named
// "InventoryServer" or "InventoryClient".
//
// Saved record: item count, then per item its key and its saved form
// (value[0..4] as floats, dirty byte, id: 25 bytes).
#pragma once

#include <array>
#include <map>

#include "game/ObjectSystem/iComponent.h"

namespace KVG {

class ObjectMan;

enum InventorySlot : U32 { II_MAIN_HAND = 0, II_OFF_HAND = 1, II_TORSO = 2, II_COUNT = 3 };
enum { INVENTORY_VALUE_COUNT = 5 };

class IInventoryItem {
public:
  virtual ~IInventoryItem() = default;
  // Indices outside 0-4 read 0 and write nothing.
  virtual F32 GetValue(S32 index) const = 0;
  virtual void SetValue(S32 index, F32 value) = 0;
  virtual S32 GetId() const = 0;
  virtual void SetId(S32 id) = 0;
  virtual void ClearId() = 0;
  virtual void SetDirty(bool dirty) = 0;
  virtual bool IsDirty() const = 0;
  virtual bool SaveToFile(FileStream &stream) = 0;
  virtual bool LoadFromFile(FileStream &stream) = 0;
};

class BaseInventoryItem : public IInventoryItem {
public:
  static bool IsValueIndex(S32 index) { return index >= 0 && index < INVENTORY_VALUE_COUNT; }
  F32 GetValue(S32 index) const override { return IsValueIndex(index) ? mValue[index] : 0.0f; }
  void SetValue(S32 index, F32 value) override;
  S32 GetId() const override { return mId; }
  void SetId(S32 id) override;
  void ClearId() override { mId = -1; }
  void SetDirty(bool dirty) override { mDirty = dirty; }
  bool IsDirty() const override { return mDirty; }
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;
  // Counts every change, for the per-connection replication.
  U32 GetVersion() const { return mVersion; }

private:
  F32 mValue[INVENTORY_VALUE_COUNT] = {};
  bool mDirty = false;
  S32 mId = -1;
  U32 mVersion = 1;
};

class ICmpInventoryData : public IDataComponentData {
public:
  typedef IDataComponentData Parent;
  DECLARE_CONOBJECT(ICmpInventoryData);
  static void initPersistFields();
  const char *GetComponentName() const override { return "Inventory"; }
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  // Reserved: written and read, never used.
  S32 mReserved = 0;
};

class CCmpInventoryData : public ICmpInventoryData {
public:
  typedef ICmpInventoryData Parent;
  DECLARE_CONOBJECT(CCmpInventoryData);
  static void initPersistFields() { Parent::initPersistFields(); }
};

class ICmpInventory : public IDataComponent {
public:
  typedef IDataComponent Parent;
  enum { ItemsMask = 0x40, InventoryObjectType = 0x4000000 };

  ICmpInventory();
  ~ICmpInventory() override;
  DECLARE_CONOBJECT(ICmpInventory);

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  void Update(F32 dt, S32 flag) override;
  S32 GetComponentId() const override { return CID_INVENTORY; }
  void InheritFrom(IComponent *other) override { CopyFrom(other); }
  void CopyFrom(IComponent *other) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;

  // The sum of one value over all items in key order.
  virtual F32 GetTotalValue(S32 index) const;

  // Null when the slot key has no item.
  BaseInventoryItem *GetItem(U32 key) const;
  S32 GetItemCount() const { return S32(mItems.size()); }
  void MarkItems() { setDirtyBits(ItemsMask); }
  // Values 0 and id -1; not marked.
  void ClearItem(U32 key);
  // Clears the slot, writes the data block's bonus pairs and the id.
  bool EquipImageProp(U32 key, S32 id, SimObject *imageProp);

protected:
  std::map<U32, BaseInventoryItem *> mItems;
  // Per connection: the item versions it was last sent.
  std::map<U32, std::map<U32, U32>> mSent;
  bool mHasUpdateMethod = false;
  bool mNeedsInitialize = true;
};

class CCmpInventory : public ICmpInventory {
public:
  typedef ICmpInventory Parent;
  DECLARE_CONOBJECT(CCmpInventory);

  static void RegisterComponent(ObjectMan *manager);
};

} // namespace KVG
