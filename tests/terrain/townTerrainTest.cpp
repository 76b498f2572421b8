// The town terrain as the build makes it (content/terrain/makeTownTerrain.py,
// then kvterrain): its heights and materials where the script's feature
// list puts the town ground, the river, the forest, the quarry hill and the
// mountains; the river is a channel with dry ground either side.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "terrainTestUtil.h"

namespace {

struct Feature {
  std::string name, material;
  S32 x = 0, y = 0;
  F32 lowest = 0, highest = 0;
};

std::vector<Feature> readFeatures()
{
  std::vector<Feature> out;
  std::ifstream in(KV_TOWN_FEATURES);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream words(line);
    Feature f;
    words >> f.name >> f.x >> f.y >> f.lowest >> f.highest >> f.material;
    EXPECT_FALSE(words.fail()) << line;
    out.push_back(f);
  }
  return out;
}

class TownTerrain : public TerrainTest {};

TEST_F(TownTerrain, FeaturesAreWhereTheScriptPutsThem)
{
  std::unique_ptr<TerrainFile> file = loadBytes(readWholeFile(KV_TOWN_TERRAIN));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->sizeX, 255);
  const std::vector<Feature> features = readFeatures();
  auto height = [&](S32 x, S32 y) { return F32(file->getHeight(x, y)) / 32.0f; };
  S32 rivers = 0;
  for (const std::string kind : {"town", "river", "forest", "quarry", "terrace", "mountain"}) {
    bool found = false;
    for (const Feature &f : features)
      found = found || f.name == kind;
    EXPECT_TRUE(found) << kind;
  }
  for (const Feature &f : features) {
    SCOPED_TRACE(f.name + " at " + std::to_string(f.x) + ", " + std::to_string(f.y));
    const F32 h = height(f.x, f.y);
    EXPECT_GE(h, f.lowest);
    EXPECT_LE(h, f.highest);
    const U8 slot = file->baseMaterialMap[TerrainFile::pointIndex(f.x, f.y)];
    ASSERT_LT(slot, 8);
    EXPECT_STREQ(file->materialNames[slot], f.material.c_str());
    if (f.name == "river") {
      rivers++;
      // Banks: dry ground a dozen points either side, well above the water.
      EXPECT_GT(height(f.x - 12, f.y), f.highest + 2);
      EXPECT_GT(height(f.x + 12, f.y), f.highest + 2);
    }
  }
  EXPECT_GE(rivers, 4); // the river runs the length of the map
}

} // namespace
