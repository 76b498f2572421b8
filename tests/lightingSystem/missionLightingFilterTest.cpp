// The mission lighting filter: its tint and intensity, the cinematic colour
// shift, and the choice of filter by zone (the outdoor one as fallback).
#include <gtest/gtest.h>

#include "console/sim/simBase.h"
#include "console/sim/simSet.h"
#include "lightingSystem/missionLightingFilter.h"

namespace {

void expectColor(const ColorF &c, F32 r, F32 g, F32 b, const char *what)
{
  EXPECT_NEAR(c.red, r, 1e-5f) << what;
  EXPECT_NEAR(c.green, g, 1e-5f) << what;
  EXPECT_NEAR(c.blue, b, 1e-5f) << what;
}

TEST(MissionLightingFilter, TintAndCinematicShift)
{
  struct Case {
    const char *what;
    MissionLightingFilterParams params;
    ColorF colour, ambient;
    ColorF wantColour, wantAmbient;
  };
  MissionLightingFilterParams doubled;
  doubled.lightingIntensity = 2;
  MissionLightingFilterParams tinted;
  tinted.lightingFilter.set(1, 0.5f, 0.25f, 1);
  MissionLightingFilterParams darker;
  darker.cinematicFilter = true;
  darker.cinematicFilterReferenceIntensity = 5.0f / 3.0f; // reference 5 for white
  MissionLightingFilterParams brighter = darker;
  brighter.cinematicFilterReferenceIntensity = 0.0f; // reference 0: D = sum x 0.25
  MissionLightingFilterParams even = darker;
  even.cinematicFilterReferenceIntensity = 0.6f / 3.0f;
  const Case cases[] = {
      {"intensity 2 doubles and clamps", doubled, {0.3f, 0.7f, 0.3f, 1}, {0.1f, 0.1f, 0.1f, 1},
       {0.6f, 1.0f, 0.6f, 1}, {0.2f, 0.2f, 0.2f, 1}},
      {"tint per channel", tinted, {1, 1, 1, 1}, {0.4f, 0.4f, 0.4f, 1}, {1, 0.5f, 0.25f, 1}, {0.4f, 0.2f, 0.1f, 1}},
      // sum 1 - reference 5 = -4: m = -0.4 -> red x 1.4, green x 0.8, blue x 0.6
      {"darker than the reference turns red", darker, {1.0f / 3, 1.0f / 3, 1.0f / 3, 1}, {0, 0, 0, 1},
       {1.4f / 3, 0.8f / 3, 0.6f / 3, 1}, {0, 0, 0, 1}},
      // sum 1.5, damped to 0.375: m = 0.0375
      {"brighter than the reference turns blue", brighter, {0.4f, 0.4f, 0.4f, 1}, {0.1f, 0.1f, 0.1f, 1},
       {0.385f, 0.3925f, 0.415f, 1}, {0.09625f, 0.098125f, 0.10375f, 1}},
      // D = 4 with amount 1: m = 0.1 -> red x 0.9, green x 0.95, blue x 1.1
      {"D = 4", brighter, {1, 1, 1, 1}, {1.0f / 3, 1.0f / 3, 1.0f / 3, 1}, {0.9f, 0.95f, 1.0f, 1},
       {0.3f, 0.95f / 3, 1.1f / 3, 1}},
      {"equal to the reference stays", even, {0.1f, 0.1f, 0.1f, 1}, {0.1f, 0.1f, 0.1f, 1}, {0.1f, 0.1f, 0.1f, 1},
       {0.1f, 0.1f, 0.1f, 1}},
  };
  for (const Case &c : cases) {
    ColorF colour = c.colour, ambient = c.ambient;
    MissionLightingFilter::filter(c.params, colour, ambient);
    expectColor(colour, c.wantColour.red, c.wantColour.green, c.wantColour.blue, c.what);
    expectColor(ambient, c.wantAmbient.red, c.wantAmbient.green, c.wantAmbient.blue, c.what);
  }
}

// Filters as plain sim objects whose zone and values the hooks report.
struct FakeFilter {
  SimObject *object;
  S32 zone;
  MissionLightingFilterParams params;
  bool hasData = true;
};
std::vector<FakeFilter> *gFilters = nullptr;

TEST(MissionLightingFilter, ChoiceByZone)
{
  Sim::init();
  SimSet *set = new SimSet;
  ASSERT_TRUE(set->registerObjectWithName("lkMissionLightingFilterSet"));
  std::vector<FakeFilter> filters;
  auto add = [&](S32 zone, F32 intensity) {
    SimObject *o = new SimObject;
    o->registerObject();
    set->addObject(o);
    FakeFilter f{o, zone, {}};
    f.params.lightingIntensity = intensity;
    filters.push_back(f);
  };
  add(3, 0.5f);  // first in zone 3: wins
  add(3, 0.25f); // second in zone 3
  add(0, 0.8f);  // outdoor
  add(0, 0.1f);  // the last outdoor one: used where no zone filter is
  gFilters = &filters;
  MissionLightingFilter::Hooks saved = MissionLightingFilter::hooks();
  MissionLightingFilter::hooks().zoneOf = [](SimObject *o) {
    for (const FakeFilter &f : *gFilters)
      if (f.object == o)
        return f.zone;
    return -1;
  };
  MissionLightingFilter::hooks().paramsOf = [](SimObject *o) -> const MissionLightingFilterParams * {
    for (const FakeFilter &f : *gFilters)
      if (f.object == o)
        return f.hasData ? &f.params : nullptr;
    return nullptr;
  };
  auto filtered = [](S32 zone) {
    ColorF c(1, 1, 1, 1), a(0, 0, 0, 1);
    MissionLightingFilter::apply(c, a, zone);
    return c.red;
  };
  EXPECT_FLOAT_EQ(filtered(3), 0.5f);
  EXPECT_FLOAT_EQ(filtered(5), 0.1f);
  EXPECT_FLOAT_EQ(filtered(0), 0.8f);
  filters[0].hasData = false;
  EXPECT_FLOAT_EQ(filtered(3), 1.0f) << "the chosen filter has no data block";
  for (FakeFilter &f : filters)
    f.object->deleteObject();
  set->deleteObject();
  EXPECT_FLOAT_EQ(filtered(3), 1.0f) << "no set";
  MissionLightingFilter::hooks() = saved;
  gFilters = nullptr;
  Sim::shutdown();
}

} // namespace
