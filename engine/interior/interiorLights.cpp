// The animated lights of a placed interior: switching, stepping by kind and
// publishing a light's colour to the surface slots it feeds.
#include <algorithm>

#include "console/core/console.h"
#include "interior/interiorInstance.h"
#include "math/mRandom.h"

namespace {

// The low three bits of a light's flags. 1, 6 and 7 have no entry, so lightKindName calls them
// unknown and updateLightState leaves such lights alone.
enum LightKind : U32 {
  TriggerableRamp = 0,
  TriggerableLoop = 2,
  AmbientLooping = 3,
  TriggerableFlicker = 4,
  AmbientFlicker = 5,
};
constexpr U16 AlarmLightFlag = 8;

MRandomLCG &flickerRandom()
{
  static MRandomLCG generator;
  return generator;
}

const char *lightName(const Interior *interior, const Interior::AnimatedLight &light)
{
  return light.nameIndex < interior->nameBuffer.size() ? &interior->nameBuffer[light.nameIndex] : "";
}

// The state whose span holds time t: the last i whose active time is <= t.
U32 stateAt(const Interior *interior, const Interior::AnimatedLight &light, U32 t)
{
  // Starts at 0 without testing the first state's time, so there is an answer even for a t before
  // it. With times 0, 100 and 250, t = 180 gives 1 and t = 250 gives 2. Times must ascend, as a
  // later match replaces an earlier one.
  U32 state = 0;
  for (U32 i = 1; i < light.stateCount; ++i)
    if (t >= interior->lightStates[light.stateIndex + i].activeTime)
      state = i;
  return state;
}

} // namespace

const char *InteriorInstance::lightKindName(U32 flags)
{
  switch (flags & 7) {
  case TriggerableRamp: return "TriggerableRamp";
  case TriggerableLoop: return "TriggerableLoop";
  case AmbientLooping: return "AmbientLooping";
  case TriggerableFlicker: return "TriggerableFlicker";
  case AmbientFlicker: return "AmbientFlicker";
  default: return "<UNKNOWN>";
  }
}

void InteriorInstance::switchLight(U32 detail, U32 light, bool on)
{
  if (detail >= mLightInfo.size() || light >= mLightInfo[detail].lights.size())
    return;
  InstanceLightState &state = mLightInfo[detail].lights[light];
  if ((state.active != 0) == on)
    return;
  const Interior *interior = getDetailInterior(detail);
  const Interior::AnimatedLight &record = interior->animatedLights[light];
  state.active = on ? 1 : 0;
  // Switching either way goes back to the first state, so a light turned off publishes that
  // state's colour.
  state.curState = 0;
  state.curTime = 0;
  if (record.stateCount) {
    const Interior::LightState &first = interior->lightStates[record.stateIndex];
    state.red = first.red;
    state.green = first.green;
    state.blue = first.blue;
  }
  state.alpha = 255;
  updateLightSurfaces(detail, light);
  // Triggerable lights come first in the list, so the index test picks them out. The key holds the
  // level from bit 16 up: level 1 and light 3 give 65539.
  if (isServerObject() && light < interior->numTriggerableLights && mUpdateGrouper)
    setDirtyBits(mUpdateGrouper->getKeyMask((detail << 16) | light));
}

void InteriorInstance::activateLightByIndex(U32 detail, U32 light) { switchLight(detail, light, true); }
void InteriorInstance::deactivateLightByIndex(U32 detail, U32 light) { switchLight(detail, light, false); }

// The search stops at the first match within a level but goes on to the next level, so the levels
// stay in step. Names compare without regard to case. The result says that the name was found, not
// that a light changed.
bool InteriorInstance::switchLightByName(const char *name, bool on)
{
  bool found = false;
  for (U32 d = 0; d < getDetailCount(); ++d) {
    const Interior *interior = getDetailInterior(d);
    for (U32 j = 0; j < interior->numTriggerableLights && j < interior->animatedLights.size(); ++j)
      if (!dStricmp(lightName(interior, interior->animatedLights[j]), name)) {
        switchLight(d, j, on);
        found = true;
        break;
      }
  }
  return found;
}

void InteriorInstance::activateLightByName(const char *name) { switchLightByName(name, true); }
void InteriorInstance::deactivateLightByName(const char *name) { switchLightByName(name, false); }

