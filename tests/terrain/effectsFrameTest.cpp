// What lights and zodiacs add to the terrain in a real frame (Mesa's
// software renderer on SDL's offscreen driver): the same camera over the
// same ground drawn with and without them, compared pixel by pixel. Without
// a display the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/frameAllocator.h"
#include "dgl/gTexManager.h"
#include "environmentFrame.h"
#include "lightingSystem/lightInfo.h"
#include "platform/platformGL.h"
#include "terrain/terrData.h"
#include "vfx/vfxZodiac.h"

namespace {

// Where the effects go: ground before the camera, 180 units north of it.
constexpr F32 c_x = -60.0f, c_y = -150.0f;

struct Change {
  U64 brighter = 0, darker = 0, redder = 0;
  S32 x0 = 800, y0 = 600, x1 = -1, y1 = -1; // box of the changed pixels
};

Change compare(const GBitmap &before, const GBitmap &after)
{
  Change c;
  for (S32 y = 0; y < c_frameHeight; ++y)
    for (S32 x = 0; x < c_frameWidth; ++x) {
      ColorI a, b;
      before.getColor(U32(x), U32(y), a);
      after.getColor(U32(x), U32(y), b);
      const S32 d = (b.red + b.green + b.blue) - (a.red + a.green + a.blue);
      if (std::abs(d) <= 12 && std::abs(b.red - a.red) <= 12)
        continue;
      c.brighter += d > 12;
      c.darker += d < -12;
      c.redder += b.red - a.red > 40 && b.red > b.green + 40 && b.red > b.blue + 40;
      c.x0 = std::min(c.x0, x), c.x1 = std::max(c.x1, x);
      c.y0 = std::min(c.y0, y), c.y1 = std::max(c.y1, y);
    }
  return c;
}

// A light source of the client's light set: one point light.
class PointLight : public LightSource {
public:
  void registerLights(LightManager *manager, bool lightingPass) override
  {
    if (!lightingPass)
      manager->addLight(&mLight);
  }
  LightInfo mLight;
};

class EnvironmentFrameEffects : public EnvironmentFrameTest {
protected:
  F32 groundHeight() { return ghostOf(mTerrain)->getHeight(c_x + 512.0f, c_y + 512.0f); }

  // A 32 x 32 zodiac texture: red, the given green, blue by column when
  // shaded; clear outside its disc when asked.
  static TextureHandle zodiacTexture(bool clearEdges, U8 green, bool shaded)
  {
    GBitmap *image = new GBitmap(32, 32, false, GBitmap::FormatRGBA32);
    for (U32 y = 0; y < 32; ++y)
      for (U32 x = 0; x < 32; ++x) {
        const F32 dx = F32(x) - 15.5f, dy = F32(y) - 15.5f;
        U8 *p = image->getAddress(x, y);
        p[0] = 255, p[1] = green, p[2] = shaded ? U8(x * 8) : 0;
        p[3] = !clearEdges || dx * dx + dy * dy < 15.0f * 15.0f ? 255 : 0;
      }
    return TextureHandle(nullptr, image, TexKeepBitmap, true);
  }

