// KVG::CommandData: the data block of one command button (script class
// "CommandData"), and the command system's script constants.
//
// Transfer form, after the GameBaseData part: update code, select callback,
// the requirement list (flag present; U32 count; per entry flag + string),
// text, disabled text, selected text, description text, selector, disabled
// image, enabled icon, disabled icon (each flag non-null + string); icon
// offset x, y (each flag non-zero + S32); experience check (flag + string);
// gold cost (flag non-zero + S32); chance (F32, always). An integer whose
// flag is clear keeps the receiver's value.
#pragma once

#include "game/Message/commandIds.h"
#include "game/gameBase.h"
#include "math/mPoint.h"
#include "src/kvg/List.h"

namespace KVG {

// States of the input state machine ($CSS_), in the machine's order.
enum { CSS_WAIT = 0, CSS_SELECT, CSS_DRAG, CSS_TARGET, CSS_EXECUTE, CSS_COUNT, CSS_INVALID };

class CommandData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  CommandData();
  ~CommandData() override;
  DECLARE_CONOBJECT(CommandData);
  static void initPersistFields();

  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  S32 GetReqCount() const { return mRequirements ? mRequirements->GetCount() : 0; }
  // Empty when there is no such entry.
  const char *GetReq(S32 index) const;
  // Appends an interned (case-kept) requirement; an empty text adds nothing.
  void AddRequirement(const char *text);

  StringTableEntry mSelect = nullptr;
  StringTableEntry mUpdate = nullptr;
  List *mRequirements;
  StringTableEntry mRequireSlot = nullptr;
  StringTableEntry mText = nullptr;
  StringTableEntry mDisabledText = nullptr;
  StringTableEntry mSelectedText = nullptr;
  StringTableEntry mDescriptionText = nullptr;
  StringTableEntry mSelector = nullptr;
  StringTableEntry mDisableImage = nullptr;
  StringTableEntry mIconEnabled = nullptr;
  StringTableEntry mIconDisabled = nullptr;
  Point2I mIconOffset;
  StringTableEntry mXpCheck = nullptr;
  S32 mGoldCost = 0;
  F32 mChance = 0.0f;

private:
  static bool SetRequirement(void *object, const char *data);
};

// Defines the $CSC_, $CSS_ and per-state input constants (game start-up).
void RegisterCommandConstants();

} // namespace KVG
