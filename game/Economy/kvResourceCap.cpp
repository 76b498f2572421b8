/*
 * Keeps whole-number counts between a minimum and the lower of two upper bounds, plus one
 * floating-point value within fixed bounds, and carries both to clients and into save files. The
 * checked changes refuse a ghost and mark a mask bit; packUpdate then sends the groups whose bits
 * are set, and unpackUpdate stores them on the ghost. Rated additions run through RatedWhole,
 * which applies the rate and carries fractions, and then through Track, which records the peak and
 * the sum. Updates and saves carry no field names, so reading must follow writing value by value.
 * The script methods at the end call the same operations.
 */
#include "game/Economy/kvResourceCap.h"

#include <cstring>
#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/bitStream.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// Goes through U64 so that the shift works on plain bits: -1 is sent as two words of 0xFFFFFFFF
// and read64 rebuilds -1 from them. The low word comes first on both sides.
void write64(BitStream *stream, S64 value)
{
  stream->write(U32(U64(value)));
  stream->write(U32(U64(value) >> 32));
}

S64 read64(BitStream *stream)
{
  U32 low = 0, high = 0;
  stream->read(&low);
  stream->read(&high);
  return S64((U64(high) << 32) | low);
}

void saveFloat(FileStream &stream, F32 value)
{
  // The bits are copied, not converted: a cast to S32 would turn a remainder of 0.75 into 0.
  S32 bits;
  static_assert(sizeof(bits) == sizeof(value));
  memcpy(&bits, &value, sizeof(bits));
  stream.WriteInt(bits);
}

} // namespace

// ---- KVResourceCap -----------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(KVResourceCap);

KVResourceCap::KVResourceCap()
{
  mNetFlags |= Ghostable | ScopeAlways;
  setGlobalBounds(true);
}

bool KVResourceCap::onAdd()
{
  if (!Parent::onAdd())
    return false;
  addToScene();
  return true;
}

void KVResourceCap::onRemove()
{
  // Undoes onAdd in reverse order: out of the scene first, then the parent's removal.
  removeFromScene();
  Parent::onRemove();
}

U32 KVResourceCap::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 result = Parent::packUpdate(connection, mask, stream);
  // The tracking values share the count's bit, so a change to either of them has to mark CountMask
  // to reach the clients. The production rate and its remainder are not part of the update.
  if (stream->writeFlag(mask & CountMask)) {
    write64(stream, mCount);
    write64(stream, mTrackingMax);
    write64(stream, mTrackingTotal);
  }
  if (stream->writeFlag(mask & MinMask))
    write64(stream, mMin);
  if (stream->writeFlag(mask & MaxMask))
    write64(stream, mMax);
  if (stream->writeFlag(mask & LimitMask))
    write64(stream, mLimit);
  return result;
}

void KVResourceCap::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // Each flag must be read even when its group is absent, in the order packUpdate wrote them; one
  // skipped flag would shift all later reads.
  if (stream->readFlag()) {
    mCount = read64(stream);
    mTrackingMax = read64(stream);
    mTrackingTotal = read64(stream);
  }
  if (stream->readFlag())
    mMin = read64(stream);
  if (stream->readFlag())
    mMax = read64(stream);
  if (stream->readFlag())
    mLimit = read64(stream);
}

bool KVResourceCap::SaveToFile(FileStream &stream)
{
  // The low 32 bits of each count.
  for (S64 value : {mCount, mMin, mMax, mLimit, mTrackingMax, mTrackingTotal})
    stream.WriteInt(S32(U32(U64(value))));
  // With the six integers before them, two floats and two bytes make up the 34 bytes of
  // SAVED_SIZE.
  saveFloat(stream, mProductionRate);
  saveFloat(stream, mProductionRemainder);
  stream.WriteByte(mRemainderCarried ? 1 : 0);
  stream.WriteByte(mUsesProductionRate ? 1 : 0);
  return stream.IsGood();
}

