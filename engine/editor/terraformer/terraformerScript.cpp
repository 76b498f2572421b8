// Script methods of Terraformer.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "editor/filter.h"
#include "editor/guiTerrPreviewCtrl.h"
#include "editor/terraformer/terraformer.h"
#include "dgl/gBitmap.h"
#include "dgl/textureHandle.h"
#include "game/gameConnection.h"
#include "game/shapeBase.h"
#include "terrain/terrData.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// Binds the heightfield generator to the script console. The methods convert script strings to
// numbers, curves or lists, pass them to the C++ object and hand its answer back. Helpers at the
// top look up the live terrain, its client copy and the camera afresh on each call, so none of
// them is held between calls. Terrain data is written to the server's block, while lighting and
// materials go to the client's copy, reached through the ghost index that the two local
// connections share. Curves and expanded file names are built per call.
IMPLEMENT_CONOBJECT(Terraformer);

namespace {

// A filter curve from one script string of blank-separated values.
Terraformer::Curve curveOf(const char *text)
{
  // The whole list goes in as a single argument, so splitting it falls to Filter::set.
  Filter filter;
  const char *args[] = {text};
  filter.set(1, args);
  // Captured by value, because the local filter is gone by the time the curve is called.
  return [filter](F32 t) { return filter.getValue(t); };
}

std::vector<std::string> words(const char *text)
{
  // Extraction skips runs of blanks, so "a  b" gives two words and a blank string gives an empty
  // list. A name containing a blank would come out as two words.
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;)
    out.push_back(word);
  return out;
}

// The cast gives null both when no object has that name and when the object is not a TerrainBlock.
TerrainBlock *liveTerrain() { return dynamic_cast<TerrainBlock *>(Sim::findObject("Terrain")); }

// The client's copy of the live terrain, through the local connections.
TerrainBlock *clientTerrain()
{
  TerrainBlock *server = liveTerrain();
  GameConnection *local = GameConnection::getLocalClientConnection();
  GameConnection *toServer = GameConnection::getConnectionToServer();
  if (!server || !local || !toServer)
    return nullptr;
  // The index under which the server block is ghosted to the local client names the matching copy
  // on the client's own connection. A negative index means that the block is not ghosted there.
  const S32 index = local->getGhostIndex(server);
  return index >= 0 ? dynamic_cast<TerrainBlock *>(toServer->resolveGhost(index)) : nullptr;
}

// The camera: the control object the server holds for the local client
// (its moves reach the client's copy), else the client's own.
ShapeBase *cameraObject()
{
  // A local connection without a control object falls through to the client's connection below.
  if (GameConnection *local = GameConnection::getLocalClientConnection())
    if (ShapeBase *obj = local->getControlObject())
      return obj;
  GameConnection *toServer = GameConnection::getConnectionToServer();
  return toServer ? toServer->getControlObject() : nullptr;
}

// Lifted to 10 above the ground when less than 2 above it.
void placeCamera(F32 x, F32 y, F32 z)
{
  ShapeBase *camera = cameraObject();
  if (!camera) {
    Con::warnf("Terraformer::setCameraPosition: could not get camera.");
    return;
  }
  // Without a terrain and its file there is no ground to compare with, and z is used as given.
  if (TerrainBlock *terrain = liveTerrain(); terrain && terrain->getFile()) {
    const Point3F origin = terrain->getOrigin();
    // The height lookup takes coordinates relative to the block, hence the origin is subtracted.
    // With ground at 50, a z of 51 becomes 60 and a z of 52 stays.
    const F32 ground = terrain->getHeight(x - origin.x, y - origin.y);
    if (z - ground < 2.0f)
      z = ground + 10.0f;
  }
  // Only the position column is replaced, so the camera keeps its rotation.
  MatrixF mat = camera->getTransform();
  mat.setColumn(3, Point3F(x, y, z));
  camera->setTransform(mat);
}

Point3F cameraPosition()
{
  // Without a camera the caller gets this zero point along with the warning.
  Point3F pos(0.0f, 0.0f, 0.0f);
  if (ShapeBase *camera = cameraObject())
    camera->getTransform().getColumn(3, pos);
  else
    Con::warnf("Terraformer::getCameraPosition: could not get camera.");
  return pos;
}

// A script file name made relative to the running script.
const char *expanded(const char *name)
{
  // One buffer serves all calls, so a result holds only until the next call. Use it before
  // expanding another name.
  static char buffer[1024];
  Con::expandScriptFilename(buffer, sizeof(buffer), name);
  return buffer;
}

