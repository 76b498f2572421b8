// Lightning: a storm volume (the object's scaled box) from which bolts strike
// the ground. The server times strikes by strikesPerMinute; on a client each
// strike is three branching, flickering bolts that fade out, and its thunder
// follows after the sound's travel time (distance / 330 s).
#pragma once

#include "console/core/dynamicTypes.h"
#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "game/gameBase.h"
#include "sim/netEvent.h"
#include "math/mColor.h"
#include "math/mRandom.h"

class AudioProfile;

class LightningData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum { MaxThunders = 8, MaxTextures = 8 };
  DECLARE_CONOBJECT(LightningData);
  static void initPersistFields();
  bool onAdd() override;
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  AudioProfile *thunderSounds[MaxThunders] = {};
  StringTableEntry strikeTextures[MaxTextures] = {};
  AudioProfile *strikeSound = nullptr;
  // Received ids, -1 for none.
  S32 thunderSoundIds[MaxThunders] = {-1, -1, -1, -1, -1, -1, -1, -1};
  S32 strikeSoundId = -1;
  // Set thunder sounds, first after preload.
  S32 numThunders = 0;
  TextureHandle textures[MaxTextures];
};

DefineConsoleType(TypeLightningDataPtr)

// Up to 10 points from a start to an end, each turned at most maxAngle
// degrees from the one before.
struct BoltNodeSet {
  enum { MaxNodes = 10 };
  struct Node {
    Point3F point{0, 0, 0};
    Point3F dirToEnd{0, 0, 0};
  };
  Node nodes[MaxNodes];
  Point3F start{0, 0, 0}, end{0, 0, 0};
  U32 numNodes = 0;
  F32 maxAngle = 0.0f;

  void scatterNodes(const Point3F &start, const Point3F &end, U32 count, F32 maxAngle);
};

struct StrikeBolt {
  BoltNodeSet majorNodes;
  Vector<BoltNodeSet> minorNodes;
  Vector<StrikeBolt> branches;
  F32 lifetime = 1.0f, elapsed = 0.0f, fadeTime = 0.2f;
  bool fading = false;
  F32 fadePercent = 0.0f;
  bool isRendered = false;
  F32 renderTime = 0.0f;
  F32 width = 0.1f;
  Point3F startPoint{0, 0, 0}, endPoint{0, 0, 0};
  U32 numMajorNodes = 10, numMinorNodes = 4;
  F32 maxMajorAngle = 30.0f, maxMinorAngle = 15.0f;

  void build();
  void rebuildMinorSets();
  void seedBranches();
  void addBranch(const Point3F &start, const Point3F &end, S32 depth, F32 width);
  void advance(F32 dt);
  // The bolt and its branches as triangle strips facing the camera; the
  // minor sets are scattered anew each frame until the bolt fades.
  void draw(const Point3F &camera, bool parentFading = false);
  // Bolts and branches in the tree (this one included).
  U32 countBolts() const;
};

// The steps both storm volumes share: the unit box, the world box and the
// scene on add, and one translucent image of sort kind End per state.
void addStormToScene(SceneObject *storm);
bool prepStormRenderImage(SceneObject *storm, SceneState *state, U32 stateKey, bool takesPass);

class Lightning : public GameBase {
  typedef GameBase Parent;

public:
  enum MaskBits : U32 { InitialUpdateMask = 0x4, ExtendedInfoBit = 0x10 };
  struct Strike {
    F32 x = 0.0f, y = 0.0f;
    F32 deathAge = 1.6f, currentAge = 0.0f;
    StrikeBolt bolts[3];
  };

  Lightning();
  DECLARE_CONOBJECT(Lightning);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void processTick(const Move *move) override;
  void interpolateTick(F32 delta) override;
  void advanceTime(F32 dt) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  // The server's random strike: two fractions of the storm box, posted to
  // every client connection.
  void strikeRandomPoint();
  // What a strike event brings a client: finds the ground under the point and
  // the listener, then strikes.
  void receiveStrike(F32 fx, F32 fy, SceneObject *target);
  // A client strike at fractions of the storm box and a ground height, heard
  // by a listener at camera (null: no thunder).
  void applyStrike(F32 fx, F32 fy, F32 groundZ, const Point3F *camera);
  // Seconds the thunder of a strike takes over that horizontal distance.
  static F32 thunderDelay(F32 distance) { return distance * 0.0030303f; }

  const Vector<Strike *> &getStrikes() const { return mStrikes; }
  const Vector<F32> &getPendingThunders() const { return mThunders; }
  U32 getServerStrikes() const { return mServerStrikes; }
  U32 getThundersPlayed() const { return mThundersPlayed; }
  U32 getStrikeSoundsPlayed() const { return mStrikeSoundsPlayed; }

  S32 strikesPerMinute = 12;
  F32 strikeWidth = 2.5f, strikeRadius = 20.0f;
  ColorF color{1, 1, 1, 1}, fadeColor{0.1f, 0.1f, 1, 1};
  F32 chanceToHitTarget = 0.5f, boltStartRadius = 20.0f;
  bool useFog = true;

private:
  void checkFields();
  void playThunder();

  LightningData *mLightningData = nullptr;
  U32 mStrikeTimer = 0;
  U32 mServerStrikes = 0;
  U32 mThundersPlayed = 0;
  U32 mStrikeSoundsPlayed = 0;
  MRandomLCG mThunderRandom;
  Vector<Strike *> mStrikes; // newest first
  Vector<F32> mThunders;     // seconds left
};

// A strike from the server: the lightning, an optional target and the strike
// point as fractions of the storm box.
class LightningStrikeEvent : public NetEvent {
  typedef NetEvent Parent;

public:
  LightningStrikeEvent() = default;
  LightningStrikeEvent(Lightning *lightning, F32 fx, F32 fy) : mLightning(lightning), mX(fx), mY(fy) {}
  DECLARE_CONOBJECT(LightningStrikeEvent);

  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  void process(NetConnection *connection) override;

  SimObjectPtr<Lightning> mLightning;
  SimObjectPtr<SceneObject> mTarget;
  F32 mX = 0.5f, mY = 0.5f;
};