bool KVResourceCap::LoadFromFile(FileStream &stream, bool apply)
{
  // All values are read into locals first, so a stream that fails part way leaves the cap as it
  // was. With apply false the same 34 bytes are still consumed, which keeps the stream in place
  // for whatever follows.
  S32 values[6];
  for (S32 &value : values)
    value = stream.ReadInt();
  const F32 rate = stream.ReadFloat();
  const F32 remainder = stream.ReadFloat();
  const U8 carried = stream.ReadByte();
  const U8 uses = stream.ReadByte();
  if (!stream.IsGood())
    return false;
  if (!apply)
    return true;
  // Count, min, max and limit may be negative and come back so; the
  // tracking values never are.
  mCount = values[0];
  mMin = values[1];
  mMax = values[2];
  mLimit = values[3];
  // Going through U32 keeps totals above the signed range: 3,000,000,000 is stored as
  // -1,294,967,296 and comes back as 3,000,000,000.
  mTrackingMax = S64(U32(values[4]));
  mTrackingTotal = S64(U32(values[5]));
  mProductionRate = rate;
  mProductionRemainder = remainder;
  mRemainderCarried = carried != 0;
  mUsesProductionRate = uses != 0;
  // Every group may have changed, so all four are sent again.
  setDirtyBits(CountMask | MinMask | MaxMask | LimitMask);
  return true;
}

bool KVResourceCap::SetCap(const char *kind)
{
  if (isGhost())
    return false;
  // Any kind other than CAP_POOL, null included, gets the minimum of -999999.
  mMin = kind && !dStricmp(kind, "CAP_POOL") ? 0 : -CEILING;
  setDirtyBits(MinMask);
  // Raising the minimum can leave the count below it: a count of -5 becomes 0 when the cap turns
  // into a pool.
  if (mCount < mMin) {
    mCount = mMin;
    setDirtyBits(CountMask);
  }
  return true;
}

void KVResourceCap::SetProductionRate(F32 rate)
{
  // A rate given while rates are switched off is dropped, not kept for later.
  if (!mUsesProductionRate)
    return;
  mProductionRate = rate;
  // Scripts need not define the function, so it is looked up before the call.
  if (!isGhost() && Con::isFunction("UpdateSelectedBuildingProduction"))
    Con::executeFunctionV(1, "UpdateSelectedBuildingProduction");
}

// Clamps instead of refusing, and returns true even when the stored value differs from n. The
// limit is applied last: with min 0, max 500 and limit 300, asking for 400 stores 300 and asking
// for -5 stores 0. The tracking values are not touched.
bool KVResourceCap::SetCount(S64 n)
{
  if (isGhost())
    return false;
  S64 value = n < mMin ? mMin : (n < mMax ? n : mMax);
  if (value > mLimit)
    value = mLimit;
  mCount = value;
  setDirtyBits(CountMask);
  return true;
}

// The max and the limit follow one set of rules: set or lowered no lower
// than the minimum, raised up to the ceiling, and a lowered bound takes the
// count with it unless forced.
bool KVResourceCap::SetBound(S64 &bound, U32 mask, S64 n)
{
  if (isGhost() || n < mMin)
    return false;
  bound = n;
  setDirtyBits(mask);
  return true;
}

bool KVResourceCap::RaiseBound(S64 &bound, U32 mask, S64 n)
{
  if (isGhost())
    return false;
  // A raise that would pass the ceiling is cut short: 999990 plus 20 gives 999999 and true. Only a
  // bound already at the ceiling is refused.
  if (bound + n > CEILING) {
    if (bound >= CEILING)
      return false;
    bound = CEILING;
  } else {
    bound += n;
  }
  setDirtyBits(mask);
  return true;
}

bool KVResourceCap::LowerBound(S64 &bound, U32 mask, S64 n, bool forced)
{
  // A cut that would go below the minimum is refused whole, not shortened: with max 100 and min 0,
  // lowering by 150 changes nothing.
  if (!SetBound(bound, mask, bound - n))
    return false;
  // bound refers to mMax or mLimit itself, so it already holds the lowered value here. With max
  // 100 and count 90, lowering by 40 sets both to 60; the forced form leaves the count at 90.
  if (!forced && mCount > bound) {
    mCount = bound;
    setDirtyBits(CountMask);
  }
  return true;
}