  // The zodiacs that addZodiacs makes, drawn with blank triangles kept and
  // with them left out: the two frames are the same byte for byte and show
  // the zodiacs. Returns the triangles each drew.
  std::pair<U32, U32> drawKeptAndSkipped(const std::function<void()> &addZodiacs)
  {
    GBitmap *frames[2] = {};
    U32 drawn[2] = {};
    for (S32 skips = 0; skips < 2; ++skips) {
      vfxZodiacRenderer::setSkipsBlankTriangles(skips != 0);
      addZodiacs();
      frames[skips] = renderFrame();
      drawn[skips] = vfxZodiacRenderer::getTerrainTrianglesDrawn();
      vfxZodiacRenderer::clearZodiacs();
    }
    vfxZodiacRenderer::setSkipsBlankTriangles(true);
    GBitmap *plain = renderFrame();
    if (frames[0] && frames[1] && plain) {
      const size_t bytes = size_t(frames[0]->getWidth()) * frames[0]->getHeight() * frames[0]->bytesPerPixel;
      EXPECT_EQ(std::memcmp(frames[0]->getBits(), frames[1]->getBits(), bytes), 0) << "the frames differ";
      EXPECT_GT(compare(*plain, *frames[1]).redder, 0u) << "the zodiacs show";
    } else {
      ADD_FAILURE() << "a frame was not drawn";
    }
    delete plain;
    delete frames[0];
    delete frames[1];
    return {drawn[0], drawn[1]};
  }
};

TEST_F(EnvironmentFrameEffects, APointLightBrightensTheGroundUnderIt)
{
  ASSERT_TRUE(buildScene(false));
  GBitmap *unlit = renderFrame();
  ASSERT_NE(unlit, nullptr);

  PointLight light;
  light.mLight.mType = LightInfo::Point;
  light.mLight.mPos.set(c_x, c_y, groundHeight() + 4.0f);
  light.mLight.mRadius = 20.0f;
  light.mLight.mColor.set(0.8f, 0.6f, 0.2f, 1.0f);
  gClientLightManager().addToLightSet(&light);
  GBitmap *lit = renderFrame();
  Con::setBoolVariable("$pref::Terrain::dynamicLights", false);
  GBitmap *switchedOff = renderFrame();
  Con::setBoolVariable("$pref::Terrain::dynamicLights", true);
  // Beyond its reach over the ground it adds nothing.
  light.mLight.mPos.z += 25.0f;
  GBitmap *tooHigh = renderFrame();
  gClientLightManager().removeFromLightSet(&light);
  ASSERT_NE(lit, nullptr);
  ASSERT_NE(switchedOff, nullptr);
  ASSERT_NE(tooHigh, nullptr);

  const Change c = compare(*unlit, *lit);
  EXPECT_GT(c.brighter, 500u) << "the ground round the light is brighter";
  EXPECT_EQ(c.darker, 0u);
  // A disc of radius under 20 units seen from 180 units away: a patch, not
  // the whole frame.
  EXPECT_LT(c.x1 - c.x0, 300);
  EXPECT_LT(c.y1 - c.y0, 200);
  EXPECT_GT(c.x0, 150);
  EXPECT_LT(c.x1, 650);
  EXPECT_EQ(compare(*unlit, *switchedOff).brighter, 0u) << "$pref::Terrain::dynamicLights off";
  EXPECT_EQ(compare(*unlit, *tooHigh).brighter, 0u) << "a light 29 units up with a radius of 20";
  delete unlit;
  delete lit;
  delete switchedOff;
  delete tooHigh;
}

TEST_F(EnvironmentFrameEffects, AZodiacIsPaintedOnTheGround)
{
  ASSERT_TRUE(buildScene(false));
  GBitmap *plain = renderFrame();
  ASSERT_NE(plain, nullptr);

  // A red disc texture: opaque inside the circle, clear outside it.
  GBitmap *disc = new GBitmap(32, 32, false, GBitmap::FormatRGBA32);
  for (U32 y = 0; y < 32; ++y)
    for (U32 x = 0; x < 32; ++x) {
      const F32 dx = F32(x) - 15.5f, dy = F32(y) - 15.5f;
      U8 *p = disc->getAddress(x, y);
      p[0] = 255, p[1] = p[2] = 0;
      p[3] = dx * dx + dy * dy < 15.0f * 15.0f ? 255 : 0;
    }
  const TextureHandle texture(nullptr, disc, TexKeepBitmap, true);
  ASSERT_TRUE(texture);
  const Point3F centre(c_x, c_y, groundHeight());
  vfxZodiacRenderer::addZodiac(centre, 12.0f, ColorF(1, 1, 1, 1), 0.0f, texture, vfxZodiacRenderer::ShowOnTerrain);
  GBitmap *painted = renderFrame();
  vfxZodiacRenderer::clearZodiacs();
  // Twice the radius: the disc covers more of the frame.
  vfxZodiacRenderer::addZodiac(centre, 24.0f, ColorF(1, 1, 1, 1), 0.0f, texture, vfxZodiacRenderer::ShowOnTerrain);
  GBitmap *larger = renderFrame();
  vfxZodiacRenderer::clearZodiacs();
  // Interiors only: nothing on the terrain.
  vfxZodiacRenderer::addZodiac(centre, 12.0f, ColorF(1, 1, 1, 1), 0.0f, texture, vfxZodiacRenderer::ShowOnInteriors);
  GBitmap *elsewhere = renderFrame();
  vfxZodiacRenderer::clearZodiacs();
  GBitmap *cleared = renderFrame();
  ASSERT_NE(painted, nullptr);
  ASSERT_NE(larger, nullptr);
  ASSERT_NE(elsewhere, nullptr);
  ASSERT_NE(cleared, nullptr);

  const Change c = compare(*plain, *painted);
  EXPECT_GT(c.redder, 300u) << "red pixels where the disc lies";
  EXPECT_LT(c.x1 - c.x0, 250);
  EXPECT_LT(c.y1 - c.y0, 150);
  EXPECT_GT(c.x0, 150);
  EXPECT_LT(c.x1, 650);
  const Change big = compare(*plain, *larger);
  EXPECT_GT(big.redder, c.redder * 3) << "four times the area, less what the far side hides";
  EXPECT_EQ(compare(*plain, *elsewhere).redder, 0u);
  const Change after = compare(*plain, *cleared);
  EXPECT_EQ(after.redder + after.brighter + after.darker, 0u) << "the ground is as it was";
  for (GBitmap *b : {plain, painted, larger, elsewhere, cleared})
    delete b;
}

// The triangles of a zodiac's chunks that lie beyond its texture's clear
// edges are left out; the frame is the same byte for byte. A texture whose
// edges draw keeps every triangle.
TEST_F(EnvironmentFrameEffects, ZodiacTrianglesBeyondClearEdgesAreLeftOutUnseen)
{
  ASSERT_TRUE(buildScene(false));
  struct Case {
    const char *name;
    bool clearEdges;
  };
  for (const Case &k : {Case{"a disc, clear outside", true}, Case{"an opaque square", false}}) {
    SCOPED_TRACE(k.name);
    const TextureHandle texture = zodiacTexture(k.clearEdges, 0, false);
    ASSERT_TRUE(texture);
    const auto [kept, skipped] = drawKeptAndSkipped([&] {
      vfxZodiacRenderer::addZodiac(Point3F(c_x, c_y, groundHeight()), 5.0f, ColorF(1, 1, 1, 0.8f), 30.0f, texture,
                                   vfxZodiacRenderer::ShowOnTerrain);
    });
    EXPECT_GT(skipped, 0u);
    if (k.clearEdges)
      EXPECT_LT(skipped, kept);
    else
      EXPECT_EQ(skipped, kept);
  }
}

// Two zodiacs over the same ground, one texture clear outside its disc and
// one opaque: their triangles alternate in runs of either texture, blank
// ones among them, and share positions but not texture coordinates or
// colours. Kept and shared as drawn, the frame is the one of every
// triangle drawn with vertices of its own, byte for byte.
TEST_F(EnvironmentFrameEffects, OverlappingZodiacsOfTwoTexturesDrawAsEveryTriangleWould)
{
  ASSERT_TRUE(buildScene(false));
  const TextureHandle disc = zodiacTexture(true, 0, true), square = zodiacTexture(false, 200, true);
  ASSERT_TRUE(disc);
  ASSERT_TRUE(square);
  const auto [kept, skipped] = drawKeptAndSkipped([&] {
    const Point3F centre(c_x, c_y, groundHeight());
    vfxZodiacRenderer::addZodiac(centre, 6.0f, ColorF(1, 1, 1, 0.8f), 30.0f, disc, vfxZodiacRenderer::ShowOnTerrain);
    vfxZodiacRenderer::addZodiac(centre + Point3F(1.5f, 0, 0), 2.5f, ColorF(0.5f, 1, 1, 0.6f), 75.0f, square,
                                 vfxZodiacRenderer::ShowOnTerrain | 1);
    vfxZodiacRenderer::addZodiac(centre + Point3F(-2, 1, 0), 4.0f, ColorF(1, 0.5f, 1, 0.7f), 10.0f, disc,
                                 vfxZodiacRenderer::ShowOnTerrain);
  });
  EXPECT_GT(skipped, 0u);
  EXPECT_LT(skipped, kept);
}

// A record of triangles wholly beyond a clear side of a zodiac's texture is
// taken at once: what the block then draws and the GL state it leaves (the
// last run's texture, the colour and texture coordinate of the last point
// handed over) are those of its triangles handed over one by one. A box that
// reaches the texture square, or a texture whose edges draw, is handed
// over triangle by triangle.
TEST_F(EnvironmentFrameEffects, ARecordBeyondAClearSideCountsAsItsTrianglesWould)
{
  const TextureHandle disc = zodiacTexture(true, 0, false), square = zodiacTexture(false, 200, false);
  ASSERT_TRUE(disc);
  ASSERT_TRUE(square);
  const U32 mark = FrameAllocator::getWaterMark();
  // Zodiac 0: opaque; 1: a disc of radius 2 at (10, 20) turned by 30 degrees.
  auto prepare = [&] {
    vfxZodiacRenderer::clearZodiacs();
    vfxZodiacRenderer::addZodiac({10, 20, 0}, 3, ColorF(0.2f, 0.4f, 0.6f, 0.8f), 0.0f, square,
                                 vfxZodiacRenderer::ShowOnTerrain | 1);
    vfxZodiacRenderer::addZodiac({10, 20, 0}, 2, ColorF(1, 0.5f, 0.25f, 1), 30.0f, disc,
                                 vfxZodiacRenderer::ShowOnTerrain);
    vfxZodiacRenderer::prepTerrainBlock(MatrixF(true), 4, Point2F(0, 0));
  };

  struct Box {
    const char *name;
    Point2F min, max;
    bool blank;
  } boxes[] = {
      {"east, beyond u = 1", {12.6f, 18}, {14, 19.5f}, true},
      {"west, beyond u = 0", {5, 19}, {6.5f, 21}, true},
      {"north, beyond v = 0", {9, 23}, {11, 25}, true},
      {"far south, beyond v = 1", {-50, -90}, {60, -40}, true},
      {"over the centre", {9, 19}, {11, 21}, false},
      {"in the square's corner past the disc", {12.15f, 20.55f}, {12.2f, 20.6f}, false},
      {"each corner beyond a side, the square between them", {12.5f, 20}, {13.5f, 21}, false},
  };
  prepare();
  for (const Box &b : boxes) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(vfxZodiacRenderer::addBlankTerrainTriangles(1, b.min, b.max, 2, Point3F(b.min.x, b.min.y, 0)), b.blank);
    EXPECT_FALSE(vfxZodiacRenderer::addBlankTerrainTriangles(0, b.min, b.max, 2, Point3F(b.min.x, b.min.y, 0)))
        << "the opaque texture";
  }
  vfxZodiacRenderer::setSkipsBlankTriangles(false);
  prepare();
  EXPECT_FALSE(vfxZodiacRenderer::addBlankTerrainTriangles(1, {-50, -90}, {60, -40}, 2, Point3F(0, 0, 0)))
      << "blank triangles are kept";
  vfxZodiacRenderer::setSkipsBlankTriangles(true);

