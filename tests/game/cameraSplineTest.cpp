// The camera spline's positions, rotations, speeds and distances at known
// parameters, and camera shakes decaying and leaving the effect list.
#include <gtest/gtest.h>

#include <cmath>

#include "console/core/console.h"
#include "game/cameraSpline.h"
#include "game/fx/cameraFXMgr.h"

namespace {

// Checks camera spline paths against values worked out by hand, then the fading of camera shakes.
// Knots are placed on simple shapes and the spline is sampled by a parameter t whose whole part
// picks the segment and whose fraction is the place within it. Shakes are first stepped directly
// and then through a manager, which drops them as their durations run out.
typedef CameraSpline::Knot Knot;

// Builds a turn about the z axis; a quaternion takes the sine and cosine of half the angle, so
// yaw(0) is no rotation.
QuatF yaw(F32 radians) { return QuatF(0, 0, std::sin(radians / 2), std::cos(radians / 2)); }

void expectNear(const Point3F &got, const Point3F &want, const char *what)
{
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST(CameraSpline, RingOfKnots)
{
  CameraSpline spline;
  Knot *a = new Knot(Point3F(0, 0, 0), yaw(0), 1);
  Knot *b = new Knot(Point3F(1, 0, 0), yaw(0), 1);
  Knot *c = new Knot(Point3F(2, 0, 0), yaw(0), 1);
  spline.push_back(b);
  spline.push_back(c);
  // Added last but at the front, which makes the order a, b, c.
  spline.push_front(a);
  EXPECT_EQ(spline.size(), 3);
  EXPECT_EQ(spline.getKnot(0), a);
  EXPECT_EQ(spline.getKnot(2), c);
  EXPECT_EQ(spline.getKnot(3), a) << "the ring wraps";
  // Stepping stops at either end, unlike getKnot, whose index wraps round.
  EXPECT_EQ(spline.next(c), c);
  EXPECT_EQ(spline.prev(a), a);
  // remove hands the knot back, and the test then deletes it.
  delete spline.remove(a);
  EXPECT_EQ(spline.front(), b);
  EXPECT_EQ(spline.size(), 2);
}

TEST(CameraSpline, PositionsOnStraightAndCurvedSegments)
{
  CameraSpline line;
  // Uneven gaps of 10 and 20 show that t counts knots and not distance: t = 1.25 is 10 + 0.25 x 20
  // = 15.
  for (F32 x : {0.0f, 10.0f, 30.0f})
    line.push_back(new Knot(Point3F(x, 0, 0), yaw(0), 5, Knot::NORMAL, Knot::LINEAR));
  CameraSpline curve;
  const Point3F points[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  for (const Point3F &p : points)
    curve.push_back(new Knot(p, yaw(0), 5));
  CameraSpline kinked;
  kinked.push_back(new Knot(points[0], yaw(0), 5));
  kinked.push_back(new Knot(points[1], yaw(0), 5, Knot::KINK));
  kinked.push_back(new Knot(points[2], yaw(0), 5));

  struct Case {
    CameraSpline *spline;
    F32 t;
    Point3F want;
    const char *what;
  };
  // In the middle of the curve the four knots weigh -1, 9, 9 and -1 sixteenths, so x = (90 + 90) /
  // 16 = 11.25, outside the line x = 10 between its two knots.
  const Case cases[] = {
      {&line, 0.5f, {5, 0, 0}, "linear, halfway along the first segment"},
      {&line, 1.25f, {15, 0, 0}, "linear, a quarter into the second"},
      {&line, 2.0f, {30, 0, 0}, "at the last knot"},
      // Catmull-Rom with p0 = p1 at the front: 0.5 (2 p1 + (p2 - p0) f + ...), f = 0.5.
      {&curve, 0.5f, {5, -0.625f, 0}, "curved, first segment"},
      {&curve, 1.5f, {11.25f, 5, 0}, "curved, middle segment bulges out"},
      {&kinked, 0.5f, {5, 0, 0}, "a kink ends the tangent: straight into it"},
      {&kinked, 1.5f, {10, 5, 0}, "and straight out of it"},
  };
  for (const Case &c : cases) {
    Knot k;
    c.spline->value(c.t, &k, true);
    expectNear(k.mPosition, c.want, c.what);
  }
}

TEST(CameraSpline, DistancesTimesAndSpeeds)
{
  CameraSpline line;
  line.push_back(new Knot(Point3F(0, 0, 0), yaw(0), 2, Knot::NORMAL, Knot::LINEAR));
  line.push_back(new Knot(Point3F(10, 0, 0), yaw(1.0f), 4, Knot::POSITION_ONLY, Knot::LINEAR));
  line.push_back(new Knot(Point3F(30, 0, 0), yaw(2.0f), 6, Knot::NORMAL, Knot::LINEAR));

  // A straight line adds table entries at whole t only.
  line.buildTimeMap();
  // The entries are t = 0, 1 and 2, paired with the distances 0, 10 and 30.
  ASSERT_EQ(line.getTimeMap().size(), 3u);
  EXPECT_NEAR(line.getTimeMap()[1].first, 1.0f, 1e-4f);
  EXPECT_NEAR(line.getTimeMap()[1].second, 10.0f, 1e-3f);
  // Between entries the distance is interpolated: 10 + 0.5 x 20 = 20.
  EXPECT_NEAR(line.getDistance(1.5f), 20.0f, 1e-3f);
  // The reverse look-up: 25 is 15 of the 20 metres past the second knot, so t = 1.75.
  EXPECT_NEAR(line.getTime(25.0f), 1.75f, 1e-4f);
  // t = 0.5 lies at 5 metres; 10 more reach 15, which is 5 of 20 into the second segment.
  EXPECT_NEAR(line.advanceDist(0.5f, 10.0f), 1.25f, 1e-4f);

  // The Position Only knot in the middle carries no rotation or speed: at
  // 10 of 30 metres they are a third of the way from the first to the last.
  Knot k;
  line.value(1.0f, &k);
  // Gives 3.33 and not the 4 stored in the middle knot.
  EXPECT_NEAR(k.mSpeed, 2 + (6 - 2) / 3.0f, 1e-4f);
  QuatF want;
  want.interpolate(yaw(0), yaw(2.0f), 1.0f / 3.0f);
  EXPECT_NEAR(k.mRotation.z, want.z, 1e-4f);
  EXPECT_NEAR(k.mRotation.w, want.w, 1e-4f);

  // One second at 2 m/s from the start.
  EXPECT_NEAR(line.advanceTime(0.0f, 1000), 0.2f, 1e-4f);
  // Back from 2 m at the speed there, 2 + 4 x 2/30 m/s: past the start.
  EXPECT_NEAR(line.advanceTime(0.2f, -1000), (2.0f - (2.0f + 4.0f * 2.0f / 30.0f)) / 10.0f, 1e-4f);
}

TEST(CameraSpline, OneKnotIsEverywhere)
{
  CameraSpline single;
  single.push_back(new Knot(Point3F(3, 4, 5), yaw(0.5f), 7));
  // A t of 3 lies well past the only knot and still gives its position and speed.
  for (F32 t : {0.0f, 0.5f, 3.0f}) {
    Knot k;
    single.value(t, &k);
    expectNear(k.mPosition, Point3F(3, 4, 5), "one knot");
    EXPECT_FLOAT_EQ(k.mSpeed, 7);
  }
  EXPECT_EQ(single.getDistance(0.7f), 0.0f);
  EXPECT_EQ(single.getTime(12.0f), 0.0f);
}

TEST(CameraShake, AmplitudeDecaysAndExpiredShakesLeaveTheList)
{
  CameraShake *shake = new CameraShake;
  shake->mDuration = 2.0f;
  shake->mFreq.set(1, 0, 3);
  shake->mStartAmp.set(1, 1, 1);
  // Called once the duration, frequency and amplitude are set; it also fills in the time offsets
  // checked next.
  shake->init();
  EXPECT_EQ(shake->mTimeOffset.x, 0.0f) << "the first axis starts at phase 0";
  EXPECT_GE(shake->mTimeOffset.y, 0.0f);
  EXPECT_LT(shake->mTimeOffset.y, 1.0f);

  struct Step {
    F32 dt, amp;
    bool expired;
  };
  // Falloff 10: amplitude 1 / (1 + 10 p)^2 at p = elapsed / duration.
  const Step steps[] = {{0.2f, 1.0f / 4.0f, false}, {0.8f, 1.0f / 36.0f, false}, {1.0f, 1.0f / 121.0f, true}};
  for (const Step &s : steps) {
    shake->update(s.dt);
    EXPECT_NEAR(shake->mAmp.x, s.amp, 1e-5f) << shake->mElapsedTime;
    EXPECT_EQ(shake->isExpired(), s.expired) << shake->mElapsedTime;
    EXPECT_EQ(shake->getTrans().getPosition().y, 0.0f) << "frequency 0: no offset on that axis";
  }
  // Three seconds have now passed, but p is held at 1; at 1.5 the amplitude would have dropped to
  // 1/256.
  shake->update(1.0f);
  EXPECT_NEAR(shake->mAmp.x, 1.0f / 121.0f, 1e-6f) << "after the end it stays";
  // This shake was never given to a manager, so the test deletes it.
  delete shake;

  CameraFXManager manager;
  for (F32 duration : {0.5f, 1.5f}) {
    CameraShake *fx = new CameraShake;
    fx->mDuration = duration;
    manager.addFX(fx);
  }
  manager.update(0.4f);
  EXPECT_EQ(manager.size(), 2u);
  // Brings the total to 0.5, the whole duration of the first shake, while the second runs until
  // the last update makes 1.5.
  manager.update(0.1f);
  EXPECT_EQ(manager.size(), 1u) << "the expired shake is deleted";
  manager.update(1.0f);
  EXPECT_EQ(manager.size(), 0u);
}

} // namespace