bool KVResourceCap::SetMax(S64 n) { return SetBound(mMax, MaxMask, n); }
bool KVResourceCap::SetLimit(S64 n) { return SetBound(mLimit, LimitMask, n); }
bool KVResourceCap::IncreaseMax(S64 n) { return RaiseBound(mMax, MaxMask, n); }
bool KVResourceCap::IncreaseLimit(S64 n) { return RaiseBound(mLimit, LimitMask, n); }
bool KVResourceCap::DecreaseMax(S64 n) { return LowerBound(mMax, MaxMask, n, false); }
bool KVResourceCap::DecreaseLimit(S64 n) { return LowerBound(mLimit, LimitMask, n, false); }
bool KVResourceCap::ForceDecreaseMax(S64 n) { return LowerBound(mMax, MaxMask, n, true); }
bool KVResourceCap::ForceDecreaseLimit(S64 n) { return LowerBound(mLimit, LimitMask, n, true); }

// Turns a requested amount into whole units and keeps the fraction for later calls. At rate 1.25,
// adding 3 gives 3.75: 3 units now and 0.75 kept. The next 3 brings the remainder to 1.5, so 4
// units are returned, 0.5 stays and mRemainderCarried is set. Each call changes the remainder, so
// call it once per addition.
S64 KVResourceCap::RatedWhole(S64 n)
{
  long double x = (long double)n;
  if (mUsesProductionRate)
    x *= mProductionRate;
  mRemainderCarried = false;
  S64 whole = S64(x);
  mProductionRemainder = F32(mProductionRemainder + (x - (long double)whole));
  // The tolerance lets fractions that rounding leaves just under 1 still pay out their unit; the
  // remainder may then end slightly below zero.
  if (mProductionRemainder + 0.0001f >= 1.0f) {
    mProductionRemainder -= 1.0f;
    whole += 1;
    mRemainderCarried = true;
  }
  return whole;
}

// Call it after mCount has changed, with the amount that really went in, so the total leaves out
// whatever did not fit.
void KVResourceCap::Track(S64 added)
{
  if (mCount > mTrackingMax)
    mTrackingMax = mCount;
  if (added > 0)
    mTrackingTotal += added;
}

// Adds as much as fits below the lower of max and limit. With count 90, max 100, limit 95 and n 10
// at rate 1, the count becomes 95, 5 is tracked and the result is true, so true does not mean that
// all of n went in. At rate 0.25, adding 1 may leave the count unchanged and still return true,
// because only the remainder grew.
bool KVResourceCap::IncreaseCount(S64 n)
{
  if (isGhost())
    return false;
  const S64 whole = RatedWhole(n);
  const S64 top = mMax < mLimit ? mMax : mLimit;
  if (mCount + whole <= mMax && mCount + whole <= mLimit) {
    mCount += whole;
    Track(whole);
  } else if (mCount >= top) {
    return false;
  } else {
    const S64 added = top - mCount;
    mCount = top;
    Track(added);
  }
  setDirtyBits(CountMask);
  return true;
}

bool KVResourceCap::ForceIncreaseCount(S64 n)
{
  if (isGhost())
    return false;
  const S64 whole = RatedWhole(n);
  // Max and limit are ignored here and only the ceiling counts. An amount that would pass it is
  // refused whole instead of being cut to fit.
  if (mCount + whole > CEILING)
    return false;
  mCount += whole;
  Track(whole);
  setDirtyBits(CountMask);
  return true;
}

// The production rate does not apply to decreases. A shortfall empties the count to its minimum
// and still returns true: with min 0 and count 30, taking 50 leaves 0, and a second call returns
// false. Callers that need the full amount must ask CanDecreaseCount first.
bool KVResourceCap::DecreaseCount(S64 n)
{
  if (isGhost())
    return false;
  if (mCount - n >= mMin) {
    mCount -= n;
    // After ResetTracking the peak restarts at 0, so even a decrease can set it: 500 less 10
    // records 490.
    if (mCount > mTrackingMax)
      mTrackingMax = mCount;
    // A negative n is an addition, so it goes into the running total as well.
    if (n < 0)
      mTrackingTotal += -n;
  } else if (mCount <= mMin) {
    return false;
  } else {
    mCount = mMin;
  }
  setDirtyBits(CountMask);
  return true;
}

