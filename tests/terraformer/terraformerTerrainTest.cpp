// Masks into terrain materials, registers into files and the live terrain.
#include "terrainCase.h"

#include "console/core/console.h"
#include "core/fileStream.h"
#include "dgl/gBitmap.h"
#include "editor/terraformer/terraformer.h"
#include "game/gameConnection.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// tf is a plain member that script cannot find by name, so cases that go through script make their
// own TFS. Its side of 256 and square size of 4 match the terrain from makeTerrain. Each case
// calls makeTerrain itself when it needs one; until then mTerrain is null and alpha and base must
// not be called.
class TerraformerTerrain : public TerrainCase {
protected:
  void SetUp() override
  {
    TerrainCase::SetUp();
    tf.setTerrainInfo(256, 4.0f, 100.0f, 300.0f, 0.0f);
  }
  U8 alpha(S32 material, S32 x = 3, S32 y = 5) const
  {
    return mTerrain->getFile()->getMaterialAlphaMap(material)[TerrainFile::pointIndex(x, y)];
  }
  U8 base(S32 x = 3, S32 y = 5) const { return mTerrain->getFile()->baseMaterialMap[TerrainFile::pointIndex(x, y)]; }
  Terraformer tf;
};

} // namespace

TEST_F(TerraformerTerrain, MasksBecomeAlphaMapsAndBaseMaterials)
{
  ASSERT_NE(makeTerrain(), nullptr);
  struct Case {
    const char *what;
    std::vector<F32> masks;
    std::vector<std::string> names;
    std::vector<U8> alphas; // materials 0..7
    U8 base;
  };
  const std::vector<std::string> seven{"a", "b", "c", "d", "e", "f", "g"};
  const std::vector<std::string> eight{"a", "b", "c", "d", "e", "f", "g", "h"};
  // Weights are shares of the sum of the masks, times 255 and cut to whole bytes: 0.25 and 0.75
  // give 63 and 191. A share under the cut is dropped and the rest scaled up again, so 0.9 beside
  // 0.1 ends at 255. Seven equal masks have a share of 0.143 each, and 0.51 in a sum of 3.51 has
  // 0.145; both are under the cut, while 0.25 is kept. For the name given twice the sums tie, yet
  // the base is sand, whose single mask is the largest.
  const Case cases[] = {
      {"one full mask", {1.0f}, {"grass"}, {255, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"two halves", {0.5f, 0.5f}, {"grass", "sand"}, {127, 127, 0, 0, 0, 0, 0, 0}, 0},
      {"0.1 is cut", {0.9f, 0.1f}, {"grass", "sand"}, {255, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"the later larger wins", {0.25f, 0.75f}, {"grass", "sand"}, {63, 191, 0, 0, 0, 0, 0, 0}, 1},
      {"all masks 0", {0.0f, 0.0f}, {"grass", "sand"}, {255, 0, 0, 0, 0, 0, 0, 0}, 0},
      // One name in two spellings is one material; its masks add up.
      {"a name twice", {0.25f, 0.25f, 0.5f}, {"rock", "ROCK", "sand"}, {127, 127, 0, 0, 0, 0, 0, 0}, 1},
      // Every weight under the cut: the largest (the first of equals) stays.
      {"seven equal", std::vector<F32>(7, 0.5f), seven, {255, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"eight equal", std::vector<F32>(8, 0.5f), eight, {255, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"seven, the last larger", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.51f}, seven, {0, 0, 0, 0, 0, 0, 255, 0}, 6},
  };
  // The cases write to the same terrain, so each must also clear what the one before left in
  // materials it does not use.
  for (const Case &c : cases) {
    std::vector<S32> regs;
    for (size_t k = 0; k < c.masks.size(); ++k) {
      tf.getRegister(S32(10 + k)).fill(c.masks[k]);
      regs.push_back(S32(10 + k));
    }
    ASSERT_TRUE(tf.setMaterials(mTerrain, regs, c.names)) << c.what;
    for (S32 i = 0; i < 8; ++i)
      EXPECT_EQ(alpha(i), c.alphas[size_t(i)]) << c.what << " material " << i;
    EXPECT_EQ(base(), c.base) << c.what;
  }
  EXPECT_STREQ(mTerrain->getFile()->materialNames[0], "a");
  // The case before the last filled this slot with h; the last has only seven names and must empty
  // it.
  EXPECT_EQ(mTerrain->getFile()->materialNames[7], nullptr);
}

TEST_F(TerraformerTerrain, NineMaterialsAndShortNameListsAreRefused)
{
  ASSERT_NE(makeTerrain(), nullptr);
  tf.getRegister(1).fill(0.3f);
  Lines lines;
  const std::vector<std::string> nine{"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  EXPECT_FALSE(tf.setMaterials(mTerrain, std::vector<S32>(9, 1), nine));
  EXPECT_TRUE(lines.contains("maximum number of DML Material Exceeded"));
  // A refusal must come before the terrain is changed: name and alpha map are still those from
  // makeTerrain.
  EXPECT_STREQ(mTerrain->getFile()->materialNames[0], "grass");
  EXPECT_EQ(alpha(0), 255);
  EXPECT_FALSE(tf.setMaterials(mTerrain, {1, 1}, {"sand"}));
  EXPECT_FALSE(tf.setMaterials(nullptr, {1}, {"sand"}));
  // From script there is no client copy of the terrain here.
  eval("new Terraformer(TFS);");
  EXPECT_EQ(eval("return TFS.setMaterials(\"1\", \"sand\");"), "0");
}

TEST_F(TerraformerTerrain, RawHeightFileAndGreyscaleRoundTrip)
{
  ASSERT_NE(makeTerrain(), nullptr);
  tf.fBm(1, 4.0f, 0.5f, "Normal", 5);
  ASSERT_TRUE(tf.saveHeightField(1, path("heights.raw").c_str()));
  const std::string raw = path("heights.raw");
  ASSERT_EQ(std::filesystem::file_size(raw), 131072u);
  std::vector<unsigned char> bytes(131072);
  FILE *f = std::fopen(raw.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  U32 low = 65535, high = 0;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // Each height is two bytes, low byte first. The register's own minimum is stored as 0 and its
    // maximum as 8192, whatever range fBm gave.
    const U32 v = bytes[i] | (U32(bytes[i + 1]) << 8);
    low = std::min(low, v), high = std::max(high, v);
  }
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(high, 8192u);

  // A top-to-bottom ramp comes back the way it went out.
  Heightfield &ramp = tf.getRegister(2);
  for (S32 y = 0; y < 256; ++y)
    for (S32 x = 0; x < 256; ++x)
      ramp.at(x, y) = F32(y);
  ASSERT_TRUE(tf.saveGreyscale(2, path("ramp.png").c_str()));
  ASSERT_TRUE(tf.loadGreyscale(3, path("ramp.png").c_str()));
  const Heightfield &back = tf.getRegister(3);
  EXPECT_GT(back.at(7, 0), 0.99f); // the minimum is white at water level 0
  // Row 0 is left out of this order, since as the minimum it came back white; rows 1, 128 and 255
  // must get brighter with height.
  EXPECT_GT(back.at(7, 255), back.at(7, 128));
  EXPECT_GT(back.at(7, 128), back.at(7, 1));
  ASSERT_TRUE(tf.saveGreyscale(3, path("again.png").c_str()));
  ASSERT_TRUE(tf.loadGreyscale(4, path("again.png").c_str()));
  EXPECT_GT(tf.getRegister(4).at(7, 255), tf.getRegister(4).at(7, 10));
  EXPECT_FALSE(tf.loadGreyscale(4, path("missing.png").c_str()));
}

TEST_F(TerraformerTerrain, FailingSavesReturnFalse)
{
  tf.getRegister(1).fill(0.5f);
  Lines lines;
  // Both savers must fail for each place: a system folder that takes no new files, a path that
  // climbs out of the working folder, and a folder that does not exist.
  for (const char *where : {"/proc/terraformer/x.png", "../outside.png", "/nonexistent-folder/x.png"}) {
    EXPECT_FALSE(tf.saveGreyscale(1, where)) << where;
    EXPECT_FALSE(tf.saveHeightField(1, where)) << where;
  }
  eval("new Terraformer(TFS);");
  EXPECT_EQ(eval("return TFS.saveHeightField(1, \"../outside.raw\");"), "0");
  // The returned 0 alone would not show it: no file may have been created either.
  EXPECT_FALSE(std::filesystem::exists("../outside.raw"));
}

TEST_F(TerraformerTerrain, PreviewColours)
{
  Heightfield &r = tf.getRegister(1);
  r.fill(0.0f);
  // Values outside 0 to 1 show the clamp: 1.5 becomes 255 and -0.2 becomes 0, while 0.5 becomes
  // 127, cut from 127.5.
  r.at(0, 0) = 1.5f, r.at(1, 0) = -0.2f, r.at(2, 0) = 0.5f, r.at(3, 0) = 1.0f;
  std::unique_ptr<GBitmap> grey(tf.greyImage(r));
  // Pictures are upside down against registers: register row 0 is picture row 255, so that is the
  // row read here.
  auto px = [](GBitmap &b, U32 x) { const U8 *p = b.getAddress(x, 255); return std::vector<U8>{p[0], p[1], p[2]}; };
  EXPECT_EQ(px(*grey, 0), (std::vector<U8>{255, 255, 255}));
  EXPECT_EQ(px(*grey, 1), (std::vector<U8>{0, 0, 0}));
  EXPECT_EQ(px(*grey, 2), (std::vector<U8>{127, 127, 127}));

  // Scaled: range -0.2 .. 1.5; at water level 0 the minimum is white, the
  // maximum green.
  std::unique_ptr<GBitmap> scaled(tf.scaledImage(r));
  EXPECT_EQ(px(*scaled, 1), (std::vector<U8>{255, 255, 255}));
  EXPECT_EQ(px(*scaled, 0), (std::vector<U8>{20, 255, 20}));
  // At water level 0.5 the middle of the range is full blue.
  r.fill(0.0f);
  r.at(0, 0) = 1.0f, r.at(1, 0) = 0.5f;
  tf.setTerrainInfo(256, 4.0f, 100.0f, 300.0f, 0.5f);
  // The register is fetched and filled again after the call, so the case does not depend on values
  // surviving setTerrainInfo.
  Heightfield &again = tf.getRegister(1);
  again.at(0, 0) = 1.0f, again.at(1, 0) = 0.5f;
  scaled.reset(tf.scaledImage(again));
  EXPECT_EQ(px(*scaled, 1), (std::vector<U8>{20, 20, 255}));
}

TEST_F(TerraformerTerrain, SetTerrainMapsTheRangeAndClamps)
{
  ASSERT_NE(makeTerrain(), nullptr);
  TerrainFile *file = mTerrain->getFile();
  Heightfield &r = tf.getRegister(1);
  for (S32 y = 0; y < 256; ++y)
    for (S32 x = 0; x < 256; ++x)
      r.at(x, y) = F32(x + y);
  ASSERT_TRUE(tf.setTerrain(1, mTerrain));
  // The register's 0 to 510 is spread over heights 100 to 400, and the map stores 32 steps per
  // unit: 100 x 32 = 3200 and 400 x 32 = 12800.
  EXPECT_EQ(file->heightMap[0], 3200);
  EXPECT_EQ(file->heightMap[255 * 256 + 255], 12800);
  EXPECT_EQ(file->findSquare(TerrainFile::MaxLevel, 0, 0)->maxHeight, 12800); // rebuilt

  // A range past 2048 units clamps at the top instead of wrapping round.
  tf.setTerrainInfo(256, 4.0f, 100.0f, 5000.0f, 0.0f);
  Heightfield &tall = tf.getRegister(1);
  for (S32 y = 0; y < 256; ++y)
    for (S32 x = 0; x < 256; ++x)
      tall.at(x, y) = F32(x);
  ASSERT_TRUE(tf.setTerrain(1, mTerrain));
  // Unclamped, the top would be 5100 x 32 = 163200, far past what a U16 holds.
  EXPECT_EQ(file->heightMap[255], 65535);
  EXPECT_EQ(file->heightMap[0], 3200);

  // A register of 128 repeats twice each way.
  tf.setTerrainInfo(128, 4.0f, 0.0f, 127.0f, 0.0f);
  Heightfield &small = tf.getRegister(1);
  for (S32 y = 0; y < 128; ++y)
    for (S32 x = 0; x < 128; ++x)
      small.at(x, y) = F32(x);
  ASSERT_TRUE(tf.setTerrain(1, mTerrain));
  EXPECT_EQ(file->heightMap[5], 5 * 32);
  EXPECT_EQ(file->heightMap[128 + 5], 5 * 32);
  // Point (133, 200) falls on register cell (5, 72), as 133 - 128 = 5 and 200 - 128 = 72.
  EXPECT_EQ(file->heightMap[200 * 256 + 133], 5 * 32);
  EXPECT_FALSE(tf.setTerrain(1, nullptr));
}

TEST_F(TerraformerTerrain, TerrainHeightsIntoRegisters)
{
  ASSERT_NE(makeTerrain([](S32 x, S32 y) { return F32(x) + F32(y) / 2.0f; }), nullptr);
  ASSERT_TRUE(tf.terrainData(1, mTerrain));
  // 10 + 20 / 2 = 20, read from the live block here and below from the file that makeTerrain
  // saved.
  EXPECT_FLOAT_EQ(tf.getRegister(1).at(10, 20), 20.0f);
  ASSERT_TRUE(tf.terrainFile(2, path("map.ter").c_str()));
  EXPECT_FLOAT_EQ(tf.getRegister(2).at(10, 20), 20.0f);

  Lines lines;
  // Filled with 7 so that the 0 below shows that a failed load clears the register instead of
  // leaving old values.
  tf.getRegister(3).fill(7.0f);
  EXPECT_FALSE(tf.terrainFile(3, "/etc/passwd"));
  EXPECT_EQ(tf.getRegister(3).at(0, 0), 0.0f);
  EXPECT_FALSE(tf.terrainFile(3, path("none.ter").c_str()));
  EXPECT_TRUE(lines.contains("Terraformer::terrainFile - invalid terrain file '" + path("none.ter") + "'."));
  EXPECT_FALSE(tf.terrainData(3, nullptr));
  EXPECT_TRUE(lines.contains("Terraformer::terrainData - TerrainBlock 'terrain' not found."));

  tf.setTerrainInfo(512, 4.0f, 100.0f, 300.0f, 0.0f);
  tf.getRegister(1).fill(3.0f);
  // The terrain has 256 points a side and the register now has 512. Cell (300, 300), past the
  // terrain's size, must be cleared as well.
  EXPECT_FALSE(tf.terrainData(1, mTerrain));
  EXPECT_TRUE(lines.contains("Terraformer::terrainData - invalid blocksize."));
  EXPECT_EQ(tf.getRegister(1).at(300, 300), 0.0f);
}

TEST_F(TerraformerTerrain, CurvesFromScript)
{
  eval("new Terraformer(TFS);");
  Terraformer *s = dynamic_cast<Terraformer *>(Sim::findObject("TFS"));
  ASSERT_NE(s, nullptr);
  eval("TFS.setTerrainInfo(64, 4, 100, 300, 0);");
  eval("TFS.fBm(1, 2, 0.5, \"Normal\", 3);");
  // The curve 0 1 is the straight line, so the filter must give the register back.
  EXPECT_EQ(eval("return TFS.filter(1, 2, \"0 1\");"), "1");
  // 97 and the side of 64 share no factor, so the samples move through the columns instead of
  // staying in a few.
  for (size_t i = 0; i < s->getRegister(1).count(); i += 97)
    EXPECT_NEAR(s->getRegister(2).data()[i], s->getRegister(1).data()[i], 1e-4f);
  // An upside-down curve turns the mask over.
  EXPECT_EQ(eval("return TFS.maskHeight(1, 3, \"1 0\", false, 0);"), "1");
  F32 lo, hi;
  s->getMinMax(s->getRegister(1), lo, hi);
  for (size_t i = 0; i < s->getRegister(1).count(); i += 97)
    EXPECT_NEAR(s->getRegister(3).data()[i], 1.0f - (s->getRegister(1).data()[i] - lo) / (hi - lo), 1e-4f);
  EXPECT_EQ(eval("return TFS.maskSlope(1, 4, \"0 1\", false, 0);"), "1");
  eval("TFS.maskFBm(5, 2, 0.5, 9, \"0 1\", false, 0);");
  s->getMinMax(s->getRegister(5), lo, hi);
  EXPECT_NEAR(lo, 0.0f, 1e-5f);
  EXPECT_NEAR(hi, 1.0f, 1e-5f);
  eval("TFS.sinus(6, \"1 0.5 0\", 4);");
  s->getMinMax(s->getRegister(6), lo, hi);
  EXPECT_LT(lo, hi);
  // No camera here: a warning and the origin.
  Lines lines;
  EXPECT_EQ(eval("return TFS.getCameraPosition();"), "0 0 0");
  EXPECT_TRUE(lines.contains("Terraformer::getCameraPosition: could not get camera."));
}

TEST_F(TerraformerTerrain, CameraKeepsAboveTheGround)
{
  ASSERT_NE(makeTerrain([](S32, S32) { return 50.0f; }), nullptr);
  connectLocal();
  GameConnection *local = GameConnection::getLocalClientConnection();
  ASSERT_NE(local, nullptr);
  TickObject *camera = makeObject("Cam", makeDataBlock("CamData"));
  // The script camera calls act on the control object of the local connection, so it must be set
  // before them.
  local->setControlObject(camera);
  eval("new Terraformer(TFS);");
  // The ground is at 50. Without a height the camera goes 10 above it, to 60. A height of 51 is
  // too close and is also raised to 60, while 52 is far enough and stays, as does 500.
  const struct {
    const char *call, *position;
  } cases[] = {{"TFS.setCameraPosition(10, 20);", "10 20 60"},
               {"TFS.setCameraPosition(10, 20, 500);", "10 20 500"},
               {"TFS.setCameraPosition(-30, 5, 51);", "-30 5 60"},
               {"TFS.setCameraPosition(-30, 5, 52);", "-30 5 52"}};
  for (const auto &c : cases) {
    eval(c.call);
    EXPECT_EQ(eval("return TFS.getCameraPosition();"), c.position) << c.call;
  }
  // Handing a register over lifts the camera to 10 above the new ground
  // (heights 100 to 400 here).
  eval("TFS.setTerrainInfo(256, 4, 100, 300, 0); TFS.fBm(1, 2, 0.5, \"Normal\", 3);");
  // The camera still stands at height 52 from the last case, below the new ground of at least 100.
  EXPECT_EQ(eval("return TFS.setTerrain(1);"), "1");
  const Point3F origin = mTerrain->getOrigin();
  // getHeight takes a position relative to the terrain's origin, so the origin is taken off the
  // world position.
  const F32 ground = mTerrain->getHeight(-30.0f - origin.x, 5.0f - origin.y);
  EXPECT_NEAR(camera->getPosition().z, ground + 10.0f, 1e-3f);
  EXPECT_GE(ground, 100.0f);
}

TEST_F(TerraformerTerrain, TestPictureBlendsTheMaterials)
{
  ASSERT_NE(makeTerrain(), nullptr);
  const struct {
    const char *name;
    U8 r, g, b;
  } colours[] = {{"red", 255, 0, 0}, {"blue", 0, 0, 255}};
  for (const auto &c : colours) {
    // One plain colour per texture, so that only the mask weights decide a pixel, not its place in
    // the tile.
    GBitmap b(4, 4, false, GBitmap::FormatRGB24);
    for (U32 y = 0; y < 4; ++y)
      for (U32 x = 0; x < 4; ++x) {
        U8 *p = b.getAddress(x, y);
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
      }
    FileStream out;
    ASSERT_TRUE(out.open(path(std::string(c.name) + ".png").c_str(), File::Write));
    ASSERT_TRUE(b.writePNG(out));
    out.close();
  }
  // Left half red, right half blue, a blend of the two between.
  Heightfield &red = tf.getRegister(1), &blue = tf.getRegister(2);
  for (S32 y = 0; y < 256; ++y)
    for (S32 x = 0; x < 256; ++x) {
      red.at(x, y) = x < 128 ? 1.0f : 0.0f;
      blue.at(x, y) = x < 128 ? 0.0f : 1.0f;
    }
  const std::string file = path("terrain.png");
  ASSERT_TRUE(tf.writeTestPicture({1, 2}, {path("red"), path("blue")}, file.c_str()));
  // This call names the same file, so the checks below also need the failed call to leave the
  // picture in place.
  EXPECT_FALSE(tf.writeTestPicture({1}, {path("missing")}, file.c_str())); // no texture loads
  FileStream in;
  ASSERT_TRUE(in.open(file.c_str(), File::Read));
  GBitmap picture;
  ASSERT_TRUE(picture.readPNG(in));
  in.close();
  // 2048 pixels for 256 samples is 8 a sample: pixel 100 lies in column 12, in the red half, and
  // pixel 1500 in column 187, in the blue half.
  ASSERT_EQ(picture.getWidth(), 2048u);
  auto at = [&picture](U32 x, U32 y) { const U8 *p = picture.getAddress(x, y); return std::vector<U8>{p[0], p[1], p[2]}; };
  EXPECT_EQ(at(100, 40), (std::vector<U8>{255, 0, 0}));
  EXPECT_EQ(at(1500, 40), (std::vector<U8>{0, 0, 255}));
  // Half way from grid column 127 to 128 both samples are 0.25.
  EXPECT_EQ(at(127 * 8 + 4, 40), (std::vector<U8>{128, 0, 128}));
}
