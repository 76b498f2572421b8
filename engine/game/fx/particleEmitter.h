// ParticleEmitter: a client-side object that throws out particles of the
// kinds its ParticleEmitterData names, moves them every frame under drag,
// wind, gravity and their own acceleration, fades their colour and size
// through their keys and draws them as textured quads (particleRender.cpp).
// Owners (emitter nodes, images, explosions, debris, splashes, effects) make
// and register one, call an emission operation every frame and, when done,
// deleteWhenEmpty: it then deletes itself on the tick after its last
// particle dies. Emitters are never ghosted; they belong to the connection
// to the server, so they go with it.
#pragma once

#include <vector>

#include "game/fx/particleData.h"
#include "game/fx/particleEngine.h"
#include "game/gameBase.h"
#include "vfx/util/vfxCurves.h"

// The path emitter type reads the effects framework's path blocks through
// this hook, which that framework fills at start-up.
struct ParticlePathHooks {
  // The points and multiplier of a path block; false when it is none.
  bool (*readPath)(SimDataBlock *block, std::vector<Point3F> &points, F32 &mult) = nullptr;
};
ParticlePathHooks &particlePathHooks();

class ParticleEmitter : public GameBase {
  typedef GameBase Parent;

public:
  typedef ::Particle Particle;

  // The live particles, newest first, for iteration.
  class ParticleList {
  public:
    struct Iterator {
      const Particle *p;
      const Particle &operator*() const { return *p; }
      const Particle *operator->() const { return p; }
      Iterator &operator++()
      {
        p = p->next;
        return *this;
      }
      bool operator!=(const Iterator &o) const { return p != o.p; }
    };
    explicit ParticleList(const Particle *head) : mHead(head) {}
    Iterator begin() const { return {mHead}; }
    Iterator end() const { return {nullptr}; }
    U32 size() const
    {
      U32 n = 0;
      for (const Particle *p = mHead; p; p = p->next)
        n++;
      return n;
    }
    bool empty() const { return mHead == nullptr; }
    const Particle &operator[](U32 index) const
    {
      const Particle *p = mHead;
      while (index-- > 0)
        p = p->next;
      return *p;
    }

  private:
    const Particle *mHead;
  };

  ParticleEmitter();
  ~ParticleEmitter() override;
  DECLARE_CONOBJECT(ParticleEmitter);

  bool onAdd() override;
  void onRemove() override;
  void setTransform(const MatrixF &mat) override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  // Its block or a kind deleted: their particles go; without its block it
  // goes on the next tick.
  void onDeleteNotify(SimObject *object) override;
  void processTick(const Move *move) override;
  void advanceTime(F32 dt) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;

  // ---- emission; the axis is not used ----
  // From start to end for ms, the geometry from the emitter's transform.
  void emitParticlesBetween(const Point3F &start, const Point3F &end, const Point3F &axis, const Point3F &velocity,
                            U32 ms);
  // From the last position (when asked and known) to the point.
  void emitParticles(const Point3F &point, bool useLastPosition, const Point3F &axis, const Point3F &velocity,
                     U32 ms);
  // Sets the point that particles of constrainPos kinds follow; the
  // geometry from the given transform.
  void emitParticlesAt(const MatrixF &transform, const Point3F &point, const Point3F &velocity, U32 ms);
  // count particles at once round the point, within radius.
  void emitParticleBurst(const Point3F &point, const Point3F &normal, F32 radius, const Point3F &velocity,
                         U32 count);

  // Deletes itself on the tick after its last particle dies (the next one
  // when it has none).
  void deleteWhenEmpty();
  void setSizes(const F32 sizes[4]);
  void setColors(const ColorF colors[4]);
  // A fixed box that emission leaves alone (the effects framework's).
  void setForcedObjBox(const Box3F &box);