void previewOn(Terraformer *tf, const char *control, S32 reg, bool scaled)
{
  // An unknown name, or a control of another type, ends the preview silently.
  GuiTerrPreviewCtrl *ctrl = dynamic_cast<GuiTerrPreviewCtrl *>(Sim::findObject(control));
  if (!ctrl)
    return;
  GBitmap *image = scaled ? tf->scaledImage(tf->getRegister(reg)) : tf->greyImage(tf->getRegister(reg));
  // One shared name: each preview replaces the last.
  TextureHandle handle("tfImage", image, TexFromBitmap, false);
  ctrl->setBitmap(handle);
}

} // namespace

// The counts 7, 7 include the method name and the object, so a script passes five values, starting
// at argv[2].
ConsoleMethod(Terraformer, setTerrainInfo, void, 7, 7, "")
{
  // The script gets no return value, so a refused size shows only as this console error.
  if (!object->setTerrainInfo(dAtoi(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtof(argv[5]),
                              dAtof(argv[6])))
    Con::errorf("Terraformer::setTerrainInfo: the size %s is not a power of two", argv[2]);
}

ConsoleMethod(Terraformer, setShift, void, 4, 4, "") { object->setShift(dAtof(argv[2]), dAtof(argv[3])); }

ConsoleMethod(Terraformer, generateSeed, S32, 2, 2, "") { return object->generateSeed(); }

ConsoleMethod(Terraformer, clearRegister, void, 3, 3, "") { object->clearRegister(dAtoi(argv[2])); }

ConsoleMethod(Terraformer, fBm, void, 7, 7, "")
{
  // argv[5] is handed over as text, and its meaning is left to the generator.
  object->fBm(dAtoi(argv[2]), dAtof(argv[3]), dAtof(argv[4]), argv[5], dAtoi(argv[6]));
}

ConsoleMethod(Terraformer, rigidMultiFractal, void, 7, 7, "")
{
  object->rigidMultiFractal(dAtoi(argv[2]), dAtof(argv[3]), dAtof(argv[4]), argv[5], dAtoi(argv[6]));
}

ConsoleMethod(Terraformer, canyon, bool, 6, 6, "")
{
  return object->canyon(dAtoi(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtoi(argv[5]));
}

ConsoleMethod(Terraformer, scale, bool, 6, 6, "")
{
  return object->scale(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]), dAtof(argv[5]));
}

ConsoleMethod(Terraformer, smooth, bool, 6, 6, "")
{
  return object->smooth(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]), dAtoi(argv[5]));
}

ConsoleMethod(Terraformer, smoothWater, bool, 6, 6, "")
{
  return object->smoothWater(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]), dAtoi(argv[5]));
}

ConsoleMethod(Terraformer, smoothRidges, bool, 6, 6, "")
{
  // The last argument is fixed here, so scripts cannot set it.
  return object->smoothRidges(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]), dAtoi(argv[5]), 0.01f);
}

ConsoleMethod(Terraformer, blend, bool, 7, 7, "")
{
  return object->blend(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]), dAtof(argv[5]), argv[6]);
}

ConsoleMethod(Terraformer, turbulence, bool, 6, 6, "")
{
  return object->turbulence(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]), dAtof(argv[5]));
}

ConsoleMethod(Terraformer, erodeThermal, bool, 7, 7, "")
{
  return object->erodeThermal(dAtoi(argv[2]), dAtoi(argv[3]), dAtof(argv[4]), dAtof(argv[5]), dAtoi(argv[6]));
}

ConsoleMethod(Terraformer, maskWater, bool, 6, 6, "")
{
  return object->maskWater(dAtoi(argv[2]), dAtoi(argv[3]), dAtob(argv[4]), dAtoi(argv[5]));
}

// The curve argument is taken and not used.
ConsoleMethod(Terraformer, erodeHydraulic, bool, 6, 6, "")
{
  return object->erodeHydraulic(dAtoi(argv[2]), dAtoi(argv[3]), dAtoi(argv[4]));
}

// The sources are one blank-separated list of register numbers.
ConsoleMethod(Terraformer, mergeMasks, bool, 4, 4, "")
{
  // An empty list is valid: mergeMasks then fills the destination with 0.
  std::vector<S32> sources;
  std::istringstream words(argv[2]);
  for (std::string word; words >> word;)
    sources.push_back(dAtoi(word.c_str()));
  return object->mergeMasks(sources, dAtoi(argv[3]));
}

ConsoleMethod(Terraformer, sinus, void, 5, 5, "")
{
  object->sinus(dAtoi(argv[2]), curveOf(argv[3]), dAtoi(argv[4]));
}

ConsoleMethod(Terraformer, filter, bool, 5, 5, "")
{
  return object->filter(dAtoi(argv[2]), dAtoi(argv[3]), curveOf(argv[4]));
}