// No clamping and no tracking, unlike SetCount, so a count above the max can be put back as it
// was.
void KVResourceCap::StoreCount(S64 n)
{
  mCount = n;
  setDirtyBits(CountMask);
}

void KVResourceCap::StoreMin(S64 n)
{
  mMin = n;
  setDirtyBits(MinMask);
}

void KVResourceCap::StoreMax(S64 n)
{
  mMax = n;
  setDirtyBits(MaxMask);
}

void KVResourceCap::StoreLimit(S64 n)
{
  mLimit = n;
  setDirtyBits(LimitMask);
}

void KVResourceCap::ResetTracking()
{
  mTrackingMax = 0;
  mTrackingTotal = 0;
  // The tracking values travel under the count's bit.
  setDirtyBits(CountMask);
}

// ---- KVResourceSlider ----------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(KVResourceSlider);

KVResourceSlider::KVResourceSlider()
{
  mNetFlags |= Ghostable | ScopeAlways;
  setGlobalBounds(true);
  // Read once at construction; changing the variable later does not affect an existing slider.
  mIgnoreChanges = dAtof(Con::getVariable("$IGNORE_HAPPINESS_FLAG")) != 0.0f;
}

bool KVResourceSlider::onAdd()
{
  if (!Parent::onAdd())
    return false;
  addToScene();
  return true;
}

void KVResourceSlider::onRemove()
{
  removeFromScene();
  Parent::onRemove();
}

U32 KVResourceSlider::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  const U32 result = Parent::packUpdate(connection, mask, stream);
  if (stream->writeFlag(mask & CountMask)) {
    stream->write(mCount);
    stream->write(mTrackingMax);
  }
  return result;
}

void KVResourceSlider::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  if (stream->readFlag()) {
    stream->read(&mCount);
    stream->read(&mTrackingMax);
  }
}

bool KVResourceSlider::SaveToFile(FileStream &stream)
{
  // The tracked peak is not part of the saved form, and loading leaves it alone.
  saveFloat(stream, mCount);
  saveFloat(stream, mMin);
  saveFloat(stream, mMax);
  saveFloat(stream, mScale);
  return stream.IsGood();
}

bool KVResourceSlider::LoadFromFile(FileStream &stream, bool apply)
{
  F32 values[4];
  for (F32 &value : values)
    value = stream.ReadFloat();
  if (!stream.IsGood())
    return false;
  if (apply) {
    mCount = values[0];
    mMin = values[1];
    mMax = values[2];
    mScale = values[3];
    setDirtyBits(CountMask);
  }
  return true;
}

// Out-of-range values are refused, where a cap would clamp them. mIgnoreChanges is not consulted,
// so a direct set works even while increases and decreases are ignored.
bool KVResourceSlider::SetCount(F32 value)
{
  if (isGhost() || value < -BOUND || value > BOUND)
    return false;
  mCount = value;
  if (mCount > mTrackingMax)
    mTrackingMax = mCount;
  setDirtyBits(CountMask);
  return true;
}

bool KVResourceSlider::IncreaseCount(F32 value)
{
  if (mIgnoreChanges || isGhost())
    return false;
  const F32 d = mScale * value;
  // Either sign: the result stays within the bounds (and is a number).
  const F32 next = mCount + d;
  // Written as a negated range test because a NaN fails both comparisons and is refused that way.
  // With scale 0.5, a value of 10 moves the count by 5; from 499998 that would give 500003, so the
  // count stays and the result is false.
  if (!(next >= -BOUND && next <= BOUND) || d == 0.0f)
    return false;
  mCount = next;
  if (mCount > mTrackingMax)
    mTrackingMax = mCount;
  setDirtyBits(CountMask);
  return true;
}

bool KVResourceSlider::DecreaseCount(F32 value)
{
  if (mIgnoreChanges || isGhost())
    return false;
  const F32 d = mScale * value;
  const F32 next = mCount - d;
  if (!(next >= -BOUND && next <= BOUND) || d == 0.0f)
    return false;
  mCount = next;
  // A negative value raises the count, so the peak has to be checked here too.
  if (mCount > mTrackingMax)
    mTrackingMax = mCount;
  setDirtyBits(CountMask);
  return true;
}

