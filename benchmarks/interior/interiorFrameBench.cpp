// The render set-up of one frame in a compiled building of 8 x 8 rooms
// (about 2,000 surfaces) joined by portalled doorways: the camera's zones
// found through the portals and only their surfaces listed, against listing
// the surfaces of every zone; and the same frames drawn through the batched
// light-map path (GL entries are the table's no-op stubs, so the figure is
// the path's own work). Heap allocations per frame are counted (neither
// should make any).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/frameAllocator.h"
#include "core/stringTable.h"
#include "dgl/textureHandle.h"
#include "interior/interiorMapRes.h"
#include "interior/interiorRenderPaths.h"
#include "interior/interiorRenderSetup.h"
#include "interior/interiorRes.h"
#include "kvinterior/interiorCompiler.h"
#include "platform/platformHeap.h"
#include "platform/platformMemory.h"
#include "sceneGraph/sceneState.h"

namespace {

constexpr int Rooms = 8; // per side
constexpr int RoomSize = 256; // map units (8 world units)
constexpr int Wall = 16, Height = 128, DoorLow = 96, DoorHigh = 160, DoorTop = 96;

std::string box(int x0, int y0, int z0, int x1, int y1, int z1, const char *texture)
{
  std::string out = "{\n";
  auto face = [&](int ax, int ay, int az, int ux, int uy, int uz, int vx, int vy, int vz) {
    char line[256];
    std::snprintf(line, sizeof(line), "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) %s 0 0 0 1 1\n", ax + ux * 64,
                  ay + uy * 64, az + uz * 64, ax, ay, az, ax + vx * 64, ay + vy * 64, az + vz * 64, texture);
    out += line;
  };
  face(x1, y0, z0, 0, 1, 0, 0, 0, 1);
  face(x0, y0, z0, 0, 0, 1, 0, 1, 0);
  face(x0, y1, z0, 0, 0, 1, 1, 0, 0);
  face(x0, y0, z0, 1, 0, 0, 0, 0, 1);
  face(x0, y0, z1, 1, 0, 0, 0, 1, 0);
  face(x0, y0, z0, 0, 1, 0, 1, 0, 0);
  return out + "}\n";
}

// A wall along x (alongX) or y at the offset, from a to b, with a doorway
// (and its portal) in the middle of each room's span when door is set.
void wall(std::string &world, std::string &portals, bool alongX, int offset, int room, bool door)
{
  const int a = room * RoomSize, b = a + RoomSize;
  auto piece = [&](int from, int to, int z0, int z1, std::string &into, const char *texture) {
    if (alongX)
      into += box(from, offset, z0, to, offset + Wall, z1, texture);
    else
      into += box(offset, from, z0, offset + Wall, to, z1, texture);
  };
  if (!door) {
    piece(a, b, 0, Height, world, "wall");
    return;
  }
  piece(a, a + DoorLow, 0, Height, world, "wall");
  piece(a + DoorHigh, b, 0, Height, world, "wall");
  piece(a + DoorLow, a + DoorHigh, DoorTop, Height, world, "wall");
  piece(a + DoorLow, a + DoorHigh, 0, DoorTop, portals, "NULL");
}

struct Building {
  std::unique_ptr<InteriorMapResource> map;
  std::unique_ptr<InteriorResource> res;
};

void quiet(ConsoleLogEntry::Level, const char *) {}

Building &building()
{
  static Building b = [] {
    _StringTable::create();
    Con::addConsumer(quiet);
    FrameAllocator::init(1 << 22);
    const int span = Rooms * RoomSize;
    std::string world = box(-Wall, -Wall, -Wall, span + Wall, span + Wall, 0, "floor");
    world += box(-Wall, -Wall, Height, span + Wall, span + Wall, Height + Wall, "ceiling");
    std::string portals;
    for (int line = 0; line <= Rooms; line++)
      for (int room = 0; room < Rooms; room++) {
        const bool inner = line > 0 && line < Rooms;
        const int offset = line * RoomSize - (line == Rooms ? 0 : (line == 0 ? Wall : Wall / 2));
        wall(world, portals, true, offset, room, inner);
        wall(world, portals, false, offset, room, inner);
      }
    std::string text = "{\n\"classname\" \"worldspawn\"\n\"geometry_scale\" \"32\"\n" + world + "}\n";
    text += "{\n\"classname\" \"portal\"\n" + portals + "}\n";
    Building out;
    out.map = std::make_unique<InteriorMapResource>();
    out.map->readText(text.data(), U32(text.size()));
    std::string error;
    out.res = compileInterior(*out.map, {}, error);
    if (!out.res)
      std::fprintf(stderr, "the building did not compile: %s\n", error.c_str());
    else // what a read derives from the body
      for (auto &body : out.res->detailLevels) {
        body->buildZonePlanes();
        body->buildSurfaceZones();
      }
    return out;
  }();
  return b;
}

// One frame's set-up from a camera in the first room looking along +y.
void frame(benchmark::State &state, bool throughPortals, bool draw = false)
{
  Building &b = building();
  if (!b.res) {
    state.SkipWithError("no building");
    return;
  }
  Interior &in = *b.res->detailLevels[0];
  const Point3F camera(4, 4, 2); // world units: inside the first room
  const S32 start = in.getZoneForPoint(camera);
  const U32 zones = U32(in.zones.size());
  SceneState scene(nullptr, zones + 1, -1, 1, -1, 1, 1, 1000, RectI(0, 0, 800, 600), camera, MatrixF(true), 1000,
                   2000, ColorF(0, 0, 0, 1), 0, nullptr, TextureHandle(), 1);
  std::vector<U8> marks(zones + 1, 0);
  InteriorRenderContext context;
  context.sceneState = &scene;
  context.baseZone = 1;
  context.outsideZone = 0;
  U64 listed = 0, frames = 0, visible = 0, draws = 0;
  // Texture names by material and light map, as the instance would bind.
  std::vector<InteriorRenderPaths::DrawSurface> drawList(in.surfaces.size());
  InteriorRenderPaths::Options options;
  options.lockArrays = true;
  // The engine's heap counts every allocation made through new.
  const U64 before = Memory::globalHeap().allocationCount();
  for (auto _ : state) {
    FrameAllocatorMarker mark;
    visible = 0;
    if (throughPortals) {
      std::fill(marks.begin(), marks.end(), U8(0));
      in.scopeZones(start, camera, marks.data());
      // Interior zone 0 is the outside (scene zone 0); zone z >= 1 is scene
      // zone z.
      for (U32 z = 0; z < zones; z++) {
        scene.getZoneState(z).render = marks[z] != 0;
        visible += marks[z] != 0;
      }
    } else {
      for (U32 z = 0; z < zones; z++)
        scene.getZoneState(z).render = true;
      visible = zones;
    }
    InteriorRenderSetup::setupRender(in, context, camera, Point3F(0, 1, 0), Point3F(0, 0, 1), 0, Point3F(1, 1, 1),
                                     false, true);
    const InteriorRenderSetup::Lists &lists = InteriorRenderSetup::lists();
    listed += lists.renderCount;
    if (draw) {
      for (U32 k = 0; k < lists.renderCount; ++k) {
        const U32 i = lists.renderList[k];
        const U32 light = i < in.normalLightMapIndices.size() ? in.normalLightMapIndices[i] : 0;
        drawList[k] = {i, GLuint(in.surfaces[i].textureIndex + 1), light + 100};
      }
      InteriorRenderPaths::drawSurfaces(in, drawList.data(), lists.renderCount, options);
      draws += InteriorRenderPaths::lastStats().draws;
    }
    ++frames;
  }
  const U64 allocations = Memory::globalHeap().allocationCount() - before;
  state.counters["surfaces"] = F64(in.surfaces.size());
  state.counters["zones"] = F64(zones);
  state.counters["visibleZones"] = F64(visible);
  state.counters["listedPerFrame"] = frames ? F64(listed) / F64(frames) : 0.0;
  if (draw)
    state.counters["drawsPerFrame"] = frames ? F64(draws) / F64(frames) : 0.0;
  state.counters["allocationsPerFrame"] = frames ? F64(allocations) / F64(frames) : 0.0;
}

void BM_FrameThroughPortals(benchmark::State &state) { frame(state, true); }
BENCHMARK(BM_FrameThroughPortals)->Unit(benchmark::kMicrosecond);

void BM_FrameEverySurface(benchmark::State &state) { frame(state, false); }
BENCHMARK(BM_FrameEverySurface)->Unit(benchmark::kMicrosecond);

void BM_DrawThroughPortals(benchmark::State &state) { frame(state, true, true); }
BENCHMARK(BM_DrawThroughPortals)->Unit(benchmark::kMicrosecond);

void BM_DrawEverySurface(benchmark::State &state) { frame(state, false, true); }
BENCHMARK(BM_DrawEverySurface)->Unit(benchmark::kMicrosecond);

} // namespace
