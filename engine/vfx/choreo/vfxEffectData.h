// The effect data blocks of the effects that make no object of their own
// (animation clip and lock, camera shake, damage, script event) or whose
// object belongs to another area (machine guns fire projectiles, volume
// lights are light objects). The adapters in vfxAdapters.h play them.
#pragma once

#include "game/gameBase.h"
#include "game/lighting/lkLightObject.h"
#include "math/mColor.h"
#include "math/mPoint.h"

// A forward declaration is enough for the pointer member below; the .cpp includes the full class,
// which its dynamic_cast needs.
class ProjectileData;

// Describes one animation clip to play. The four booleans are what script sets, while the Flags
// word is their form on the wire.
class vfxAnimClipData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  // One bit per boolean, so that they combine in a single word: ignoreDisabled with lockAnimation
  // is 0x1 | 0x8 = 0x9. The values are part of the stream format and must agree on both ends.
  enum Flags : U32 { IgnoreDisabled = 0x1, IgnoreEnabled = 0x2, TreatAsDeath = 0x4, LockAnimation = 0x8 };
  vfxAnimClipData();
  DECLARE_CONOBJECT(vfxAnimClipData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  // Set by the constructor and later replaced by string table entries, so the class never frees
  // it.
  StringTableEntry clipName;
  F32 rate = 1.0f;
  F32 transitionTime = 0.12f;
  bool ignoreDisabled = false;
  bool ignoreEnabled = false;
  bool treatAsDeathAnim = false;
  bool lockAnimation = false;
  // The word from the wire; packing ORs the booleans into it.
  U32 clipFlags = 0;
};
DefineConsoleType(TypevfxAnimClipDataPtr)

class vfxAnimLockData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  // Adds no fields and therefore no packing of its own. Its class alone is the information:
  // vfxEffectWrapperData::effectTypeOf recognises it by dynamic_cast.
  DECLARE_CONOBJECT(vfxAnimLockData);
};
DefineConsoleType(TypevfxAnimLockDataPtr)

class vfxCameraShakeData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(vfxCameraShakeData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  // These defaults hold for a block whose script leaves the fields out, and they are sent like set
  // values.
  Point3F frequency{10, 10, 10};
  Point3F amplitude{1, 1, 1};
  F32 radius = 10.0f;
  F32 falloff = 10.0f;
};
DefineConsoleType(TypevfxCameraShakeDataPtr)

class vfxDamageData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  vfxDamageData();
  DECLARE_CONOBJECT(vfxDamageData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  StringTableEntry label;
  StringTableEntry flavor;
  F32 directDamage = 0;
  // Sent as a single signed byte, which limits it to -128 to 127.
  S8 directDamageRepeats = 1;
  F32 areaDamage = 0;
  F32 areaDamageRadius = 0;
  F32 areaDamageImpulse = 0;
};
DefineConsoleType(TypevfxDamageDataPtr)

class vfxScriptEventData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  vfxScriptEventData();
  DECLARE_CONOBJECT(vfxScriptEventData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  // Both entries start as the shared empty name and not as null, so packing can hand them to
  // writeString without a test.
  StringTableEntry methodName;
  StringTableEntry scriptData;
};
DefineConsoleType(TypevfxScriptEventDataPtr)

class vfxMachineGunData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(vfxMachineGunData);
  static void initPersistFields();
  // Overridden to refuse registration when the projectile's id would not fit the stream.
  bool onAdd() override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  // A reference to another data block, not owned here. It crosses the wire as an id and is looked
  // up again on arrival.
  ProjectileData *projectile = nullptr;
  // The default of 60 means one round per second.
  S32 roundsPerMinute = 60;
};
DefineConsoleType(TypevfxMachineGunDataPtr)

class vfxVolumeLightData : public lkLightObjectData {
  typedef lkLightObjectData Parent;

public:
  vfxVolumeLightData();
  DECLARE_CONOBJECT(vfxVolumeLightData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  StringTableEntry texture;
  F32 lpDistance = 8.0f;
  F32 shootDistance = 15.0f;
  F32 xExtent = 6.0f;
  F32 yExtent = 6.0f;
  // Signed 32-bit integers, matching the TypeS32 fields and the width used in the stream.
  S32 subdivideU = 32;
  S32 subdivideV = 32;
  // Sent with one byte per channel, so each channel must stay in 0 to 1. The default alpha of 0.2
  // travels as 51.
  ColorF footColour{1, 1, 1, 0.2f};
  ColorF tailColour{0, 0, 0, 0};
};

// Byte-wise wire helpers of the effect data blocks.
namespace vfxWire {
// The read and write functions come in pairs and must be used as such: a boolean is one byte, and
// a colour is four bytes in red, green, blue, alpha order.
void writeBool(BitStream *stream, bool b);
bool readBool(BitStream *stream);
void readString(BitStream *stream, StringTableEntry &s);
void writeColourBytes(BitStream *stream, const ColorF &c);
void readColourBytes(BitStream *stream, ColorF &c);
} // namespace vfxWire