  ParticleList getParticles() const { return ParticleList(mParticleListHead); }
  U32 getPathCount() const { return U32(mPaths.size()); }
  ParticleEmitterData *getEmitterData() const { return mDataBlock; }
  bool isDeletingWhenEmpty() const { return mDeleteWhenEmpty; }
  bool isDeletingOnTick() const { return mDeleteOnTick; }
  // True once the emitter's own lifetime has run out.
  bool lifetimeOver() const { return mLifetimeMS >= 1 && mElapsedMS > mLifetimeMS; }
  S32 getLifetime() const { return mLifetimeMS; }
  U32 getInternalClock() const { return mInternalClock; }
  U32 getNextParticleTime() const { return mNextParticleTime; }
  const Point3F &getConstraintPoint() const { return mConstraintPos; }
  const F32 *getSizes() const { return mSizes; }
  const ColorF *getColors() const { return mColors; }
  F32 getFade() const { return mFade; }
  void setFade(F32 fade) { mFade = fade; }
  // The lighting decided for the last drawn frame.
  bool wasLit() const { return mLitThisFrame; }

private:
  void setupEmitterGeometry(const MatrixF &transform);
  void emitAlongSegment(const Point3F &start, const Point3F &end, const Point3F &velocity, U32 ms);
  void addTypedParticle(const Point3F &position, const Point3F &velocity, U32 age);
  void addParticle(const Point3F &position, const Point3F &axis, const Point3F &velocity, const Point3F &side,
                   U32 age);
  void addVectorParticle(const Point3F &position, const Point3F &axis, const Point3F &velocity, U32 age);
  void addConeParticle(const Point3F &position, const Point3F &velocity, U32 age);
  void addDiscParticle(const Point3F &position, const Point3F &velocity, U32 age);
  void addPathParticle(const Point3F &position, const Point3F &velocity, U32 age);
  // A new particle at the head of the list with its kind chosen; null
  // without kinds.
  Particle *newParticle();
  // One path over the times 0 to 1 per path block of the data.
  void initPaths();
  // Frees the newest particle when it is dead at birth, else brings it to
  // its age; true when it lives.
  bool settleNewest(U32 age);
  void freeParticle(Particle *particle, Particle *previous);
  void freeAllParticles();
  // Told when the block goes (once for each).
  void watch(SimObject *block);
  bool updateBBox();
  void joinScene();

  // Drawing (particleRender.cpp).
  void setupLighting();
  void setParticleColor(const Particle &particle);
  void renderBillboard(const Particle &particle, const MatrixF &camera);
  void renderOrientedParticle(const Particle &particle, const Point3F &cameraPosition);

  ParticleEmitterData *mDataBlock = nullptr;
  // The blocks it is told of when deleted: its own and the kinds it threw.
  Vector<SimObject *> mWatched;
  bool mLitThisFrame = false;
  bool mLastLightingState = false;
  TextureHandle mWhiteTexture;
  bool mBoxChanged = true;
  Particle *mParticleListHead = nullptr;
  // The pool generation the list's particles came from.
  U32 mPoolGeneration = 0;
  U32 mInternalClock = 0;
  U32 mNextParticleTime = 0;
  Point3F mLastPosition{0.0f, 0.0f, 0.0f};
  bool mHasLastPosition = false;
  bool mDeleteWhenEmpty = false;
  bool mDeleteOnTick = false;
  S32 mLifetimeMS = 0;
  S32 mElapsedMS = 0;
  F32 mSizes[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  ColorF mColors[4];
  F32 mFade = 1.0f;
  Point3F mVector{0.0f, 0.0f, 1.0f};
  Point3F mVectorNormal{0.0f, 0.0f, 1.0f};
  Point3F mConeAxis{0.0f, 0.0f, 1.0f};
  Point3F mConeSpread1{0.0f, 0.0f, 1.0f};
  Point3F mConeSpread2{0.0f, 0.0f, 1.0f};
  Point3F mDiscAxis{0.0f, 0.0f, 1.0f};
  Point3F mDiscRadius{1.0f, 0.0f, 0.0f};
  Point3F mConstraintPos{0.0f, 0.0f, 0.0f};
  bool mForcedObjBox = false;
  struct EmitterPath {
    vfxPath3D path;
    F32 mult = 1.0f;
    std::vector<Point3F> points; // as the block gives them
  };
  std::vector<EmitterPath> mPaths;
};
