// KVG::ICmpCombat, KVG::CCmpCombat: the combat component (component id 8,
// interface 5): five attributes, each base x first modifier x second
// modifier plus the owner's bonus, a threat radius and named sound lists.
// KVG::CCmpCombatData is its data block ("audioList" fills the sound lists
// from "name : clip clip ...").
//
// Update form, after the base: per attribute flag + F32 first modifier
// (mask bit 6 + i), then per attribute flag + F32 second modifier (bit 11 + i).
// Saved record: per attribute F32 base, F32 first modifier, F32 second
// modifier; F32 threat radius.
#pragma once

#include "game/ObjectSystem/iComponent.h"
#include "src/kvg/List2D.h"

namespace KVG {

class ObjectMan;

enum CombatAttribute { CA_WeaponRange = 0, CA_WeaponStrength, CA_WeaponAccuracy, CA_ArmorRating, CA_RateOfFire, CA_COUNT };

class CCmpCombatData : public IDataComponentData {
public:
  typedef IDataComponentData Parent;

  CCmpCombatData();
  ~CCmpCombatData() override;
  DECLARE_CONOBJECT(CCmpCombatData);
  static void initPersistFields();
  const char *GetComponentName() const override { return "Combat"; }

  // Reads "name : clip clip ..." into the list of that name; false (with a
  // console line) when the text has no name.
  bool AddAudioList(const char *text);
  // A random clip of the list, or null.
  const char *GetRandomClip(const char *list) const { return static_cast<const char *>(mAudio.GetRandom(list)); }

  F32 mValues[CA_COUNT];
  F32 mMods[CA_COUNT];
  F32 mThreatRadius = 20.0f;
  F32 mThreatScalar = 1.0f;
  StringTableEntry mWeaponR = nullptr;
  StringTableEntry mWeaponL = nullptr;
  StringTableEntry mAudioInput = nullptr;

private:
  List2D mAudio;
};

class ICmpCombat : public IDataComponent {
public:
  typedef IDataComponent Parent;
  enum { FirstModMask = 1 << 6, SecondModMask = 1 << 11 };

  ICmpCombat();

  // base x modifiers + bonus; 0 for an index out of range.
  F32 GetAttribute(S32 index) const;
  void SetAttributeMod(S32 index, F32 value);
  void SetAttributeMod2(S32 index, F32 value);
  F32 GetThreatRadius() const { return mThreatRadius; }
  // May others attack the owner (the script function "IsAttackable").
  bool IsAttackable() const { return mAttackable; }
  void SetAttackable(bool on) { mAttackable = on; }
  static const char *GetAttributeName(S32 index);

  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;

protected:
  F32 mBase[CA_COUNT];
  F32 mMod[CA_COUNT];
  F32 mMod2[CA_COUNT];
  F32 mThreatRadius = 20.0f;
  bool mAttackable = true;
};

class CCmpCombat : public ICmpCombat {
public:
  typedef ICmpCombat Parent;

  DECLARE_CONOBJECT(CCmpCombat);
  // Also defines the $CA_ constants.
  static void initPersistFields();
  S32 GetComponentId() const override { return CID_COMBAT; }

  bool onAdd() override;
  void OnAttach() override;
  // A random clip of the data block's list to "AudioPlaySFX".
  void PlaySound(const char *list);

  static void RegisterComponent(ObjectMan *manager);
};

// Defines $CA_COUNT and the $CA_ attribute constants.
void RegisterCombatConstants();

} // namespace KVG
