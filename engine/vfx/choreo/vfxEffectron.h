// The effectron: a one-shot (or looping) choreographed effect. It plays one
// phrase of its data block's effect list on the server (the effects that
// run there) and, through its ghost, on every client (the client-side
// effects), kept in step by a small state block; it deletes itself when
// its effects are over. A client that zones in late plays it from the
// position the server has reached, when the data block allows.
#pragma once

#include <memory>

#include "vfx/choreo/vfxChoreographer.h"
#include "vfx/choreo/vfxEffectVector.h"

class vfxEffectronData : public vfxChoreographerData {
  typedef vfxChoreographerData Parent;

public:
  enum { MaxEffects = 1023 };
  DECLARE_CONOBJECT(vfxEffectronData);
  static void initPersistFields();
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;
  bool preload(bool server, char errorBuffer[256]) override;
  void gatherConstraintSpecs(std::vector<vfxConstraintDef> &specs) const;

  F32 duration = 0;
  S32 numLoops = 1;
  vfxEffectList effects;

  // Shared by the selectron data: an effect list's wire form and the
  // resolving of its ids on the client.
  static void packList(BitStream *stream, const vfxEffectList &list);
  static void unpackList(BitStream *stream, vfxEffectList &list);
  static void resolveList(vfxEffectList &list);
  // Adds the defined constraint specs of a list's wrappers.
  static void gatherListSpecs(const vfxEffectList &list, std::vector<vfxConstraintDef> &specs);

private:
  // The field slot the "add" fields write through (reached by its offset).
  [[maybe_unused]] vfxEffectWrapperData *addEffect = nullptr;
};
DefineConsoleType(TypevfxEffectronDataPtr)

class vfxEffectron : public vfxChoreographer {
  typedef vfxChoreographer Parent;

public:
  enum State : U8 { Inactive = 0, Active = 1, CleaningUp = 2, Done = 3, Late = 4 };
  enum Marks : U8 { MarkActivate = 1, MarkCleanup = 2, MarkDeactivate = 4, MarkInterrupt = 8 };
  enum MaskBits { MarksMask = 32, StateMask = 64, OffsetMask = 128 };

  vfxEffectron();
  ~vfxEffectron() override;
  DECLARE_CONOBJECT(vfxEffectron);

  static vfxEffectron *start(vfxEffectronData *data);

  bool onAdd() override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  void processTick(const Move *move) override;
  void advanceTime(F32 dt) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void markStateDirty() override;
  Point3F getEffectOffset() const override { return mEffectOffset; }

  void activate();
  void postMark(U32 kind);
  void setEffectOffset(const Point3F &offset);
  void setTimeFactor(F32 factor) { mTimeFactor = factor > 0 ? factor : 1.0f; }
  F32 getTimeFactor() const { return mTimeFactor; }

  U8 getState() const { return mState; }
  U8 getMarks() const { return mMarks; }
  F32 getElapsed() const { return mElapsed; }
  vfxPhrase *getPhrase() const { return mPhrase.get(); }
  vfxEffectronData *getEffectronData() const { return mData; }

private:
  void setupConstraints();
  void stepState(bool onServer);
  void startEffect(F32 t, bool late);
  void deactivate();

  vfxEffectronData *mData = nullptr;
  Point3F mEffectOffset{0, 0, 0};
  bool mConstraintsSetUp = false;
  U8 mState = Inactive;
  F32 mElapsed = 0;
  U8 mMarks = 0;
  vfxConstraintHandle mListener;
  std::unique_ptr<vfxPhrase> mPhrase;
  F32 mTimeFactor = 1;
};

// The position the client's listener stands at: the control camera's.
Point3F vfxListenerPosition();

// The "camera" and "listener" constraints every choreographer offers:
// named when it is made, and on the client bound to the connection's camera
// and the listener's position (the listener's handle is returned, to move
// with the camera).
void vfxDefineViewConstraints(vfxConstraintManager &mgr);
vfxConstraintHandle vfxBindViewConstraints(vfxConstraintManager &mgr);
