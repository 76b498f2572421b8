// Weather lightning: the lighter storm volume. The server times strikes by
// strikesPerMinute and sends each to every client as fractions of its box;
// a client draws a strike as three camera-facing quads (the bolt, a glow
// along it and a flash at the cloud end) for boltDeathAge seconds and plays
// thunder from the strike's nearest point to the listener after the sound's
// travel time (distance / 330 s). Only the position and scale travel:
// clients keep their own rate and bolt age.
#pragma once

#include "console/core/dynamicTypes.h"
#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "game/gameBase.h"
#include "math/mRandom.h"
#include "sim/netEvent.h"

class AudioProfile;

class WeatherLightningData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum { MaxStrikeTextures = 6, MaxFlashTextures = 4, MaxFuzzyTextures = 2, MaxThunders = 4 };
  DECLARE_CONOBJECT(WeatherLightningData);
  static void initPersistFields();
  bool onAdd() override;
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  StringTableEntry strikeTextureNames[MaxStrikeTextures] = {};
  StringTableEntry flashTextureNames[MaxFlashTextures] = {};
  StringTableEntry fuzzyTextureNames[MaxFuzzyTextures] = {};
  AudioProfile *strikeSound = nullptr;
  AudioProfile *thunderSounds[MaxThunders] = {};
  S32 strikeSoundId = -1;
  S32 thunderSoundIds[MaxThunders] = {-1, -1, -1, -1};

  TextureHandle strikeTextures[MaxStrikeTextures], flashTextures[MaxFlashTextures], fuzzyTextures[MaxFuzzyTextures];
  S32 numStrikeTextures = 0, numFlashTextures = 0, numFuzzyTextures = 0;
  S32 numThunders = 0;
};

DefineConsoleType(TypeWeatherLightningDataPtr)

class WeatherLightning : public GameBase {
  typedef GameBase Parent;

public:
  enum MaskBits : U32 { InitialUpdateMask = 0x4, ExtendedInfoBit = 0x10 };
  struct Strike {
    Point3F start{0, 0, 0}, end{0, 0, 0};
    F32 age = 0.0f, deathAge = 1.5f, flashDuration = 0.35f;
    S32 strikeTexture = 0, flashTexture = 0, fuzzyTexture = 0;
  };
  struct Thunder {
    S32 sound = -1;
    Point3F position{0, 0, 0};
    F32 delay = 0.0f;
    F32 wait = 0.0f; // the whole delay, for the console
  };

  WeatherLightning();
  DECLARE_CONOBJECT(WeatherLightning);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void processTick(const Move *move) override;
  void advanceTime(F32 dt) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  // The server's strike at a random point, posted to every client.
  void strikeRandomPoint();
  // A client strike at fractions of the box, heard by a listener there.
  void applyStrike(F32 fx, F32 fy, const Point3F &listener);
  // The point of the segment from end to start nearest p.
  static Point3F nearestPoint(const Point3F &start, const Point3F &end, const Point3F &p);
  static F32 thunderDelay(F32 distance) { return distance * 0.0030303f; }
  // Alphas of the bolt and the glow at an age, for a flash duration.
  static F32 boltAlpha(F32 age, F32 duration);
  static F32 glowAlpha(F32 age, F32 duration);

  const Vector<Strike> &getStrikes() const { return mStrikes; }
  const Vector<Thunder> &getThunders() const { return mThunders; }
  U32 getThundersPlayed() const { return mThundersPlayed; }
  U32 getServerStrikes() const { return mServerStrikes; }

  S32 strikesPerMinute = 9;
  F32 boltDeathAge = 1.5f;

private:
  void checkFields();
  void renderStrike(const Strike &strike, const Point3F &camera);

  WeatherLightningData *mWeatherData = nullptr;
  U32 mStrikeTimer = 0;
  U32 mServerStrikes = 0;
  U32 mThundersPlayed = 0;
  MRandomLCG mRandom;
  Vector<Strike> mStrikes;
  Vector<Thunder> mThunders;
};

class WeatherLightningStrikeEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  WeatherLightningStrikeEvent() = default;
  WeatherLightningStrikeEvent(WeatherLightning *lightning, F32 fx, F32 fy) : mLightning(lightning), mX(fx), mY(fy) {}
  DECLARE_CONOBJECT(WeatherLightningStrikeEvent);

  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;

  SimObjectPtr<WeatherLightning> mLightning;
  F32 mX = 0.5f, mY = 0.5f;
};