  // Two records of two triangles each, near the centre and east of it; each
  // to both zodiacs, the east one to the disc last.
  const Point3F near[6] = {{9, 19, 1}, {9, 21, 1}, {11, 21, 1}, {9, 19, 1}, {11, 21, 1}, {11, 19, 1}};
  const Point3F east[6] = {{13, 18, 2}, {13, 19.5f, 2}, {14, 19.5f, 2}, {13, 18, 2}, {14, 19.5f, 2}, {14, 18, 2}};
  struct Drawn {
    U32 triangles = 0;
    GLint texture = 0;
    F32 color[4] = {}, texCoord[4] = {};
    std::vector<F32> kept; // each kept vertex's u, v, x, y, z
  };
  auto draw = [&](bool atOnce, U32 &taken) {
    prepare();
    taken = 0;
    for (const Point3F *record : {near, east})
      for (U32 zodiac = 0; zodiac < 2; ++zodiac) {
        Point2F min(record[0].x, record[0].y), max = min;
        for (U32 i = 1; i < 6; ++i) {
          min.x = std::min(min.x, record[i].x), min.y = std::min(min.y, record[i].y);
          max.x = std::max(max.x, record[i].x), max.y = std::max(max.y, record[i].y);
        }
        if (atOnce && vfxZodiacRenderer::addBlankTerrainTriangles(zodiac, min, max, 2, record[5])) {
          ++taken;
          continue;
        }
        vfxZodiacRenderer::allocTerrainTriangles(2);
        vfxZodiacRenderer::addTerrainTriangle(record[0], record[1], record[2], zodiac);
        vfxZodiacRenderer::addTerrainTriangle(record[3], record[4], record[5], zodiac);
      }
    Drawn d;
    for (const auto *t = vfxZodiacRenderer::getTerrainTriangles(); t; t = t->next)
      for (const auto &v : t->vertices)
        d.kept.insert(d.kept.end(), {v.u, v.v, v.position.x, v.position.y, v.position.z});
    vfxZodiacRenderer::renderTerrainZodiacs();
    d.triangles = vfxZodiacRenderer::getTerrainTrianglesDrawn();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &d.texture);
    glGetFloatv(GL_CURRENT_COLOR, d.color);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, d.texCoord);
    return d;
  };
  U32 takenOneByOne = 0, takenAtOnce = 0;
  const Drawn oneByOne = draw(false, takenOneByOne), atOnce = draw(true, takenAtOnce);
  EXPECT_EQ(takenAtOnce, 1u) << "the east record under the disc";
  EXPECT_EQ(oneByOne.triangles, 6u) << "all but the east record's under the disc";
  EXPECT_EQ(atOnce.triangles, oneByOne.triangles);
  EXPECT_EQ(atOnce.kept, oneByOne.kept);
  EXPECT_EQ(atOnce.texture, GLint(disc.getGLTexture())) << "the last run's texture";
  EXPECT_EQ(oneByOne.texture, atOnce.texture);
  for (U32 i = 0; i < 4; ++i) {
    EXPECT_EQ(atOnce.color[i], oneByOne.color[i]) << i;
    EXPECT_EQ(atOnce.texCoord[i], oneByOne.texCoord[i]) << i;
  }
  EXPECT_GT(atOnce.texCoord[0], 1.0f) << "the east record's last point, beyond u = 1";
  vfxZodiacRenderer::clearZodiacs();
  FrameAllocator::setWaterMark(mark);
}

} // namespace
