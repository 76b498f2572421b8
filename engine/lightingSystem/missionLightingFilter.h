// The mission lighting filter's arithmetic and its choice of filter: the
// suns and the light objects pass their colour and ambient through the
// filter of their zone before they register. The filter objects themselves
// (lkMissionLightingFilter) are game objects; they join the set
// "lkMissionLightingFilterSet" on the client and answer through the hook.
#pragma once

#include "math/mColor.h"
#include "platform/types.h"

class SimObject;

struct MissionLightingFilterParams {
  bool cinematicFilter = false;
  F32 lightingIntensity = 1.0f;
  ColorF lightingFilter{1.0f, 1.0f, 1.0f, 1.0f};
  F32 cinematicFilterAmount = 1.0f;
  F32 cinematicFilterReferenceIntensity = 1.0f;
  ColorF cinematicFilterReferenceColor{1.0f, 1.0f, 1.0f, 1.0f};
};

namespace MissionLightingFilter {
// Tints, scales and (in cinematic mode) shifts both colours, clamped.
void filter(const MissionLightingFilterParams &params, ColorF &colour, ColorF &ambient);
// The filter of the zone (else the last outdoor one) applied; no filter or
// one without a data block leaves both colours.
void apply(ColorF &colour, ColorF &ambient, S32 zone);

// The filter object's zone (its first zone reference, -1 without) and its
// data block's values (null without a data block).
struct Hooks {
  S32 (*zoneOf)(SimObject *filter) = nullptr;
  const MissionLightingFilterParams *(*paramsOf)(SimObject *filter) = nullptr;
};
Hooks &hooks();
} // namespace MissionLightingFilter
