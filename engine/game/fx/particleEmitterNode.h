// ParticleEmitterNode: a placed scene object that keeps a particle emitter
// running at its position (a chimney's smoke, a fountain, a fire). Made on
// the server with a ParticleEmitterNodeData and an `emitter`, ghosted to
// clients, where each node owns one ParticleEmitter that it feeds every
// frame along its up axis. A server node can be attached to another game
// object: it follows it at an offset and deletes itself when that object
// goes.
//
// Update form after the GameBase part (every update): transform 16 x F32 |
// scale 3 x F32 | flag [emitter id - 3 (12)]
#pragma once

#include "game/fx/particleEmitter.h"

class ParticleEmitterNodeData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  DECLARE_CONOBJECT(ParticleEmitterNodeData);
  static void initPersistFields();
  bool onAdd() override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  F32 timeMultiple = 1.0f; // speed of emission time
};

class ParticleEmitterNode : public GameBase {
  typedef GameBase Parent;

public:
  ParticleEmitterNode();
  ~ParticleEmitterNode() override;
  DECLARE_CONOBJECT(ParticleEmitterNode);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void onGroupAdd() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void processTick(const Move *move) override;
  void advanceTime(F32 dt) override;

  // A client node swaps its emitter; the old one finishes its particles.
  // Server nodes have none: nothing happens.
  void setEmitterDataBlock(ParticleEmitterData *data);
  // Server nodes only.
  void attachToObject(GameBase *object, const Point3F &offset);
  void detachFromObject();

  ParticleEmitterData *getEmitterDataBlock() { return emitterBlock(); }
  ParticleEmitter *getEmitter() const { return mEmitter; }
  GameBase *getAttachedObject() const { return mAttachedObject; }
  bool isAttached() const { return mAttached; }
  const Point3F &getAttachOffset() const { return mAttachOffset; }

  void onStaticModified(const char *slotName) override;

private:
  ParticleEmitter *makeEmitter(ParticleEmitterData *data);
  // The emitter block, none once it was deleted.
  ParticleEmitterData *emitterBlock();
  void setEmitterBlock(ParticleEmitterData *data);

  ParticleEmitterNodeData *mNodeData = nullptr;
  ParticleEmitterData *mEmitterDatablock = nullptr;
  // Follows the field; cleared when the block is deleted.
  SimObjectPtr<ParticleEmitterData> mEmitterGuard;
  bool mEmitterFieldSet = false;
  S32 mEmitterDatablockId = 0;
  F32 mVelocity = 1.0f;
  SimObjectPtr<GameBase> mAttachedObject; // cleared when that object goes
  Point3F mAttachOffset{0.0f, 0.0f, 0.0f};
  bool mAttached = false;
  SimObjectPtr<ParticleEmitter> mEmitter;
};
