// The town's generated HUD bitmaps and sounds as the engine reads them: each
// picture loads as RGBA at its size and shows something, the minimap shows
// the terrain's river, forest and quarry where the terrain's feature list
// puts them; each sound reads as 16-bit mono PCM, is heard, and the
// ambience loops without a click.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "audio/audioBuffer.h"
#include "console/core/console.h"
#include "core/memStream.h"
#include "core/stringTable.h"
#include "dgl/gBitmap.h"

namespace {

std::vector<U8> readBytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<U8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<GBitmap> readPng(const std::string &path)
{
  std::vector<U8> bytes = readBytes(path);
  MemStream stream(U32(bytes.size()), bytes.data(), true, false);
  return std::unique_ptr<GBitmap>(static_cast<GBitmap *>(GBitmap::findLoader(".png")->create(stream)));
}

class TownContent : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    Con::init();
    if (!StringTable)
      _StringTable::create();
  }
  static std::string run(const std::string &file) { return std::string(KV_RUN_DIR) + "/" + file; }
};

TEST_F(TownContent, HudBitmapsLoadAtTheirSizes)
{
  struct Kind {
    const char *prefix;
    U32 width, height;
    bool seeThrough; // drawn on nothing; the last kind whose prefix matches holds
    S32 minOpaque = 20;
  } kinds[] = {{"res_", 32, 32, true},         {"build_", 64, 64, false},       {"portrait_", 64, 64, false},
               {"health_", 64, 8, false},      {"health_frame", 64, 8, true},   {"select_ring", 64, 64, true},
               {"select_enemy", 64, 64, true}, {"select_corner", 32, 32, true}, {"select_settler", 32, 32, false},
               {"order_", 32, 32, true},       {"minimap", 256, 256, false},
               {"minimap_icons", 64, 64, true}, {"task_button", 96, 24, true}, {"cursor", 24, 24, true},
               {"check_box", 68, 18, false},   {"blank", 2, 2, true, -1},
               // The menu bar's tick: three cells, clear round the marks.
               {"menu_check", 51, 18, true},
               // The scroll bars' pieces, edge to edge on their separator.
               {"scroll_bars", 51, 190, false},
               // The drag frame's pieces: solid corners and edges.
               {"frame_u", 2, 2, false, 3},    {"frame_l", 2, 2, false, 3},     {"frame_top", 8, 2, false, 15},
               {"frame_bottom", 8, 2, false, 15}, {"frame_left", 2, 8, false, 15}, {"frame_right", 2, 8, false, 15}};
  S32 files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(run("hud"))) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".png")
      continue;
    SCOPED_TRACE(name);
    const Kind *kind = nullptr;
    for (const Kind &k : kinds)
      if (name.rfind(k.prefix, 0) == 0)
        kind = &k;
    ASSERT_NE(kind, nullptr) << "a HUD picture of no known kind";
    std::unique_ptr<GBitmap> bitmap = readPng(entry.path().string());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getFormat(), GBitmap::FormatRGBA32);
    ASSERT_EQ(bitmap->getWidth(), kind->width);
    ASSERT_EQ(bitmap->getHeight(), kind->height);
    S32 opaque = 0, clear = 0;
    for (U32 y = 0; y < bitmap->getHeight(); y++)
      for (U32 x = 0; x < bitmap->getWidth(); x++) {
        ColorI c;
        bitmap->getColor(x, y, c);
        opaque += c.alpha == 255;
        clear += c.alpha == 0;
      }
    EXPECT_GT(opaque, kind->minOpaque);
    EXPECT_EQ(clear > 0, kind->seeThrough);
    files++;
  }
  // Resources, build buttons with their hover and grey pictures, portraits, health
  // pieces, selection and order marks, the minimap, the task button, the
  // cursor and the editors' seven, the check box, the menu bar's tick, the
  // scroll bars, the clear picture and the drag frame.
  EXPECT_EQ(files, 6 + 9 + 9 + 9 + 10 + 4 + 6 + 2 + 2 + 1 + 7 + 1 + 1 + 1 + 1 + 8);
}

TEST_F(TownContent, TheMinimapShowsTheTerrainsFeatures)
{
  std::unique_ptr<GBitmap> map = readPng(run("hud/minimap.png"));
  ASSERT_TRUE(map);
  std::ifstream in(KV_TOWN_FEATURES);
  std::string line;
  S32 checked = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name;
    U32 x = 0, y = 0;
    if (!(words >> name >> x >> y) || name[0] == '#')
      continue;
    SCOPED_TRACE(line);
    ColorI c;
    ASSERT_TRUE(map->getColor(x, y, c)); // grid rows as file rows: drawn mirrored, north at the top
    if (name == "river") {
      EXPECT_GT(c.blue, c.red + 60);
      checked++;
    } else if (name == "forest") {
      EXPECT_GT(c.green, c.red + 30);
      EXPECT_LT(c.green, 140); // darker than the open grass
      checked++;
    } else if (name == "quarry" || name == "town") {
      // Rock is grey, the town's ground grass.
      EXPECT_EQ(std::abs(c.red - c.green) < 25, name == "quarry") << S32(c.red) << " " << S32(c.green);
      checked++;
    }
  }
  EXPECT_GE(checked, 6);
}

TEST_F(TownContent, SoundsAreMonoPcmAndHeard)
{
  struct Sound {
    const char *name;
    F32 shortest, longest;
  } sounds[] = {{"select", 0.02f, 0.2f}, {"deny", 0.1f, 0.6f},      {"chop", 0.1f, 0.6f},     {"pick", 0.1f, 0.6f},
                {"placed", 0.3f, 1.5f},  {"fireAlarm", 1.0f, 3.0f}, {"ambience", 3.0f, 10.0f}};
  for (const Sound &s : sounds) {
    SCOPED_TRACE(s.name);
    std::vector<U8> bytes = readBytes(run(std::string("sounds/town/") + s.name + ".wav"));
    MemStream stream(U32(bytes.size()), bytes.data(), true, false);
    AudioBuffer::Samples samples;
    ASSERT_TRUE(AudioBuffer::readRiffWave(stream, samples));
    EXPECT_EQ(samples.format, 0x1101u); // mono, 16-bit
    const size_t count = samples.data.size() / 2;
    const F32 seconds = F32(count) / F32(samples.frequency);
    EXPECT_GE(seconds, s.shortest);
    EXPECT_LE(seconds, s.longest);
    auto at = [&](size_t i) { return S16(samples.data[i * 2] | samples.data[i * 2 + 1] << 8); };
    S32 peak = 0;
    for (size_t i = 0; i < count; i++)
      peak = std::max(peak, std::abs(S32(at(i))));
    EXPECT_GT(peak, 8000);
    if (std::string(s.name) == "ambience") { // the loop's end meets its start
      EXPECT_LT(std::abs(S32(at(count - 1)) - S32(at(0))), 1500);
    }
  }
  std::vector<U8> ogg = readBytes(run("sounds/town/ambience.ogg"));
  MemStream stream(U32(ogg.size()), ogg.data(), true, false);
  AudioBuffer::Samples decoded;
  EXPECT_TRUE(AudioBuffer::readOggWhole(stream, decoded));
  EXPECT_GT(decoded.data.size(), size_t(22050 * 2 * 3));
}

} // namespace
