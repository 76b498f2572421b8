// KVG::CCmpCommand: the command component (component id 9, interface 6),
// the command buttons of a game object; KVG::CCmpCommandData its data block,
// whose "addCommand" ("name [button index [tool disabled]]") opens a slot
// and "pushCommand" ("name") adds a command to the last slot.
//
// Transfer form, after the GameBaseData part: U32 slot count; per slot
// S32 button index, flag tool disabled, U32 command count, per command
// 12 bits data block id - 3. Saved record: the use list as a
// zero-terminated string.
#pragma once

#include <vector>

#include "game/ObjectSystem/iComponent.h"
#include "src/kvg/List.h"

namespace KVG {

class CommandData;
class ObjectMan;

struct CmdSlotEntry {
  virtual ~CmdSlotEntry() = default;
  bool isList = false;
  // CommandData pointers; data block ids between unpack and preload.
  List commands;
  S32 buttonIndex = -1;
  U8 toolDisabled = 0;
};

class ICmpCommandData : public IDataComponentData {
public:
  typedef IDataComponentData Parent;
  ~ICmpCommandData() override;

  S32 GetSlotCount() const { return S32(mSlots.size()); }
  CmdSlotEntry *GetSlot(S32 index) const
  {
    return index >= 0 && index < GetSlotCount() ? mSlots[size_t(index)] : nullptr;
  }
  void ClearSlots();

protected:
  std::vector<CmdSlotEntry *> mSlots;
};

class CCmpCommandData : public ICmpCommandData {
public:
  typedef ICmpCommandData Parent;

  DECLARE_CONOBJECT(CCmpCommandData);
  static void initPersistFields();
  const char *GetComponentName() const override { return "Command"; }

  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;
  bool preload(bool server, char errorBuffer[256]) override;

  // "addCommand" (kind 0) and "pushCommand" (kind 1).
  void Declare(S32 kind, const char *text);

  StringTableEntry mInput = nullptr;

private:
  // Set after an unpack until the preload has resolved the ids.
  bool mHoldsIds = false;
};

class ICmpCommand : public IDataComponent {
public:
  typedef IDataComponent Parent;

  ICmpCommand();
  bool onNewDataBlock(GameBaseData *dataBlock) override;

  ICmpCommandData *GetCommandData() const { return mCommandData; }
  CmdSlotEntry *GetSlot(S32 slot) const { return mCommandData ? mCommandData->GetSlot(slot) : nullptr; }
  // The index of a command of the slot's list drawn by the chances; 0 when
  // the slot is no list or no command has a chance.
  S32 GetRandomCommand(S32 slot) const;
  StringTableEntry GetUseList() const { return mUseList; }

  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;

  StringTableEntry mUseList;

protected:
  ICmpCommandData *mCommandData = nullptr;
};

class CCmpCommand : public ICmpCommand {
public:
  typedef ICmpCommand Parent;

  DECLARE_CONOBJECT(CCmpCommand);
  static void initPersistFields();
  S32 GetComponentId() const override { return CID_COMMAND; }

  bool onAdd() override;
  void onRemove() override;
  // On a client ghost: "OnUpdate" while the owner is the one selected
  // player object.
  void Update(F32 dt, S32 flag) override;

  static void RegisterComponent(ObjectMan *manager);
  // Whether the object database's selected group holds exactly the object.
  static bool IsOnlySelected(U32 object);
};

} // namespace KVG