// ---- script methods ----------------------------------------------------------------------

namespace {
// Script numbers arrive as 32-bit integers, so the 64-bit sums made from them have ample headroom.
S64 arg64(const char *text) { return S64(dAtoi(text)); }
} // namespace

// The argument counts include the method name and the object, so 3 means one real argument, found
// in argv[2].
ConsoleMethod(KVResourceCap, setCap, void, 3, 3, "") { object->SetCap(argv[2]); }
ConsoleMethod(KVResourceCap, getCount, S32, 2, 2, "") { return S32(object->GetCount()); }
ConsoleMethod(KVResourceCap, getMax, S32, 2, 2, "") { return S32(object->GetMax()); }
ConsoleMethod(KVResourceCap, getLimit, S32, 2, 2, "") { return S32(object->GetLimit()); }
ConsoleMethod(KVResourceCap, getTrackingMax, S32, 2, 2, "") { return S32(object->GetTrackingMax()); }
ConsoleMethod(KVResourceCap, getTrackingTotal, S32, 2, 2, "") { return S32(object->GetTrackingTotal()); }
ConsoleMethod(KVResourceCap, canIncreaseCount, bool, 3, 3, "") { return object->CanIncreaseCount(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, canDecreaseCount, bool, 3, 3, "") { return object->CanDecreaseCount(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, canIncreaseMax, bool, 3, 3, "") { return object->CanIncreaseMax(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, canDecreaseMax, bool, 3, 3, "") { return object->CanDecreaseMax(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, canIncreaseLimit, bool, 3, 3, "") { return object->CanIncreaseLimit(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, canDecreaseLimit, bool, 3, 3, "") { return object->CanDecreaseLimit(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, isMaxed, bool, 2, 2, "") { return object->IsMaxed(); }
ConsoleMethod(KVResourceCap, isExhausted, bool, 2, 2, "") { return object->IsExhausted(); }
ConsoleMethod(KVResourceCap, setCount, bool, 3, 3, "") { return object->SetCount(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, setMax, bool, 3, 3, "") { return object->SetMax(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, setLimit, bool, 3, 3, "") { return object->SetLimit(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, increaseCount, bool, 3, 3, "") { return object->IncreaseCount(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, decreaseCount, bool, 3, 3, "") { return object->DecreaseCount(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, increaseMax, bool, 3, 3, "") { return object->IncreaseMax(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, decreaseMax, bool, 3, 3, "") { return object->DecreaseMax(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, increaseLimit, bool, 3, 3, "") { return object->IncreaseLimit(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, decreaseLimit, bool, 3, 3, "") { return object->DecreaseLimit(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, forceIncreaseCount, bool, 3, 3, "") { return object->ForceIncreaseCount(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, forceDecreaseMax, bool, 3, 3, "") { return object->ForceDecreaseMax(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, forceDecreaseLimit, bool, 3, 3, "") { return object->ForceDecreaseLimit(arg64(argv[2])); }
ConsoleMethod(KVResourceCap, setProductionRate, void, 3, 3, "") { object->SetProductionRate(F32(dAtof(argv[2]))); }
ConsoleMethod(KVResourceCap, getProductionRate, F32, 2, 2, "") { return object->GetProductionRate(); }

ConsoleMethod(KVResourceSlider, getCount, F32, 2, 2, "") { return object->GetCount(); }
ConsoleMethod(KVResourceSlider, setCount, bool, 3, 3, "") { return object->SetCount(F32(dAtof(argv[2]))); }
ConsoleMethod(KVResourceSlider, increaseCount, bool, 3, 3, "") { return object->IncreaseCount(F32(dAtof(argv[2]))); }
ConsoleMethod(KVResourceSlider, decreaseCount, bool, 3, 3, "") { return object->DecreaseCount(F32(dAtof(argv[2]))); }
ConsoleMethod(KVResourceSlider, getTrackingMax, F32, 2, 2, "") { return object->GetTrackingMax(); }

} // namespace KVG