void InteriorInstance::updateAllLights(U32 ms)
{
  for (U32 d = 0; d < mLightInfo.size(); ++d)
    for (U32 j = 0; j < mLightInfo[d].lights.size(); ++j) {
      const InstanceLightState &state = mLightInfo[d].lights[j];
      // During an alarm the alarm lights run whether or not they were switched on, and the
      // ordinary ones stand still; otherwise only ordinary lights that are active advance.
      if (mAlarmState ? state.alarm == 1 : (state.active && state.alarm == 0))
        updateLightState(d, j, ms);
    }
}

void InteriorInstance::updateLightState(U32 detail, U32 light, U32 ms)
{
  const Interior *interior = getDetailInterior(detail);
  InstanceLightState &state = mLightInfo[detail].lights[light];
  // The old values are kept so that surfaces are marked dirty just when the state or colour
  // changed; a step that leaves both as they were publishes nothing.
  const U32 oldState = state.curState;
  const U8 old[4] = {state.red, state.green, state.blue, state.alpha};
  switch (interior->animatedLights[light].flags & 7) {
  case TriggerableRamp: updateRampLight(interior, state, light, ms); break;
  case TriggerableLoop:
  case AmbientLooping: updateLoopingLight(interior, state, light, ms); break;
  case TriggerableFlicker:
  case AmbientFlicker: updateFlickerLight(interior, state, light, ms); break;
  default: return;
  }
  if (state.curState != oldState || state.red != old[0] || state.green != old[1] || state.blue != old[2] ||
      state.alpha != old[3])
    updateLightSurfaces(detail, light);
}

void InteriorInstance::blendLight(const Interior *interior, const Interior::AnimatedLight &light,
                                  InstanceLightState &state, U32 nextTime, U32 nextState)
{
  const Interior::LightState &from = interior->lightStates[light.stateIndex + state.curState];
  const Interior::LightState &to = interior->lightStates[light.stateIndex + nextState];
  // A state that ends no later than it starts gets a span of 0 instead of a wrapped value. curTime
  // must not precede the start, since that subtraction is unsigned too.
  const U32 span = nextTime > from.activeTime ? nextTime - from.activeTime : 0;
  // Two states at the same time: the colour holds at the current state's.
  const F32 x = span ? F32(state.curTime - from.activeTime) / F32(span) : 0.0f;
  // Adding 0.5 rounds to the nearest value: from 100 at time 100 to 200 at time 300, a curTime of
  // 150 gives x = 0.25 and the result 125.
  auto mix = [x](U8 a, U8 b) { return U8(std::clamp(S32((1.0f - x) * a + x * b + 0.5f), 0, 255)); };
  state.red = mix(from.red, to.red);
  state.green = mix(from.green, to.green);
  state.blue = mix(from.blue, to.blue);
  state.alpha = 255;
}

void InteriorInstance::updateRampLight(const Interior *interior, InstanceLightState &state, U32 light, U32 ms)
{
  const Interior::AnimatedLight &record = interior->animatedLights[light];
  if (!record.stateCount)
    return;
  // A ramp stops at its duration and does not wrap. Once in the last state it has nothing to blend
  // towards, so that state's colour is used as it is.
  state.curTime = std::min(state.curTime + ms, record.duration);
  state.curState = stateAt(interior, record, state.curTime);
  if (state.curState + 1 >= record.stateCount) {
    const Interior::LightState &last = interior->lightStates[record.stateIndex + state.curState];
    state.red = last.red;
    state.green = last.green;
    state.blue = last.blue;
    state.alpha = 255;
    return;
  }
  blendLight(interior, record, state, interior->lightStates[record.stateIndex + state.curState + 1].activeTime,
             state.curState + 1);
}

void InteriorInstance::updateLoopingLight(const Interior *interior, InstanceLightState &state, U32 light, U32 ms)
{
  AssertFatal(light < interior->animatedLights.size(), "out of bounds array access in InteriorInstance::updateLoopingLight");
  const Interior::AnimatedLight &record = interior->animatedLights[light];
  // A loop of no length holds its colour.
  if (!record.stateCount || record.duration == 0)
    return;
  // The remainder carries over the end of the loop: at 950 of 1000, 100 ms more gives 50.
  state.curTime = (state.curTime + ms) % record.duration;
  state.curState = stateAt(interior, record, state.curTime);
  const bool last = state.curState + 1 >= record.stateCount;
  const U32 next = last ? 0 : state.curState + 1;
  // The last state blends back into the first, with the loop's duration as its end time in place
  // of a next state's.
  const U32 nextTime = last ? record.duration : interior->lightStates[record.stateIndex + next].activeTime;
  blendLight(interior, record, state, nextTime, next);
}