ConsoleMethod(Terraformer, maskFBm, void, 9, 9, "")
{
  object->maskFBm(dAtoi(argv[2]), dAtof(argv[3]), dAtof(argv[4]), dAtoi(argv[5]), curveOf(argv[6]), dAtob(argv[7]),
                  dAtoi(argv[8]));
}

ConsoleMethod(Terraformer, maskHeight, bool, 7, 7, "")
{
  return object->maskHeight(dAtoi(argv[2]), dAtoi(argv[3]), curveOf(argv[4]), dAtob(argv[5]), dAtoi(argv[6]));
}

ConsoleMethod(Terraformer, maskSlope, bool, 7, 7, "")
{
  return object->maskSlope(dAtoi(argv[2]), dAtoi(argv[3]), curveOf(argv[4]), dAtob(argv[5]), dAtoi(argv[6]));
}

// Masks (read as floats, rounded down) paired with material names.
ConsoleMethod(Terraformer, setMaterials, bool, 4, 4, "")
{
  std::vector<S32> masks;
  for (const std::string &w : words(argv[2])) {
    // A mask number that is no register's (huge, not finite) stays one.
    const F64 v = std::floor(F64(dAtof(w.c_str())));
    // The range is tested before the cast, since converting a value outside S32 is undefined. NaN
    // fails both comparisons. So "2.7" gives 2, "-0.5" gives -1 and "1e9" gives -1.
    masks.push_back(v >= -1.0e6 && v <= 1.0e6 ? S32(v) : -1);
  }
  TerrainBlock *client = clientTerrain();
  // Without a client copy the call returns false and no material is touched.
  return client && object->setMaterials(client, masks, words(argv[3]));
}

ConsoleMethod(Terraformer, preview, void, 4, 4, "") { previewOn(object, argv[2], dAtoi(argv[3]), false); }

ConsoleMethod(Terraformer, previewScaled, void, 4, 4, "") { previewOn(object, argv[2], dAtoi(argv[3]), true); }

ConsoleMethod(Terraformer, saveGreyscale, bool, 4, 4, "")
{
  return object->saveGreyscale(dAtoi(argv[2]), expanded(argv[3]));
}

ConsoleMethod(Terraformer, loadGreyscale, bool, 4, 4, "")
{
  return object->loadGreyscale(dAtoi(argv[2]), expanded(argv[3]));
}

ConsoleMethod(Terraformer, saveHeightField, bool, 4, 4, "")
{
  return object->saveHeightField(dAtoi(argv[2]), expanded(argv[3]));
}

ConsoleMethod(Terraformer, terrainData, bool, 3, 3, "") { return object->terrainData(dAtoi(argv[2]), liveTerrain()); }

// The name goes on as given, without the script-relative expansion used for the greyscale and
// height field files.
ConsoleMethod(Terraformer, terrainFile, bool, 4, 4, "") { return object->terrainFile(dAtoi(argv[2]), argv[3]); }

// The register into the live terrain, relit, the camera lifted above it.
ConsoleMethod(Terraformer, setTerrain, bool, 3, 3, "")
{
  // A failure leaves the lighting and the camera as they were.
  if (!object->setTerrain(dAtoi(argv[2]), liveTerrain()))
    return false;
  // A missing client copy only skips the relighting; the result is still true.
  if (TerrainBlock *client = clientTerrain()) {
    const F32 light[4] = {0.8f, 0.8f, 0.8f, 1.0f}, ambient[4] = {0.35f, 0.35f, 0.35f, 1.0f};
    const F32 direction[3] = {0.5f, 0.5f, -0.5f};
    client->lightTerrain(light, ambient, direction);
  }
  // Tested first so that a missing camera does not print the helpers' warnings.
  if (cameraObject()) {
    const Point3F pos = cameraPosition();
    // The old camera height is dropped. Passing 0 makes placeCamera lift it: over ground at 50, 0
    // - 50 is less than 2, so the camera ends at 60.
    placeCamera(pos.x, pos.y, 0.0f);
  }
  return true;
}

ConsoleMethod(Terraformer, getCameraPosition, const char *, 2, 2, "")
{
  // Static because the returned pointer must outlive the call; the next call overwrites the text.
  // Three %g numbers of at most 12 characters each and two blanks fit in 64.
  static char buffer[64];
  const Point3F pos = cameraPosition();
  std::snprintf(buffer, sizeof(buffer), "%g %g %g", pos.x, pos.y, pos.z);
  return buffer;
}

ConsoleMethod(Terraformer, setCameraPosition, void, 4, 5, "")
{
  // Without a fourth value z is 0, which over ground above -2 becomes 10 above the ground.
  placeCamera(dAtof(argv[2]), dAtof(argv[3]), argc > 4 ? dAtof(argv[4]) : 0.0f);
}
