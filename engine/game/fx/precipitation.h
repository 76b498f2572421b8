// Rain and snow: a Precipitation keeps, on each client, a box of falling
// drops in front of the camera. Drops fall at their own speed, drift with the
// wind over their mass, wrap round the box as the camera moves and stop at
// the ground, where a short splash shows. The server object holds the
// settings; setPercentage changes the share of drops at once, modifyStorm
// over time. The drop count follows $pref::precipitationDensity.
#pragma once

#include "console/core/dynamicTypes.h"
#include "dgl/textureHandle.h"
#include "game/gameBase.h"

class AudioProfile;
class ShapeBase;

class PrecipitationData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(PrecipitationData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  AudioProfile *soundProfile = nullptr;
  S32 soundProfileId = 0; // received id, 0 = none
  StringTableEntry dropTexture = nullptr;
  StringTableEntry splashTexture = nullptr;
  F32 dropSize = 0.5f;
  F32 splashSize = 0.5f;
  S32 splashMS = 250;
  bool useTrueBillboards = true;
};

DefineConsoleType(TypePrecipitationDataPtr)

class Precipitation : public GameBase {
  typedef GameBase Parent;

public:
  enum MaskBits : U32 { DataMask = 0x20, PercentageMask = 0x40, StormMask = 0x80 };
  // Bounds of what a peer may send or a script may set.
  static constexpr S32 MaxDrops = 100000;

  struct Drop {
    F32 velocity = 0.0f;
    Point3F position{0, 0, 0};
    Point3F renderPosition{0, 0, 0};
    F32 turbulenceAngle = 0.0f;
    F32 mass = 1.0f;
    U32 textureIndex = 0;
    bool valid = false;
    bool falling = true;
    bool splashing = false;
    Point3F hitPosition{0, 0, -1000};
    U32 splashStart = 0;
    S32 splashFrame = 0;
  };

  Precipitation();
  ~Precipitation() override;
  DECLARE_CONOBJECT(Precipitation);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void onDeleteNotify(SimObject *object) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void processTick(const Move *move) override;
  void interpolateTick(F32 delta) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  void setPercentage(F32 percentage);
  // End share clamped to [0, 1], reached after ms.
  void modifyStorm(F32 percentage, U32 ms);

  // ---- client simulation, driven by processTick ----
  // Advances a running storm to the virtual time now and refills the drops.
  void advanceStorm(U32 now);
  // While the game is paused: the running storm's fade stands still from
  // its last advance to now.
  void holdStorm(U32 now);
  // Truncates or grows the drop list to density x numDrops x percentage.
  void fillDropList();
  // One tick of every drop and splash for a camera at camPos looking along
  // forward (unit) with a field of view in degrees.
  void simulate(const Point3F &camPos, const Point3F &forward, F32 fovDegrees, const Point3F &wind, U32 now);
  // The camera box: a box of boxWidth x boxWidth x boxHeight pushed a quarter
  // of its size along the view.
  void cameraBox(const Point3F &camPos, const Point3F &forward, Point3F &min, Point3F &max) const;
  void wrapDrop(Drop &drop, const Point3F &min, const Point3F &max, const Point3F &wind);
  void findDropCutoff(Drop &drop, const Point3F &wind);
  void spawnNewDrop(Drop &drop);
  // The sky's wind when it drives precipitation, else zero.
  Point3F getWindVelocity() const;

  const Vector<Drop *> &getDrops() const { return mDrops; }
  const Vector<Drop *> &getSplashes() const { return mSplashes; }
  F32 getPercentage() const { return mPercentage; }
  bool isStormActive() const { return mStormActive; }
  // Only splashes when the splash texture is there; tests can force it.
  void setSplashTextureLoaded(bool loaded) { mSplashLoaded = loaded; }

  // Script fields.
  F32 minSpeed = 1.5f, maxSpeed = 2.0f, minMass = 0.75f, maxMass = 0.85f;
  F32 maxTurbulence = 0.1f, turbulenceSpeed = 0.2f;
  bool rotateWithCamVel = true, useTurbulence = false;
  S32 numDrops = 5000;
  F32 boxWidth = 200.0f, boxHeight = 100.0f;
  bool doCollision = true;

private:
  // Holds the fields to what the simulation can use, with a warning.
  void checkFields();
  void freeDrops();
  void removeSplash(Drop *drop);
  void renderDrops(ShapeBase *camera);
  void renderSplashes(const MatrixF &eye);

  PrecipitationData *mPrecipData = nullptr;
  F32 mPercentage = 1.0f;
  bool mStormActive = false;
  U32 mStormStart = 0, mStormTotal = 0, mStormLast = 0;
  F32 mStormStartPct = 0.0f, mStormEndPct = 0.0f;
  Vector<Drop *> mDrops;
  Vector<Drop *> mSplashes; // newest first
  bool mSplashLoaded = false;
  U32 mSoundHandle = 0;
  TextureHandle mDropTexture, mSplashTexture;
  F32 mTexCoords[20][8];
};
