// Constraint source texts: the short texts that name where an effect
// plays ("camera", "#scene.Tower.mount0", "#effect.Bolt.#center",
// "listener.#history(0.5/20)"), their handles, and the history buffers that
// let an effect follow its target with a lag.
#pragma once

#include <vector>

#include "core/stringTable.h"
#include "math/mMatrix.h"
#include "platform/types.h"

struct vfxConstraintDef {
  enum Kind : S32 {
    Undefined = 0,
    Predefined = 1,
    SceneObject = 2,
    Effect = 3,
    Ghost = 4,
  };
  S32 kind = Undefined;
  StringTableEntry sourceName;
  StringTableEntry nodeName;
  F32 historyTime = 0;
  U8 sampleRate = 30;
  bool runsOnServer = false;
  bool runsOnClient = false;
  bool posAtBoxCenter = false;

  vfxConstraintDef();
  void reset();
  // False leaves the kind undefined. A history sample rate of 0 (or a
  // multiple of 256) is refused.
  bool parse(const char *text, bool runsOnServer, bool runsOnClient);
  bool isDefined() const { return kind != Undefined; }
  bool sameTarget(const vfxConstraintDef &o) const
  {
    return kind == o.kind && sourceName == o.sourceName && nodeName == o.nodeName;
  }
};

// Low 16 bits: list index (negative is none); high 16 bits: member index.
struct vfxConstraintHandle {
  S16 list = -1;
  S16 member = 0;
  bool isNone() const { return list < 0; }
  static vfxConstraintHandle none() { return {}; }
  U32 pack() const { return U32(U16(list)) | (U32(U16(member)) << 16); }
};

class vfxSampleBuffer {
public:
  virtual ~vfxSampleBuffer() = default;
  // Once per buffer; false (and unconfigured) for a rate of 0.
  virtual bool configure(F32 historySeconds, U8 rate);
  U32 getSize() const { return mSize; }
  U32 getCoveredMs() const { return mCoveredMs; }
  U32 getMsPerSample() const { return mMsPerSample; }
  U32 getRecorded() const { return mRecorded; }
  // Only the clock moves (a defined target that is not there).
  void setElapsed(U32 elapsedMs) { mElapsedMs = elapsedMs; }

protected:
  // Which slot a lookup with the lag reads; false when out of bounds.
  bool lookupSlot(F32 lagSeconds, U32 &slot) const;
  // Calls storeSample for every period up to elapsed that has no sample.
  template <typename F> void recordPeriods(U32 elapsedMs, F store);

  U32 mSize = 0;
  U32 mCoveredMs = 0;
  U32 mMsPerSample = 33;
  U32 mElapsedMs = 0;
  U32 mLastSampleMs = 0;
  U32 mNextSample = 0;
  U32 mRecorded = 0;
};

class vfxSampleXfmBuffer : public vfxSampleBuffer {
public:
  bool configure(F32 historySeconds, U8 rate) override;
  void record(U32 elapsedMs, const MatrixF &xfm);
  // The transform of the slot at the lag; returns whether in bounds.
  bool getSample(F32 lagSeconds, MatrixF &out) const;

private:
  std::vector<MatrixF> mXfms;
};
