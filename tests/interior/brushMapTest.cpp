// The ".map" reader: notations, the default worldspawn, entity kinds,
// texture indices, bad planes and the refused notation; and kvinterior run
// on its command line.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "interior/forceField.h"
#include "interior/interiorSubObject.h"
#include "interiorTestUtil.h"
#include <cstdio>
#include <sys/wait.h>

using namespace interiortest;

namespace {

// A box in the texture-axis notation: the box's planes with explicit axes.
std::string axisBox()
{
  const char *texGens[6] = {"Wall [ 0 1 0 8 ] [ 0 0 -1 4 ] 0 2 4", "WALL [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 1 1",
                            "wall [ 1 0 0 0 ] [ 0 0 -1 0 ] 0 1 1", "floor [ 1 0 0 0 ] [ 0 0 -1 0 ] 0 1 1",
                            "floor [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1",
                            "floor [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1 // a trailing comment"};
  std::string box = boxBrush(0, 0, 0, 64, 64, 64), out;
  size_t line = 0, at = 0;
  while (at < box.size()) {
    size_t end = box.find('\n', at);
    std::string text = box.substr(at, end - at);
    size_t tex = text.find(") wall");
    if (tex != std::string::npos)
      text = text.substr(0, tex + 2) + texGens[line++];
    out += text + "\n";
    at = end + 1;
  }
  return out;
}

// A box in the standard notation whose top face is shifted, turned and scaled.
std::string standardBox()
{
  std::string box = boxBrush(0, 0, 0, 64, 64, 64, "top");
  size_t at = 0;
  for (int i = 0; i < 5; i++)
    at = box.find("top 0 0 0 1 1", at + 1);
  box.replace(at, 13, "top 16 8 90 2 4");
  // Content and surface numbers after the last plane's texture part.
  size_t last = box.rfind("top 0 0 0 1 1");
  return box.replace(last, 13, "top 0 0 0 1 1 134217728 0 0");
}

TEST(BrushMap, NotationsAndTextureCoordinates)
{
  initCore();
  auto axis = readMap(worldspawn(axisBox(), "\"geometry_scale\" \"32\"\n"));
  ASSERT_TRUE(axis);
  EXPECT_EQ(axis->notation, InteriorMapResource::TextureAxis);
  EXPECT_FLOAT_EQ(axis->geometryScale, 32.0f);
  ASSERT_EQ(axis->brushes.size(), 1u);
  const ConvexBrush &b = *axis->brushes[0];
  EXPECT_EQ(b.mStatus, ConvexBrush::Good);
  EXPECT_EQ(b.mType, InteriorMapResource::Structural);
  // Texture names are shared whatever their case: "Wall", "WALL", "wall".
  EXPECT_EQ(axis->textures.size(), 2u);
  ASSERT_EQ(b.mFaces.mPolyList.size(), 6);
  EXPECT_EQ(b.mFaces.mPolyList[0].material, b.mFaces.mPolyList[2].material);
  // The axes divided by the scales, the offsets as written.
  EXPECT_FLOAT_EQ(b.mTexInfos[0].sPlane[1], 0.5f);
  EXPECT_FLOAT_EQ(b.mTexInfos[0].sPlane[3], 8.0f);
  EXPECT_FLOAT_EQ(b.mTexInfos[0].tPlane[2], -0.25f);

  // The standard notation: base axes of the face, rotation, scales, offsets.
  auto standard = readMap(worldspawn(standardBox()));
  ASSERT_TRUE(standard);
  EXPECT_EQ(standard->notation, InteriorMapResource::Standard);
  ASSERT_EQ(standard->brushes.size(), 1u);
  const ConvexBrush::TexGen &top = standard->brushes[0]->mTexInfos[4];
  // Floor axes s (1, 0, 0), t (0, -1, 0) turned 90 degrees: s (0, 1, 0), t (1, 0, 0).
  EXPECT_NEAR(top.sPlane[0], 0.0f, 1e-6f);
  EXPECT_NEAR(top.sPlane[1], 0.5f, 1e-6f);
  EXPECT_NEAR(top.tPlane[0], 0.25f, 1e-6f);
  EXPECT_NEAR(top.tPlane[1], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(top.sPlane[3], 16.0f);
  EXPECT_FLOAT_EQ(top.tPlane[3], 8.0f);
  EXPECT_EQ(standard->brushes[0]->mStatus, ConvexBrush::Good);

  // The first plane decides the notation: a later axis line is misread.
  std::string mixed = standardBox() + axisBox();
  auto both = readMap(worldspawn(mixed));
  ASSERT_TRUE(both);
  EXPECT_EQ(both->notation, InteriorMapResource::Standard);
  ASSERT_EQ(both->brushes.size(), 2u);
  EXPECT_NE(both->brushes[1]->mTexInfos[0].sPlane[3], 8.0f);
}

TEST(BrushMap, EntitiesKindsAndTheDefaultWorldspawn)
{
  initCore();
  std::string text = "{\n\"classname\" \"portal\"\n\"geometry_scale\" \"32\"\n" + boxBrush(0, 0, 0, 8, 64, 64) +
                     "}\n{\n\"classname\" \"trigger\"\n" + boxBrush(0, 0, 0, 8, 8, 8) +
                     "}\n{\n\"classname\" \"func_rotating\"\n" + boxBrush(0, 0, 0, 8, 8, 8) +
                     "}\n{\n\"classname\" \"detail\"\n{\npatchDef2\n{\nwall\n( 1 2 3 )\n}\n}\n" +
                     boxBrush(0, 0, 0, 8, 8, 8) + "}\n";
  ConsoleRecorder console;
  auto map = readMap(text);
  ASSERT_TRUE(map);
  ASSERT_EQ(map->brushes.size(), 3u); // the rotating entity's brush is not read, the patch skipped
  EXPECT_EQ(map->brushes[0]->mType, InteriorMapResource::PortalBrush);
  EXPECT_EQ(map->brushes[1]->mType, InteriorMapResource::TriggerBrush);
  EXPECT_EQ(map->brushes[2]->mType, InteriorMapResource::Detail);
  EXPECT_EQ(map->brushes[2]->mID, 2);
  EXPECT_TRUE(console.has("InteriorMapResource::parseEntity() unknown entity func_rotating with brushes"));
  EXPECT_FLOAT_EQ(map->geometryScale, 1.0f); // only the worldspawn's scale counts
  ASSERT_NE(map->worldspawn, nullptr);
  EXPECT_EQ(map->worldspawn, map->entities.back().get());
  std::vector<std::string> keys, values;
  for (const auto &p : map->worldspawn->properties)
    keys.push_back(p.first), values.push_back(p.second);
  for (std::string &k : keys) // the string table keeps the first spelling it met
    for (char &ch : k)
      ch = char(std::tolower(ch));
  EXPECT_EQ(keys, (std::vector<std::string>{"classname", "detail_number", "min_pixels", "geometry_scale",
                                            "light_geometry_scale", "ambient_color", "emergency_ambient_color",
                                            "mapversion"}));
  EXPECT_EQ(values[6], "0 0 0");
  EXPECT_EQ(values[7], "220");
  EXPECT_STREQ(map->entities[0]->getValue("GEOMETRY_SCALE"), "32");
}

TEST(BrushMap, BadPlanesAndTheRefusedNotation)
{
  initCore();
  {
    ConsoleRecorder console;
    auto map = readMap(worldspawn("{\n( 0 0 0 ) ( 1 1 1 ) ( 2 2 2 ) wall 0 0 0 1 1\n" +
                                  boxBrush(0, 0, 0, 8, 8, 8).substr(2)));
    ASSERT_TRUE(map);
    ASSERT_EQ(map->brushes.size(), 1u);
    EXPECT_EQ(map->brushes[0]->mStatus, ConvexBrush::Malformed);
    EXPECT_TRUE(console.has("This brush was exported improperly with badly formed plane points. Please validate the "
                            "brushes in your modelling tool before export."));
  }
  ConsoleRecorder console;
  EXPECT_FALSE(readMap(worldspawn("{\nbrushDef\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) wall 0 0 0\n}\n}\n")));
  EXPECT_TRUE(console.has(
      "The latest Quake 3 format is incompatible with this version of brevix. Please use an older format."));
}

class BrushMapFiles : public InteriorFiles {};

// Runs kvinterior with the arguments; its exit code and what it printed.
int runKvinterior(const std::string &args, std::string &output)
{
  FILE *pipe = popen((std::string(KV_KVINTERIOR_EXE) + " " + args + " 2>&1").c_str(), "r");
  if (!pipe)
    return -1;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output.append(buffer, n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(BrushMapFiles, TheLoaderReadsTheRoomsSource)
{
  Resource<InteriorMapResource> map(ResourceManager->load("interiors/room.map"));
  ASSERT_TRUE(map.isValid());
  EXPECT_EQ(map->notation, InteriorMapResource::Standard);
  EXPECT_FLOAT_EQ(map->geometryScale, 32.0f);
  EXPECT_EQ(map->brushes.size(), 16u);
  for (const auto &b : map->brushes)
    EXPECT_EQ(b->mStatus, ConvexBrush::Good);
  map.unlock();
}

TEST_F(BrushMapFiles, KvinteriorCompilesAndRefuses)
{
  std::string out;
  EXPECT_EQ(runKvinterior("interiors/room.map interiors/again.dif", out), 0) << out;
  EXPECT_NE(out.find("3 zones, 2 portals"), std::string::npos) << out;
  Resource<InteriorResource> again(ResourceManager->load("interiors/again.dif"));
  EXPECT_TRUE(again.isValid());
  again.unlock();

  std::ofstream("bad.map") << "{\n\"classname\" \"worldspawn\"\n{\nbrushDef\n{\n( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) ( ( 1 0 0 ) ( 0 1 0 ) ) x 0 0 0\n}\n}\n}\n";
  out.clear();
  EXPECT_EQ(runKvinterior("bad.map bad.dif", out), 1);
  EXPECT_NE(out.find("is not a brush map this compiler reads"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists("bad.dif"));
  out.clear();
  EXPECT_EQ(runKvinterior("only-one.map", out), 2);
}

// The build's showcase: two detail levels, the alarm's own pages, a mirror
// of the map's opacity, a force field, the rooms and their portals.
TEST_F(BrushMapFiles, TheShowcaseHoldsWhatTheCompilerMakes)
{
  Resource<InteriorResource> res = loadDif("interiors/showcase.dif");
  ASSERT_TRUE(res.isValid());
  ASSERT_EQ(res->detailLevels.size(), 2u);
  const Interior &near = *res->detailLevels[0], &far = *res->detailLevels[1];
  EXPECT_EQ(near.detailLevel, 0u);
  EXPECT_EQ(far.detailLevel, 1u);
  EXPECT_GT(near.minPixels, far.minPixels) << "the near level is chosen first";
  EXPECT_EQ(near.zones.size(), 3u);
  EXPECT_EQ(near.portals.size(), 2u);
  EXPECT_EQ(far.zones.size(), 1u);
  // The alarm light and its pages.
  ASSERT_TRUE(near.hasAlarmState);
  EXPECT_EQ(near.animatedLights.size(), 2u);
  U32 alarmLights = 0;
  for (const auto &l : near.animatedLights)
    alarmLights += (l.flags & 8) != 0;
  EXPECT_EQ(alarmLights, 1u);
  for (size_t i = 0; i < near.surfaces.size(); i++)
    EXPECT_NE(near.alarmLightMapIndices[i], near.normalLightMapIndices[i]) << "surface " << i;
  // The mirror.
  ASSERT_EQ(near.subObjects.size(), 1u);
  auto *mirror = dynamic_cast<const MirrorSubObject *>(near.subObjects[0].get());
  ASSERT_TRUE(mirror);
  EXPECT_FLOAT_EQ(mirror->opacity, 0.7f);
  EXPECT_NE(mirror->zone, 0u) << "inside a room";
  // The force field: its brush is no part of the body's walls.
  ASSERT_EQ(res->forceFields.size(), 1u);
  const ForceField &field = *res->forceFields[0];
  EXPECT_STREQ(field.name, "barrier");
  ASSERT_EQ(field.triggerNames.size(), 1u);
  EXPECT_STREQ(field.triggerNames[0], "barrierTrigger");
  EXPECT_NEAR(field.color.blue, 1.0f, 1e-3f);
  EXPECT_NEAR(field.color.green, 128 / 255.0f, 1e-2f);
  EXPECT_EQ(field.surfaces.size(), 6u);
  EXPECT_NEAR(field.boundingBox.min.x, 440 / 32.0f, 1e-3f);
  RayHit hit;
  EXPECT_FALSE(const_cast<Interior &>(near).castRay(Point3F(13.0f, 4, 1), Point3F(15.0f, 4, 1), &hit))
      << "the field is not a wall";
  res.unlock();
}

// A house of two rooms in a row (x 0..256 and 272..512), a front doorway
// in the south wall and one in the partition, each closed by a portal.
// With leak, the second room's north wall has a gap.
std::string house(bool leak, const std::string &extraEntities = "", const std::string &worldKeys = "")
{
  std::string walls = boxBrush(-16, -16, -16, 528, 272, 0, "floor") + boxBrush(-16, -16, 128, 528, 272, 144, "roof") +
                      boxBrush(-16, -16, 0, 0, 272, 128) + boxBrush(512, -16, 0, 528, 272, 128) +
                      boxBrush(0, -16, 0, 100, 0, 128) + boxBrush(160, -16, 0, 512, 0, 128) +
                      boxBrush(100, -16, 96, 160, 0, 128) + boxBrush(256, 0, 0, 272, 100, 128) +
                      boxBrush(256, 160, 0, 272, 256, 128) + boxBrush(256, 100, 96, 272, 160, 128);
  walls += leak ? boxBrush(0, 256, 0, 380, 272, 128) + boxBrush(420, 256, 0, 512, 272, 128)
                : boxBrush(0, 256, 0, 512, 272, 128);
  return worldspawn(walls, worldKeys) + "{\n\"classname\" \"portal\"\n" + boxBrush(100, -16, 0, 160, 0, 96, "NULL") +
         boxBrush(256, 100, 0, 272, 160, 96, "NULL") + "}\n" + extraEntities;
}

std::string light(const std::string &keys)
{
  return "{\n\"classname\" \"light\"\n\"name\" \"lamp\"\n\"origin\" \"380 128 64\"\n\"radius\" \"200\"\n" + keys + "}\n";
}

// The line (from 1) of the first text holding marker, after skipping the
// given count of lines that hold it.
unsigned lineOf(const std::string &text, const std::string &marker, unsigned skip = 0)
{
  unsigned line = 1;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    if (text.substr(at, end - at).find(marker) != std::string::npos && skip-- == 0)
      return line;
    at = end + 1;
    ++line;
  }
  return 0;
}

// Authoring mistakes: each an error or a warning on the line that holds it,
// an error with exit code 1 and no file written.
TEST_F(BrushMapFiles, KvinteriorNamesAuthoringMistakesWithTheirLines)
{
  const std::string badBrush = "{\n( 0 0 0 ) ( 0 0 0 ) ( 0 0 0 ) bad 0 0 0 1 1\n" + boxBrush(0, 0, 0, 8, 8, 8).substr(2);
  struct Case {
    const char *what;
    std::string map;
    int exit;
    const char *level, *message;
    std::string marker; // the line's text
    unsigned skip;      // lines holding the marker before it
    int offset = 0;     // from that line to the reported one
  } cases[] = {
      {"a good house", house(false, light("\"type\" \"TriggerableLoop\"\n")), 0, nullptr, nullptr, "", 0},
      {"misspelt light type", house(false, light("\"type\" \"TriggerLoop\"\n")), 1, "error",
       "light \"lamp\": unknown \"type\" \"TriggerLoop\"", "TriggerLoop", 0},
      {"a leak in the shell", house(true), 1, "error", "the shell leaks", "NULL", 6, -1}, // the inner portal
      {"only bad brushes", worldspawn(badBrush), 1, "error", "the map has no brush that could be built", "", 0},
      {"a bad brush among good ones", house(false) + "{\n\"classname\" \"detail\"\n" + badBrush + "}\n", 0,
       "warning", "this brush is left out", "( 0 0 0 ) ( 0 0 0 )", 0, -1},
      {"light colour above 255", house(false, light("\"color1\" \"255 190 99999999999999999999\"\n")), 1, "error",
       "\"color1\" \"255 190 99999999999999999999\" is not three numbers from 0 to 255", "99999", 0},
      {"light colour of two numbers", house(false, light("\"color2\" \"10 20\"\n")), 1, "error",
       "is not three numbers from 0 to 255", "\"color2\"", 0},
      {"ambient colour above 1", house(false, "", "\"ambient_color\" \"2 0 0\"\n"), 1, "error",
       "is not three numbers from 0 to 1", "ambient_color", 0},
      {"a tiny geometry scale", house(false, "", "\"geometry_scale\" \"1e-30\"\n"), 1, "error",
       "from the origin", "{", 1},
      {"a geometry scale of 0", house(false, "", "\"geometry_scale\" \"0\"\n"), 1, "error",
       "\"geometry_scale\" must be a number above 0", "geometry_scale", 0},
      {"mirror opacity above 1",
       house(false) + "{\n\"classname\" \"detail\"\n\"mirror_opacity\" \"2\"\n" + boxBrush(20, 20, 0, 40, 40, 40, "MIRROR") + "}\n",
       1, "error", "\"mirror_opacity\" \"2\" is not a number from 0 to 1", "mirror_opacity", 0},
      {"a light that reaches nothing", house(false, "{\n\"classname\" \"light\"\n\"name\" \"far\"\n\"origin\" \"9000 0 0\"\n}\n"),
       0, "warning", "light \"far\" reaches no surface", "{", 15},
  };
  for (const Case &c : cases) {
    std::ofstream("author.map") << c.map;
    std::filesystem::remove("author.dif");
    std::string out;
    EXPECT_EQ(runKvinterior("author.map author.dif", out), c.exit) << c.what << "\n" << out;
    EXPECT_EQ(std::filesystem::exists("author.dif"), c.exit == 0) << c.what;
    if (!c.message) {
      EXPECT_EQ(out.find("author.map:"), std::string::npos) << c.what << "\n" << out;
      continue;
    }
    const unsigned line = c.marker.empty() ? 0 : unsigned(int(lineOf(c.map, c.marker, c.skip)) + c.offset);
    const std::string start = "author.map:" + std::to_string(line) + ": " + c.level + ": ";
    bool found = false;
    std::istringstream lines(out);
    for (std::string text; std::getline(lines, text);)
      found |= text.rfind(start, 0) == 0 && text.find(c.message) != std::string::npos;
    EXPECT_TRUE(found) << c.what << ": no line \"" << start << "..." << c.message << "\" in\n" << out;
  }
}

} // namespace

namespace {

// A texture keeps the map's spelling even when a key or class of another
// case was interned first: the special names and the texture files go by it.
TEST(BrushMap, TextureNamesKeepTheMapsSpelling)
{
  initCore();
  auto map = readMap("{\n\"classname\" \"worldspawn\"\n\"trigger\" \"1\"\n" +
                     boxBrush(0, 0, 0, 32, 32, 32, "TRIGGER") + boxBrush(64, 0, 0, 96, 32, 32, "Wall") + "}\n");
  ASSERT_TRUE(map);
  ASSERT_EQ(map->textures.size(), 2u);
  EXPECT_STREQ(map->textures[0], "TRIGGER");
  EXPECT_STREQ(map->textures[1], "Wall");
}

} // namespace
