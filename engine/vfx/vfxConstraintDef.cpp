/*
 * Turns constraint texts into a kind, interned names and history settings, and keeps ring buffers
 * that replay earlier transforms. A buffer must be configured before it stores anything; record
 * and setElapsed then move its clock forward, and getSample turns a lag into a period number whose
 * remainder by the buffer size picks the slot.
 */
#include "vfx/vfxConstraintDef.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "vfx/vfx.h"

vfxConstraintDef::vfxConstraintDef() { reset(); }

void vfxConstraintDef::reset()
{
  kind = Undefined;
  sourceName = nodeName = vfx::noName();
  historyTime = 0;
  sampleRate = 30;
  runsOnServer = runsOnClient = posAtBoxCenter = false;
}

bool vfxConstraintDef::parse(const char *text, bool onServer, bool onClient)
{
  // kind is set last, so a failed parse stays undefined even though other fields may already have
  // changed.
  reset();
  if (!text || !*text)
    return false;
  runsOnServer = onServer;
  runsOnClient = onClient;

  // Dots outside parentheses separate the words; at most eight words.
  std::vector<std::string> words;
  {
    std::string word;
    S32 depth = 0;
    for (const char *c = text; *c && words.size() < 8; ++c) {
      if (*c == '(')
        ++depth;
      else if (*c == ')')
        --depth;
      // The dot in #history(0.5/20) lies inside parentheses, so that word stays whole.
      if (*c == '.' && depth <= 0) {
        words.push_back(word);
        word.clear();
        if (!c[1])
          break;
        continue;
      }
      word += *c;
    }
    if (!word.empty() && words.size() < 8)
      words.push_back(word);
  }

  std::vector<std::string> plain;
  const std::string *history = nullptr;
  for (const std::string &w : words) {
    if (w == "#center")
      posAtBoxCenter = true;
    else if (w.rfind("#history(", 0) == 0)
      history = &w;
    else
      plain.push_back(w);
  }
  if (plain.empty())
    return false;

  if (history) {
    // Skips the nine characters of #history( so that 0.5/20) becomes 0.5 20: half a second at 20
    // samples a second.
    std::string inner = history->substr(9);
    const size_t close = inner.find(')');
    if (close != std::string::npos)
      inner.resize(close);
    for (char &c : inner)
      if (c == '/')
        c = ' ';
    F32 time = 0;
    S32 rate = 0;
    const int read = std::sscanf(inner.c_str(), "%g %d", &time, &rate);
    if (read >= 1)
      historyTime = time;
    // The rate is cut to 8 bits before the check: 256 becomes 0 and fails, 300 becomes 44.
    if (read >= 2) {
      // A rate of 0 samples a second has no period.
      if (U8(rate) == 0)
        return false;
      sampleRate = U8(rate);
    }
  }

  const StringTableEntry first = StringTable->insert(plain[0].c_str());
  auto intern = [](const std::string &s) { return StringTable->insert(s.c_str()); };
  if (plain.size() == 1) {
    if (plain[0] == "#scene" || plain[0] == "#effect")
      return false;
    kind = Predefined;
    sourceName = first;
    return true;
  }
  S32 k = Undefined;
  if (plain[0] == "#scene")
    k = SceneObject;
  else if (plain[0] == "#effect")
    k = Effect;
  else if (plain[0] == "#ghost") {
    if (runsOnServer)
      return false;
    k = Ghost;
  }
  if (k != Undefined) {
    sourceName = intern(plain[1]);
    if (plain.size() >= 3)
      nodeName = intern(plain[2]);
    kind = k;
    return true;
  }
  if (plain.size() != 2)
    return false;
  kind = Predefined;
  sourceName = first;
  nodeName = intern(plain[1]);
  return true;
}

// ---- history ------------------------------------------------------------------

bool vfxSampleBuffer::configure(F32 historySeconds, U8 rate)
{
  if (rate == 0)
    return false;
  // 0.5 s at 20 a second gives 11 slots of 50 ms, covering 550 ms; zero history still gets one
  // slot.
  mSize = U32(std::ceil(historySeconds * F32(rate))) + 1;
  mMsPerSample = U32(std::ceil(1000.0f / F32(rate)));
  mCoveredMs = mSize * mMsPerSample;
  return true;
}

template <typename F> void vfxSampleBuffer::recordPeriods(U32 elapsedMs, F store)
{
  mElapsedMs = elapsedMs;
  if (mSize == 0)
    return;
  const U32 n = elapsedMs / mMsPerSample;
  if (n < mNextSample)
    return;
  mLastSampleMs = elapsedMs;
  // Skipped periods take the current sample too, which keeps slot and period number in step. With
  // 50 ms periods and 3 due next, 260 ms fills 3, 4 and 5.
  while (mNextSample <= n) {
    store(mNextSample % mSize);
    ++mNextSample;
    ++mRecorded;
  }
}

bool vfxSampleBuffer::lookupSlot(F32 lagSeconds, U32 &slot) const
{
  if (mSize == 0)
    return false;
  U32 lagMs = lagSeconds > 0 ? U32(lagSeconds * 1000.0f) : 0;
  const U32 limit = mElapsedMs < mCoveredMs ? mElapsedMs : mCoveredMs;
  bool inBounds = true;
  if (lagMs > limit) {
    lagMs = limit;
    inBounds = false;
  }
  const U32 n = (mElapsedMs - lagMs) / mMsPerSample;
  const U32 newest = mLastSampleMs / mMsPerSample;
  // setElapsed can move the clock past the last recording; the wanted period then has no sample
  // yet.
  if (n > newest)
    inBounds = false;
  slot = n % mSize;
  return inBounds;
}

bool vfxSampleXfmBuffer::configure(F32 historySeconds, U8 rate)
{
  // A second call fails before the base sizes change, which keeps them matched to mXfms.
  if (!mXfms.empty() || !vfxSampleBuffer::configure(historySeconds, rate))
    return false;
  mXfms.assign(mSize, MatrixF(true));
  return true;
}

void vfxSampleXfmBuffer::record(U32 elapsedMs, const MatrixF &xfm)
{
  recordPeriods(elapsedMs, [&](U32 slot) { mXfms[slot] = xfm; });
}

bool vfxSampleXfmBuffer::getSample(F32 lagSeconds, MatrixF &out) const
{
  U32 slot = 0;
  const bool inBounds = lookupSlot(lagSeconds, slot);
  // out is written even when the lag is out of bounds; only an unconfigured buffer leaves it
  // alone.
  if (!mXfms.empty())
    out = mXfms[slot];
  return inBounds;
}