void InteriorInstance::updateFlickerLight(const Interior *interior, InstanceLightState &state, U32 light, U32 ms)
{
  const Interior::AnimatedLight &record = interior->animatedLights[light];
  // With fewer than two states there is nothing to flicker between.
  if (record.stateCount < 2)
    return;
  state.curTime += ms;
  // The second state's active time doubles as the pause between draws; the colour is held until
  // that much time has passed.
  if (state.curTime < interior->lightStates[record.stateIndex + 1].activeTime)
    return;
  state.curTime = 0;
  // Adding 1 lets v reach the duration itself and keeps the divisor above zero for a duration of
  // 0.
  const U32 v = U32(flickerRandom().randI()) % (record.duration + 1);
  U32 chosen = record.stateCount - 1;
  // Finds the state whose span holds v, so longer spans are picked more often. With times 0, 100
  // and 300, v = 150 picks state 1 and v = 350 falls through to the last.
  for (U32 i = 0; i + 1 < record.stateCount; ++i)
    if (interior->lightStates[record.stateIndex + i + 1].activeTime > v) {
      chosen = i;
      break;
    }
  state.curState = chosen;
  const Interior::LightState &pick = interior->lightStates[record.stateIndex + chosen];
  state.red = pick.red;
  state.green = pick.green;
  state.blue = pick.blue;
  state.alpha = 255;
}

void InteriorInstance::updateLightSurfaces(U32 detail, U32 light)
{
  const Interior *interior = getDetailInterior(detail);
  InstanceLightSet &set = mLightInfo[detail];
  const Interior::AnimatedLight &record = interior->animatedLights[light];
  const InstanceLightState &state = set.lights[light];
  const U32 stateIndex = record.stateIndex + state.curState;
  if (stateIndex >= interior->lightStates.size())
    return;
  const Interior::LightState &current = interior->lightStates[stateIndex];
  // Red sits in the low byte: 255, 128, 0 with alpha 255 makes 0xFF0080FF.
  const U32 color = U32(state.red) | (U32(state.green) << 8) | (U32(state.blue) << 16) | (U32(state.alpha) << 24);
  for (U32 k = 0; k < current.dataCount; ++k) {
    const U32 entry = current.dataIndex + k;
    if (entry >= interior->stateData.size())
      break;
    const Interior::LightStateData &data = interior->stateData[entry];
    if (data.lightStateIndex >= set.surfaceSlots.size())
      continue;
    InstanceLightSurface &slot = set.surfaceSlots[data.lightStateIndex];
    slot.color = color;
    // Points into the interior's buffer and is not a copy, so it is valid while that buffer stays
    // in place. Null stands for an entry without a usable intensity map.
    slot.intensity = (data.mapIndex != 0xFFFFFFFFu && data.mapIndex < interior->stateDataBuffer.size())
                         ? &interior->stateDataBuffer[data.mapIndex]
                         : nullptr;
    slot.alarm = (record.flags & AlarmLightFlag) ? 1 : 0;
    if (data.surfaceIndex < set.dirtySurfaces.size())
      set.dirtySurfaces[data.surfaceIndex] = true;
  }
}

void InteriorInstance::addLightIntensity(U8 *rgb, U32 width, U32 height, const U8 *intensity, const ColorI &color)
{
  const U8 channels[3] = {color.red, color.green, color.blue};
  for (U32 i = 0; i < width * height; ++i)
    for (U32 c = 0; c < 3; ++c) {
      // Adding 128 before the shift rounds the product; a full channel at full intensity gives
      // 65153 >> 8 = 254. The sum is capped at 255 so that bright lexels do not wrap round to
      // dark.
      const U32 add = (U32(channels[c]) * intensity[i] + 128) >> 8;
      rgb[i * 3 + c] = U8(std::min<U32>(255, rgb[i * 3 + c] + add));
    }
}

void InteriorInstance::echoTriggerableLights()
{
  Con::printf("Interior: %s", mInteriorFileName);
  if (!mInteriorRes)
    return;
  const Interior *interior = getDetailInterior(0);
  Con::printf("  %d Triggerable lights:", S32(interior->numTriggerableLights));
  for (U32 j = 0; j < interior->numTriggerableLights && j < interior->animatedLights.size(); ++j) {
    const Interior::AnimatedLight &light = interior->animatedLights[j];
    Con::printf("  - %s [%s, Duration: %g, NumStates: %d]", lightName(interior, light), lightKindName(light.flags),
                double(F32(light.duration)), S32(light.stateCount));
  }
}
