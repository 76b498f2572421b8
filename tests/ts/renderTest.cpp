// Shape drawing without a window: the texturing passes chosen for the
// texture units and switches, the cross-fade between detail levels, the
// billboard picture choice and snapshot alpha, and the shadow mask.
#include <cmath>

#include "tsTestUtil.h"
#include "ts/tsLastDetail.h"
#include "ts/tsMesh.h"
#include "ts/tsShapeInstance.h"

using namespace tstest;

namespace {

constexpr F32 c_pi = 3.14159265f;

// In the expected columns 3, 7 and 11 stand for a separate environment, detail or fog pass; 0, 4
// and 8 are what comes back when that effect is switched off or has no way to be drawn.
TEST(PassSelection, FollowsTheTextureUnitsAndSwitches)
{
  typedef TSShapeInstance::PassInputs In;
  // One flag drives envOn and envAllowed together and both multitexture switches start on, so a
  // row that needs one of them changed patches a copy.
  auto in = [](bool env, bool detail, bool fog, S32 units) {
    In i;
    i.envOn = i.envAllowed = env;
    i.detailAllowed = detail;
    i.fogOn = fog;
    i.multitexture = i.texEnvCombine = true;
    i.textureUnits = units;
    return i;
  };
  struct Case {
    const char *name;
    In in;
    S32 env, detail, fog;
    // Unit indices count from 0. Where the environment, detail or fog has no unit of its own, the
    // row holds a 0 that the loop does not compare.
    S32 baseTE, envTE, detailTE, fogTE;
  };
  In noMulti = in(true, true, true, 4);
  noMulti.multitexture = false;
  In noMultiNoPass = noMulti;
  noMultiNoPass.allowDetailMapPass = false;
  In noCombine = in(true, true, true, 4);
  noCombine.texEnvCombine = false;
  noCombine.allowEnvironmentMapPass = true;
  In noCombineNoEnvPass = noCombine;
  noCombineNoEnvPass.allowEnvironmentMapPass = false;
  In reflectance2 = in(true, false, false, 2);
  reflectance2.alphaIsReflectanceMap = false;
  In reflectance2Pass = reflectance2;
  reflectance2Pass.allowEnvironmentMapPass = true;
  reflectance2Pass.fogOn = true;
  In reflectance4 = in(true, false, true, 4);
  reflectance4.alphaIsReflectanceMap = false;
  In fadedDetail = in(false, true, false, 4);
  fadedDetail.detailFade = 0.5f;
  // Five units are needed for this mix: the base sits on 1, the environment on 2 and the fog on
  // index 4. The copy with four units has no index 4, so its fog changes from 9 to 11.
  In fadedDetailEnv = in(true, true, true, 5);
  fadedDetailEnv.detailFade = 0.5f;
  In fadedDetailEnv4 = fadedDetailEnv;
  fadedDetailEnv4.textureUnits = 4;
  // With four units a fade of 0.5 gives method 6 and an untouched fade gives 5, but 0.95 is
  // expected to fall back to pass 7.
  In middleFade = in(false, true, false, 4);
  middleFade.detailFade = 0.95f;
  In unitsUnknown = in(false, true, true, 0);
  const Case cases[] = {
      {"nothing wanted", in(false, false, false, 4), 0, 4, 8, 0, 0, 0, 0},
      {"no multitexture: passes", noMulti, 0, 7, 11, 0, 0, 0, 0},
      {"no multitexture, no detail pass", noMultiNoPass, 0, 4, 11, 0, 0, 0, 0},
      {"no combine: environment pass", noCombine, 3, 7, 11, 0, 0, 0, 0},
      {"no combine, no environment pass", noCombineNoEnvPass, 0, 7, 11, 0, 0, 0, 0},
      {"everything on one unit each", in(true, true, true, 4), 1, 5, 9, 0, 1, 2, 3},
      {"two units: environment, fog as a pass", in(true, false, true, 2), 1, 4, 11, 0, 1, 0, 0},
      {"two units: detail then fog pass", in(false, true, true, 2), 0, 5, 11, 0, 0, 1, 0},
      {"one unit: all passes", in(true, true, true, 1), 1, 7, 11, 0, 1, 0, 0},
      {"separate reflectance, two units, no pass", reflectance2, 0, 4, 8, 0, 0, 0, 0},
      {"separate reflectance, two units, pass: fog too", reflectance2Pass, 3, 4, 11, 0, 0, 0, 0},
      {"separate reflectance on four units", reflectance4, 2, 4, 11, 2, 1, 0, 0},
      {"faded detail on two units", fadedDetail, 0, 6, 8, 1, 0, 0, 0},
      {"faded detail moves base and environment up", fadedDetailEnv, 1, 6, 9, 1, 2, 0, 4},
      {"faded detail and environment fill four units: fog pass", fadedDetailEnv4, 1, 6, 11, 1, 2, 0, 0},
      {"detail between the fades: a pass", middleFade, 0, 7, 8, 0, 0, 0, 0},
      {"units unknown count as one", unitsUnknown, 0, 7, 11, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const TSShapeInstance::PassSelection s = TSShapeInstance::selectPasses(c.in);
    EXPECT_EQ(s.environmentMapMethod, c.env);
    EXPECT_EQ(s.detailMapMethod, c.detail);
    EXPECT_EQ(s.fogMethod, c.fog);
    EXPECT_EQ(s.baseTE, c.baseTE);
    if (c.env == 1 || c.env == 2) {
      EXPECT_EQ(s.environmentMapTE, c.envTE);
    }
    if (c.detail == 5 || c.detail == 6) {
      EXPECT_EQ(s.detailMapTE, c.detailTE);
    }
    if (c.fog == 9) {
      EXPECT_EQ(s.fogTE, c.fogTE);
    }
  }
}

// An instance that logs the levels it is asked to draw.
class LoggingInstance : public TSShapeInstance {
public:
  using TSShapeInstance::TSShapeInstance;
  struct Draw {
    S32 dl;
    F32 intra;
    F32 alpha;
  };
  std::vector<Draw> draws;
  // Stands in for the drawing step that render calls. The alpha is read at the moment of the call,
  // which catches the value the cross-fade sets for one level before it is put back; with
  // mAlphaAlways off the level counts as opaque.
  void renderDetail(S32 dl, F32 intra, const Point3F *) override
  {
    draws.push_back({dl, intra, mAlphaAlways ? mAlphaAlwaysValue : 1.0f});
  }
};

class Render : public ShapeTest {};

// With both widths at 0.2 the band ends at 0.4. From 0.2 to 0.4 the coarser level gets (0.4 -
// intra) / 0.2, so 0.3 gives 0.5 and 0.399 gives 0.005. Below 0.2 the coarser level is full and
// the current one gets intra / 0.2, so 0.1 gives 0.5.
TEST_F(Render, CrossFadesBetweenLevels)
{
  Resource<TSShape> shape = load("shapes/box/box.dts");
  ASSERT_TRUE(shape.isValid());
  // Levels of sizes 64 and 16, then the collision level (no size).
  ASSERT_EQ(shape->details.size(), 3);
  ASSERT_EQ(shape->details[1].size, 16);
  ASSERT_LT(shape->details[2].size, 0);
  shape->alphaIn[0] = 0.2f;
  shape->alphaOut[0] = 0.2f;
  LoggingInstance instance(shape, false);
  struct Case {
    const char *name;
    S32 dl;
    F32 intra, alwaysAlpha;
    std::vector<LoggingInstance::Draw> want;
  };
  const Case cases[] = {
      {"above the band: one level", 0, 0.5f, 1, {{0, 0.5f, 1}}},
      {"fading in the coarser level first", 0, 0.3f, 1, {{1, 0, 0.5f}, {0, 0.3f, 1}}},
      {"at the band's top the coarser level is gone", 0, 0.399f, 1, {{1, 0, 0.005f}, {0, 0.399f, 1}}},
      {"fading out this level", 0, 0.1f, 1, {{1, 0, 1}, {0, 0.1f, 0.5f}}},
      {"the instance alpha scales both", 0, 0.3f, 0.5f, {{1, 0, 0.25f}, {0, 0.3f, 0.5f}}},
      {"the last level fades out alone", 1, 0.1f, 1, {{1, 0.1f, 0.5f}}},
      {"no level drawn below the visible size", -1, 0, 1, {}},
  };
  // Level 1 is the last visible one and needs widths too, because the row that fades it out alone
  // expects 0.1 / 0.2 = 0.5.
  shape->alphaIn[1] = 0.2f;
  shape->alphaOut[1] = 0.2f;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    instance.draws.clear();
    instance.setAlphaAlways(c.alwaysAlpha);
    instance.mCurrentDetail = c.dl;
    instance.mCurrentIntraDetail = c.intra;
    instance.render();
    ASSERT_EQ(instance.draws.size(), c.want.size());
    for (size_t i = 0; i < c.want.size(); i++) {
      EXPECT_EQ(instance.draws[i].dl, c.want[i].dl) << i;
      EXPECT_NEAR(instance.draws[i].intra, c.want[i].intra, 1e-4f) << i;
      EXPECT_NEAR(instance.draws[i].alpha, c.want[i].alpha, 1e-3f) << i;
    }
    // render changes the instance alpha while it fades, as the 0.25 logged for a base of 0.5
    // shows. A scaled value left behind would dim the next call to render.
    EXPECT_NEAR(instance.mAlphaAlways ? instance.mAlphaAlwaysValue : 1.0f, c.alwaysAlpha, 1e-6f)
        << "the instance alpha is restored";
  }
  // Without fade widths (older shapes) no division by zero: one level.
  shape->alphaIn[0] = shape->alphaOut[0] = 0;
  instance.draws.clear();
  instance.setAlphaAlways(1);
  instance.mCurrentDetail = 0;
  // Position 0 lies on the edge of a band of zero width, where intra / alphaOut would be 0 / 0 and
  // yield a NaN alpha.
  instance.mCurrentIntraDetail = 0;
  instance.render();
  ASSERT_EQ(instance.draws.size(), 1u);
  EXPECT_EQ(instance.draws[0].alpha, 1.0f);
}

TEST_F(Render, ShadowMaskCoversTheShapeFromAbove)
{
  Resource<TSShape> shape = load("shapes/box/box.dts");
  ASSERT_TRUE(shape.isValid());
  TSShapeInstance instance(shape, false);
  instance.animate(0);
  // The box spans x and y in [-1, 1]; seen from above its footprint maps to
  // pixels 8..24 of a 32-pixel mask (mask x from world x, mask row from y).
  MatrixF m(true);
  // Row 0 makes mask x = 8 * x + 16, so -1 and 1 land on 8 and 24.
  m(0, 0) = 8, m(0, 3) = 16;
  // The identity's 1 on the diagonal is cleared so that the second output holds world z, the
  // height, which leaves the third to hold 8 * y + 16 as the mask row.
  m(1, 1) = 0, m(1, 2) = 1;
  m(2, 1) = 8, m(2, 2) = 0, m(2, 3) = 16;
  std::vector<U32> bits(32, 0);
  instance.renderShadow(0, m, 32, bits.data());
  auto bit = [&](S32 x, S32 y) { return (bits[size_t(y)] >> x) & 1; };
  EXPECT_EQ(bit(16, 16), 1u);
  EXPECT_EQ(bit(10, 22), 1u);
  // The three empty pixels map back to (-1.75, -1.75), (1.5, 0) and (0, 1.5), outside the
  // footprint, while (10, 22) above is (-0.75, 0.75), inside it.
  EXPECT_EQ(bit(2, 2), 0u);
  EXPECT_EQ(bit(28, 16), 0u);
  EXPECT_EQ(bit(16, 28), 0u);
  // No detail: nothing drawn.
  std::vector<U32> none(32, 0);
  instance.renderShadow(-1, m, 32, none.data());
  EXPECT_EQ(none, std::vector<U32>(32, 0));
}

TEST(Billboard, ParametersUnpackFromTheObjectDetail)
{
  // From the lowest bit: equator steps at bit 0, polar steps at 7, polar angle at 13, detail level
  // at 19, size at 23 and the pole flag in bit 31. A value that outgrows its gap would spill into
  // the next field. An angle field of 32 comes back as pi / 4.
  const U32 packed = 8u | (2u << 7) | (32u << 13) | (1u << 19) | (64u << 23) | 0x80000000u;
  const TSLastDetail::Params p = TSLastDetail::unpack(packed);
  EXPECT_EQ(p.equatorSteps, 8u);
  EXPECT_EQ(p.polarSteps, 2u);
  EXPECT_NEAR(p.polarAngle, c_pi / 4, 1e-5f);
  EXPECT_EQ(p.detailLevel, 1);
  EXPECT_EQ(p.size, 64u);
  EXPECT_TRUE(p.includePoles);
  // The count is equator steps times (2 * polar steps + 1), plus two for the poles: 8 * 1 = 8 and
  // 4 * 3 + 2 = 14.
  EXPECT_EQ(TSLastDetail::pictureCount(8, 0, false), 8u);
  EXPECT_EQ(TSLastDetail::pictureCount(4, 1, true), 14u);
}

// A model-view matrix of a camera at the position looking at the origin.
MatrixF viewFrom(const Point3F &eye)
{
  // The view direction becomes the camera's y axis. The eye must not be the origin, since a zero
  // vector has no direction.
  Point3F y = -eye;
  y.normalize();
  // Looking almost straight up or down, y is nearly parallel to the z axis and their cross product
  // too short to give a reliable x axis. The eye at (0, 0.001, 10) takes this branch.
  Point3F up = std::fabs(y.z) > 0.999f ? Point3F(0, 1, 0) : Point3F(0, 0, 1);
  Point3F x = mCross(y, up);
  x.normalize();
  Point3F z = mCross(x, y);
  MatrixF camera(true);
  camera.setColumn(0, x);
  camera.setColumn(1, y);
  camera.setColumn(2, z);
  camera.setPosition(eye);
  // Until here the matrix places the camera in the world; a model-view matrix goes the other way.
  camera.inverse();
  return camera;
}

// Pictures are numbered ring by ring with the poles last: 4 equator steps and 1 polar step give
// three rings, 0 to 11, then the poles 12 and 13. Without poles, a view from straight above still
// has to pick one of the 8 equator pictures.
TEST(Billboard, ThePictureFollowsTheViewDirection)
{
  struct Case {
    const char *name;
    U32 e, p;
    F32 angle;
    bool poles;
    Point3F eye;
    S32 index;
  };
  const F32 a = c_pi / 4;
  const Case cases[] = {
      // theta is measured from the view's z axis to the shape's position
      // seen from the camera: small when the camera looks up at it.
      {"eight around, from straight above: an equator picture", 8, 0, 0, false, Point3F(0, 0.001f, 10), 7},
      {"eight around, from the front", 8, 0, 0, false, Point3F(0, -10, 0), 3},
      {"eight around, from the side", 8, 0, 0, false, Point3F(10, 0, 0), 1},
      {"poles: theta 0.1 takes the first pole picture", 4, 1, a, true,
       Point3F(10 * std::sin(0.1f), 0, -10 * std::cos(0.1f)), 12},
      {"poles: theta near pi the second", 4, 1, a, true, Point3F(0.5f, 0, 10), 13},
      {"poles: near the equator a tilt picture", 4, 1, a, true, Point3F(0, -10, -2), 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const S32 count = S32(TSLastDetail::pictureCount(c.e, c.p, c.poles));
    F32 rotation = 0;
    EXPECT_EQ(TSLastDetail::chooseView(viewFrom(c.eye), c.e, c.p, c.angle, c.poles, count, &rotation), c.index);
  }
}

// Alpha is 255 minus the difference between the white and black renderings, and the colour is the
// black one divided by that coverage. For the grey, 191 - 64 = 127 gives alpha 128, and 64 * 255 /
// 128 = 127.5. Alpha 0 has to give black rather than a division by zero.
TEST(Billboard, SnapshotAlphaFromTheTwoBackgrounds)
{
  struct Case {
    const char *name;
    U8 black[3], white[3];
    U8 want[4];
  };
  const Case cases[] = {
      {"nothing drawn", {0, 0, 0}, {255, 255, 255}, {0, 0, 0, 0}},
      {"opaque red", {255, 0, 0}, {255, 0, 0}, {255, 0, 0, 255}},
      {"opaque grey: the same colour on both", {90, 90, 90}, {90, 90, 90}, {90, 90, 90, 255}},
      {"half-covering grey", {64, 64, 64}, {191, 191, 191}, {127, 127, 127, 128}},
      {"half-covering blue", {0, 0, 128}, {127, 127, 255}, {0, 0, 255, 128}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    U8 out[4] = {1, 1, 1, 1};
    TSLastDetail::composeSnapshot(c.black, c.white, 1, 1, out, 1, 1, false);
    for (S32 i = 0; i < 4; i++)
      EXPECT_NEAR(out[i], c.want[i], 1) << i;
  }
  // High quality: 2 x 2 samples a pixel, uncovered samples ignored; the
  // covered ones keep their full colour.
  const U8 black[12] = {255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0};
  // Samples 0 and 2 are the same red on both backgrounds; samples 1 and 3 differ by the full 255.
  // Averaging over four would give red 127, while dividing by the two covered ones keeps 255.
  const U8 white[12] = {255, 0, 0, 255, 255, 255, 255, 0, 0, 255, 255, 255};
  U8 out[4];
  TSLastDetail::composeSnapshot(black, white, 2, 2, out, 1, 1, true);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 255);
  const U8 clear[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const U8 clearWhite[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  TSLastDetail::composeSnapshot(clear, clearWhite, 2, 2, out, 1, 1, true);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[0], 0);
}

} // namespace

namespace {

TEST(EncodedNormals, AreDecodedForTheFrameWhenTheMeshUsesThem)
{
  // Each direction encodes to the byte of its closest table entry, and the
  // byte decodes to a unit direction close to it.
  const Point3F directions[] = {Point3F(0, 0, 1), Point3F(0, 0, -1), Point3F(1, 0, 0), Point3F(0, -1, 0),
                                Point3F(0.6f, 0.0f, 0.8f), Point3F(-0.48f, 0.6f, 0.64f)};
  for (const Point3F &d : directions) {
    SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
    const Point3F &decoded = TSMesh::decodeNormal(TSMesh::encodeNormal(d));
    EXPECT_NEAR(decoded.len(), 1.0f, 1e-4f);
    EXPECT_GT(mDot(decoded, d), 0.9f);
    // Tries the whole table to prove that no entry lies closer than the chosen one; the small
    // slack covers float rounding.
    for (S32 b = 0; b < 256; b++)
      EXPECT_LE(mDot(TSMesh::decodeNormal(U8(b)), d), mDot(decoded, d) + 1e-6f);
  }

  // Two frames of two vertices; the float normals all point up.
  TSMesh mesh;
  mesh.vertsPerFrame = 2;
  mesh.numFrames = 2;
  static Point3F floats[4] = {Point3F(0, 0, 1), Point3F(0, 0, 1), Point3F(0, 0, 1), Point3F(0, 0, 1)};
  static U8 codes[4];
  // The codes point away from the float normals' up and differ from vertex to vertex, so reading
  // the wrong array or frame shows. Frame 1 starts at index 1 * vertsPerFrame = 2.
  codes[0] = TSMesh::encodeNormal(Point3F(1, 0, 0));
  codes[1] = TSMesh::encodeNormal(Point3F(0, 1, 0));
  codes[2] = TSMesh::encodeNormal(Point3F(0, 0, -1));
  codes[3] = TSMesh::encodeNormal(Point3F(-1, 0, 0));
  mesh.norms.set(floats, 4);
  mesh.encodedNorms.set(codes, 4);

  struct Case {
    const char *name;
    bool encoded;
    S32 frame;
    Point3F first, second;
  } cases[] = {
      {"float normals", false, 1, Point3F(0, 0, 1), Point3F(0, 0, 1)},
      {"encoded, frame 0", true, 0, Point3F(1, 0, 0), Point3F(0, 1, 0)},
      {"encoded, frame 1", true, 1, Point3F(0, 0, -1), Point3F(-1, 0, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    mesh.meshType = c.encoded ? U32(TSMesh::UseEncodedNormals) : 0u;
    const Point3F *n = mesh.getNormals(c.frame);
    EXPECT_GT(mDot(n[0], c.first), 0.9f);
    EXPECT_GT(mDot(n[1], c.second), 0.9f);
  }
}

} // namespace
