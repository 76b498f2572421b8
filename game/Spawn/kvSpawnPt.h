// The mission's spawn points and the five point lists (one per kind: 0
// spawn and attack points, 1 hero, 2 scenario, 3 animal, 4 bandit points).
// A KVSpawnPt makes game objects on an endless timer, up to "spawnMax",
// around itself; attack points keep theirs hidden until an attack takes
// them (TakeObject). The lists are saved as one section of the saved game.
#pragma once

#include <vector>

#include "game/shapeBase.h"

namespace KVG {

class FileStream;
class KVEndlessTimer;
class KVGameObj;

enum PointKind { PK_SPAWN = 0, PK_HERO, PK_SCENARIO, PK_ANIMAL, PK_BANDIT, PK_COUNT };

class KVHeroPt : public ShapeBase {
  typedef ShapeBase Parent;

public:
  enum { SpawnPointObjectType = 1 << 22, TransformMask = 1 << 21, ScaleMask = 1 << 22 };
  KVHeroPt();
  DECLARE_CONOBJECT(KVHeroPt);
  static void initPersistFields() { Parent::initPersistFields(); }
  bool onAdd() override;
  void onRemove() override;
  void setTransform(const MatrixF &mat) override;
  void setScale(const Point3F &scale) override;
  // After the shape base's part: flag, transform (bit 21); flag, scale (bit 22).
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  virtual S32 GetPointKind() const { return PK_HERO; }
  virtual bool SaveToFile(FileStream &) { return true; }
  virtual bool LoadFromFile(FileStream &) { return true; }

private:
  bool mListed = false;
  bool mLinked = false;
};

class KVScenarioPt : public KVHeroPt {
  typedef KVHeroPt Parent;

public:
  DECLARE_CONOBJECT(KVScenarioPt);
  static void initPersistFields() { Parent::initPersistFields(); }
  S32 GetPointKind() const override { return PK_SCENARIO; }
};

class KVSpawnPt : public KVHeroPt {
  typedef KVHeroPt Parent;

public:
  KVSpawnPt();
  ~KVSpawnPt() override;
  DECLARE_CONOBJECT(KVSpawnPt);
  static void initPersistFields();
  bool onAdd() override;
  void onRemove() override;
  S32 GetPointKind() const override { return PK_SPAWN; }
  bool SaveToFile(FileStream &stream) override;
  bool LoadFromFile(FileStream &stream) override;

  // Makes one object; false when full, without datablocks or when the
  // script gives no game object.
  virtual bool Spawn();
  S32 GetSpawnedCount();
  KVGameObj *GetSpawnedObject(S32 index);
  bool HoldsObject(SimObjectId id);
  KVEndlessTimer *GetTimer() const;
  void RebuildDatablocks();
  S32 GetDatablockCount() const { return S32(mDatablocks.size()); }

protected:
  void Prune();

  std::vector<SimObjectPtr<KVGameObj>> mSpawned;
  StringTableEntry mSpawnData;
  StringTableEntry mSpawnSkin;
  StringTableEntry mSpawnCallback;
  F32 mSpawnTime = 30.0f;
  S32 mSpawnMax = 1;
  F32 mSpawnRadius = 5.0f;
  S32 mSpawnTeam = 0;
  SimObjectPtr<KVEndlessTimer> mTimer;
  std::vector<SimObjectPtr<SimObject>> mDatablocks;
};

class KVAttackPt : public KVSpawnPt {
  typedef KVSpawnPt Parent;

public:
  KVAttackPt();
  DECLARE_CONOBJECT(KVAttackPt);
  static void initPersistFields() { Parent::initPersistFields(); }
  bool Spawn() override;
  // Takes the waiting object at the index out of the list, fades it in
  // over the time and shows it; its id, 0 for an index out of range.
  S32 TakeObject(S32 index, F32 fadeTime);
};

class KVAnimalPt : public KVAttackPt {
  typedef KVAttackPt Parent;

public:
  DECLARE_CONOBJECT(KVAnimalPt);
  static void initPersistFields() { Parent::initPersistFields(); }
  S32 GetPointKind() const override { return PK_ANIMAL; }
};

class KVBanditPt : public KVAttackPt {
  typedef KVAttackPt Parent;

public:
  DECLARE_CONOBJECT(KVBanditPt);
  static void initPersistFields() { Parent::initPersistFields(); }
  S32 GetPointKind() const override { return PK_BANDIT; }
};

class KVPointManager : public SimObject {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(KVPointManager);

  static bool AddPoint(KVHeroPt *point);
  static void RemovePoint(KVHeroPt *point);
  // Null outside 0..4.
  static const std::vector<KVHeroPt *> *GetPointList(S32 kind);
  static S32 GetPointIndex(S32 kind, SimObjectId id);
  static SimObjectId GetPointId(S32 kind, S32 index);
  static SimObjectId GetSpawnPtContaining(SimObjectId object);
  static bool SaveAll(FileStream &stream);
  static bool LoadAll(FileStream &stream);
};

} // namespace KVG
