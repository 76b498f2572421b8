/*
 * Tints a light's colour and ambient by the filter chosen for its zone, then optionally shifts
 * them between red and blue by their brightness. apply() picks the filter object through the two
 * hooks and hands its values to filter(), which changes both colours in place. Without the set or
 * either hook the colours stay as they were.
 */
#include "lightingSystem/missionLightingFilter.h"

#include "console/sim/simBase.h"
#include "console/sim/simSet.h"
#include "math/mMathFn.h"

#include <algorithm>
#include "platform/hookList.h"

MissionLightingFilter::Hooks &MissionLightingFilter::hooks()
{
  static Hooks hooks;
  return hooks;
}

static void scaleClamped(ColorF &c, F32 r, F32 g, F32 b, F32 a)
{
  c.set(mClampF(c.red * r, 0, 1), mClampF(c.green * g, 0, 1), mClampF(c.blue * b, 0, 1), mClampF(c.alpha * a, 0, 1));
}

void MissionLightingFilter::filter(const MissionLightingFilterParams &p, ColorF &colour, ColorF &ambient)
{
  const F32 i = p.lightingIntensity;
  const ColorF &f = p.lightingFilter;
  scaleClamped(colour, i * f.red, i * f.green, i * f.blue, i * f.alpha);
  scaleClamped(ambient, i * f.red, i * f.green, i * f.blue, i * f.alpha);
  if (!p.cinematicFilter)
    return;
  // The brightness is summed after the tint and the clamp, over both colours, so it is at most 6.
  const F32 sum = colour.red + colour.blue + colour.green + ambient.red + ambient.blue + ambient.green;
  const ColorF &rc = p.cinematicFilterReferenceColor;
  const F32 reference = p.cinematicFilterReferenceIntensity * i * (rc.red + rc.green + rc.blue);
  F32 d = sum - reference;
  if (d > 0.0f)
    d *= 0.25f; // brighter than the reference shifts more gently
  // With amount 1, a sum 3 above the reference gives d = 0.75 and m = 0.075: red 0.925, blue
  // 1.075, green 0.9625. A sum 2 below gives m = -0.2: red 1.2, blue 0.8, green 0.9. Green always
  // drops by half of what the weaker of the two loses.
  const F32 m = d * p.cinematicFilterAmount * 0.1f;
  const F32 redFactor = 1.0f - m, blueFactor = 1.0f + m;
  const F32 greenFactor = 1.0f - (1.0f - std::min(redFactor, blueFactor)) * 0.5f;
  scaleClamped(colour, redFactor, greenFactor, blueFactor, 1.0f);
  scaleClamped(ambient, redFactor, greenFactor, blueFactor, 1.0f);
}

void MissionLightingFilter::apply(ColorF &colour, ColorF &ambient, S32 zone)
{
  const Hooks &h = hooks();
  SimSet *set = dynamic_cast<SimSet *>(Sim::findObject("lkMissionLightingFilterSet"));
  if (!set || !h.zoneOf || !h.paramsOf)
    return;
  SimObject *chosen = nullptr, *outdoor = nullptr;
  for (SimObject *member : *set) {
    const S32 z = h.zoneOf(member);
    // The first exact match ends the search, whereas a later zone 0 member replaces an earlier one
    // as the fallback.
    if (z == zone) {
      chosen = member;
      break;
    }
    if (z == 0)
      outdoor = member;
  }
  if (!chosen)
    chosen = outdoor;
  if (const MissionLightingFilterParams *params = chosen ? h.paramsOf(chosen) : nullptr)
    filter(*params, colour, ambient);
}

KV_DECLARE_HOOK_TABLE(MissionLightingFilter::hooks(), zoneOf, paramsOf);
