// Decals: flat textured quads laid just above a surface (scorch marks,
// marks dropped by scripts and decal projectors). The client's one
// DecalManager adds them, ages them, fades them over the last quarter of
// their life, drops them when they expire or when room is needed, and draws
// them in one batch (sort kind Begin) right after the opaque objects,
// sorted so that each data block's texture is bound once per run.
//
// DecalData stream form: sizeX F32, sizeY F32, textureName (stream string,
// at most 255), SelfIlluminated 1 byte, LifeSpan 4 bytes.
#pragma once

#include "console/sim/simDatablock.h"
#include "dgl/textureHandle.h"
#include "sim/sceneObject.h"

class DecalData : public SimDataBlock {
  typedef SimDataBlock Parent;

public:
  DECLARE_CONOBJECT(DecalData);
  DecalData();
  ~DecalData() override;
  static void initPersistFields();

  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;
  bool preload(bool server, char errorBuffer[256]) override;

  F32 sizeX = 1.0f;
  F32 sizeY = 1.0f;
  StringTableEntry textureName;
  bool selfIlluminated = false;
  S32 lifeSpan; // ms, compared as unsigned
  TextureHandle textureHandle;
};

DefineConsoleType(TypeDecalDataPtr)

struct DecalRecord {
  DecalData *data;
  Point3F corners[4];
  U32 ownerKey; // decals added with a key
  bool keyed;
  U32 startTime; // virtual clock, ms
  F32 alpha;
  DecalRecord *next; // free list
};

class DecalManager : public SceneObject {
  typedef SceneObject Parent;

public:
  enum { BlockSize = 256 };

  DECLARE_CONOBJECT(DecalManager);
  DecalManager();
  ~DecalManager() override;
  static void consoleInit();

  void addSimpleDecal(const Point3F *point, Point3F normal, DecalData *data);
  void addDecal(const Point3F *point, const Point3F *orientation, Point3F normal, const Point3F *scale,
                DecalData *data);
  void addKeyedDecal(const Point3F *point, const Point3F *orientation, Point3F normal, const Point3F *scale,
                     DecalData *data, U32 ownerKey);
  void removeDecalsByKey(U32 ownerKey);
  void dataDeleted(DecalData *data);

  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  U32 getDecalCount() const { return U32(mDecals.size()); }
  const DecalRecord *getDecal(U32 index) const { return mDecals[index]; }
  U32 getBlockCount() const { return U32(mBlocks.size()); }

  static bool smDecalsOn;
  static S32 smMaxNumDecals;
  static S32 smDecalTimeout;

private:
  DecalRecord *allocDecal();
  void freeDecal(DecalRecord *decal);
  void evictDecal();
  // Room for one more; false when decals are refused (maximum 0).
  bool makeRoom();
  void addDecalWithKey(const Point3F *point, const Point3F *orientation, Point3F normal, const Point3F *scale,
                       DecalData *data, U32 ownerKey, bool keyed);
  void renderDecals();

  Vector<DecalRecord *> mDecals;
  bool mSortNeeded = false;
  Vector<DecalRecord *> mBlocks;
  DecalRecord *mFreeList = nullptr;
};

// The engine main's decal manager, null outside the game's lifetime.
extern DecalManager *gDecalManager;
