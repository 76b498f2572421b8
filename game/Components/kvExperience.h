// Experience items and the experience manager.
//
// KVG::KVExperience (script class "KVExperience") is one item of the buy
// dialog: tab, texts, costs in experience, gold, wood and stone, up to five
// requirements with check boxes and flags that hide parts of it until the
// player can afford it. Only the check, sold and hide flags reach clients
// (bits 4, 8 and 16).
//
// KVG::KVExperienceManager (script class "KVExperienceManager", named
// "ExperienceManager" by the scripts) lists the items of each tab 0-3 in the
// order they were added, saves and loads their state, and on a client calls
// "UpdateMessages" on every advance of the tick clock. Items find it by that
// name when they are added and when they are removed.
//
// Saved form of an item: reqCheck0-4 (5 bytes), hideExp, hideGold, hideWood,
// hideName, hideImage, hideDesc (6 bytes), hideReq0-4 (5 bytes), sold (1
// byte), xpCheck (string). Of the manager: per tab the item count, then each
// item's saved form; ids that name no item any more are left out.
#pragma once

#include <vector>

#include "core/iTickable.h"
#include "sim/sceneObject.h"

namespace KVG {

class FileStream;
class KVResource;

class KVExperience : public SceneObject {
  typedef SceneObject Parent;

public:
  enum { TAB_COUNT = 4, REQ_COUNT = 5 };
  enum MaskBits { ReqCheckMask = 4, SoldMask = 8, HideMask = 16 };

  KVExperience();
  DECLARE_CONOBJECT(KVExperience);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream, bool apply);

  // Reveals what the resources now afford.
  void Update(KVResource *resource);
  void SetSold(bool sold);
  void SetReqCheck(S32 index, bool value);
  // One hide flag; marks bit 16 on the server when it changed.
  void SetHidden(bool &flag, bool value);
  static bool IsReqIndex(S32 index) { return index >= 0 && index < REQ_COUNT; }

  S32 mTab = 0;
  StringTableEntry mItemName;
  StringTableEntry mDesc;
  StringTableEntry mObject;
  S32 mExpCost = 0, mGoldCost = 0, mWoodCost = 0, mStoneCost = 0;
  StringTableEntry mImage;
  bool mLocked = false;
  bool mSold = false;
  bool mHideName = false, mHideDesc = false, mHideExp = false, mHideGold = false, mHideWood = false,
       mHideImage = false;
  StringTableEntry mXpCheck;
  StringTableEntry mReqDesc[REQ_COUNT];
  bool mReqCheck[REQ_COUNT] = {};
  bool mHideReq[REQ_COUNT] = {};

private:
  // Marks on the server only.
  void Mark(U32 bits);
};

class KVExperienceManager : public SceneObject, public ITickable {
  typedef SceneObject Parent;

public:
  KVExperienceManager();
  DECLARE_CONOBJECT(KVExperienceManager);

  bool onAdd() override;
  void onRemove() override;
  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadXPCheck(FileStream &stream, bool apply);

  void interpolateTick(F32) override {}
  void processTick() override {}
  void advanceTime(F32 timeDelta) override;

  void AddItem(S32 tab, U32 id);
  void RemoveItem(U32 id);
  // Items of the tab that still exist, in list order.
  std::vector<KVExperience *> GetItems(S32 tab) const;
  S32 GetCount(S32 tab) const;
  // 0 outside the list or for an id that names no item.
  U32 GetExperience(S32 tab, S32 index) const;
  void MarkUpdate() { setDirtyBits(8); }

  // The manager the items belong to: the object named "ExperienceManager".
  static KVExperienceManager *Find();

private:
  std::vector<U32> mTabs[KVExperience::TAB_COUNT];
};

} // namespace KVG
