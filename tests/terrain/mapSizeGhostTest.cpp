// A new map size reaches the terrain's ghost over the local connection: the
// client applies it to its own block and lays its border round the new map.
#include <gtest/gtest.h>

#include "environmentTestUtil.h"
#include "terrain/terGrid.h"
#include "terrain/terrData.h"
#include "terrain/terrGameData.h"

namespace {

class MapSizeGhosting : public EnvironmentTest {};

TEST_F(MapSizeGhosting, TheClientAppliesANewMapSizeAndLaysItsBorderRoundIt)
{
  const std::string path = makeTerrainFiles();
  ASSERT_FALSE(path.empty());
  TerrainBlock *server = addTerrain(path);
  ASSERT_NE(server, nullptr);
  TerrainBlock *client = ghostOf(server);
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(client->mapSizeX, 255);
  struct Case {
    S32 sizeX, sizeY;
  };
  const Case cases[] = {{100, 120}, {200, 64}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.sizeX << " x " << c.sizeY);
    server->mapSizeX = c.sizeX;
    server->mapSizeY = c.sizeY;
    TerrainGameData::applyMapSize(server);
    server->inspectPostApply();
    ASSERT_TRUE(tickUntil([&] { return client->mapSizeX == c.sizeX && client->mapSizeY == c.sizeY; }));
    EXPECT_EQ(client->getFile()->sizeX, c.sizeX);
    EXPECT_EQ(getDetailGridRect(), RectI(0, 0, c.sizeX * 4, c.sizeY * 4));
    // The client's own ring: 157 pieces (radius 250, spacing 10) round the
    // centre of the new map, the first at angle 0.
    const auto &pieces = TerrainGameData::getBorderPieces(client);
    ASSERT_EQ(pieces.size(), 157u);
    EXPECT_NEAR(pieces[0].x, -512.0f + 2.0f * F32(c.sizeX) + 250.0f, 0.01f);
    EXPECT_NEAR(pieces[0].y, -512.0f + 2.0f * F32(c.sizeY), 0.01f);
    EXPECT_NEAR(pieces[0].z, getTerrainHeightAt(pieces[0].x, pieces[0].y), 0.01f);
  }
}

} // namespace
