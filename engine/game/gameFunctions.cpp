// The game's script functions: screenshots and panoramas, scene lighting,
// player names, container searches and the version texts.
#include <cmath>

#include "console/builtins/builtinSupport.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "dgl/gBitmap.h"
#include "game/game.h"
#include "game/gameBase.h"
#include "gui/core/guiCanvas.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "lightingSystem/sceneLighting.h"
#include "platform/platform.h"
#include "platform/platformGL.h"
#include "sim/sceneObject.h"

namespace {

// ---- screenshots ------------------------------------------------------------------------

// The canvas's frame as an RGB image, top row first (the frame buffer's rows
// run bottom up). A canvas that draws into the front buffer is read there;
// otherwise the back buffer holds nothing defined after a swap, so the
// current frame is drawn into it once more, unshown, and read from there.
// Null without a canvas.
GBitmap *readShownFrame()
{
  if (!Canvas)
    return nullptr;
  const S32 width = Canvas->getWidth();
  const S32 height = Canvas->getHeight();
  if (width <= 0 || height <= 0)
    return nullptr;
  const bool front = Canvas->isRenderFront();
  if (!front)
    Canvas->renderFrame(false, false);
  const U32 rowBytes = U32(width) * 3;
  Vector<U8> pixels;
  pixels.setSize(rowBytes * U32(height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(front ? GL_FRONT : GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.address());

  GBitmap *bitmap = new GBitmap(U32(width), U32(height), false, GBitmap::FormatRGB24);
  for (S32 y = 0; y < height; ++y)
    dMemcpy(bitmap->getAddress(0, U32(y)), &pixels[rowBytes * U32(height - 1 - y)], rowBytes);
  return bitmap;
}

bool isJpeg(const char *format) { return dStrcmp(format, "JPEG") == 0; }

// Opens the file, reads the frame and writes it in the format; false (with
// the message) when the file does not open.
bool writeShot(const char *fileName, const char *format)
{
  // Written whole: a shot stopped half way leaves the older one.
  FileStream stream;
  if (!stream.openWhole(fileName)) {
    Con::printf("Failed to open file '%s'.", fileName);
    return false;
  }
  GBitmap *bitmap = readShownFrame();
  if (!bitmap) {
    Con::errorf("screenShot: there is no canvas to read.");
    stream.discard();
    return true;
  }
  const bool written = isJpeg(format) ? bitmap->writeJPEG(stream) : bitmap->writePNG(stream, false);
  delete bitmap;
  if (!stream.finish(written))
    Con::errorf("screenShot: could not write '%s'.", fileName);
  return true;
}

// ---- container search ---------------------------------------------------------------------

// The ids of the last search: an object deleted meanwhile cannot leave a
// dangling pointer behind.
Vector<SimObjectId> gSearchResults;
U32 gSearchIndex = 0;

void collectSearchResult(SceneObject *object, void *) { gSearchResults.push_back(object->getId()); }

const char *nextSearchResult()
{
  if (gSearchIndex >= U32(gSearchResults.size()))
    return "";
  char *buffer = Con::getReturnBuffer(100);
  dSprintf(buffer, 100, "%d", S32(gSearchResults[gSearchIndex++]));
  return buffer;
}

} // namespace

ConsoleFunction(screenShot, void, 3, 3, "")
{
  if (Con::checkScriptWritePath("screenShot", argv[1]))
    writeShot(argv[1], argv[2]);
}

// (file name, format[, count]): the count apart from the format, so that
// JPEG panoramas can be taken; without a count the format read as a number
// is the count, as the two-argument form always was. Each shot is named
// "<file>-<i>" with the extension of its format.
ConsoleFunction(panoramaScreenShot, void, 3, 4, "")
{
  const char *format = argv[2];
  const S32 shots = dAtoi(argc > 3 ? argv[3] : format);
  if (shots <= 0)
    return;

  CameraQuery query;
  if (!processCameraQuery(&query) || !query.object) {
    Con::errorf("panoramaScreenShot: there is no camera to turn.");
    return;
  }
  const F32 angleStep = query.fov * 0.75f;
  const S32 first = shots / -2;
  for (S32 i = 0; i < shots; ++i) {
    MatrixF rotation(true);
    rotation.set(EulerF(0.0f, 0.0f, F32(first + i) * angleStep));
    MatrixF turned;
    turned.mul(query.cameraMatrix, rotation);
    query.object->setTransform(turned);
    // A canvas drawing into its back buffer is drawn by the shot itself.
    if (Canvas && Canvas->isRenderFront())
      Canvas->renderFrame(false, true);

    char fileName[1024];
    dSprintf(fileName, sizeof(fileName), "%s-%d.%s", argv[1], i, isJpeg(format) ? "jpg" : "png");
    if (!Con::checkScriptWritePath("panoramaScreenShot", fileName) || !writeShot(fileName, format))
      return;
  }
}

ConsoleFunction(lightScene, bool, 1, 3, "")
{
  StringTableEntry callback = StringTable->insert(argc > 1 ? argv[1] : "");
  S32 mode = SceneLighting::Normal;
  if (argc > 2) {
    if (!dStricmp(argv[2], "forceAlways"))
      mode = SceneLighting::ForceAlways;
    else if (!dStricmp(argv[2], "forceWritable"))
      mode = SceneLighting::ForceWritable;
  }
  return SceneLighting::lightScene(callback, mode);
}

ConsoleFunction(strToPlayerName, const char *, 2, 2, "")
{
  const char *in = argv[1];
  while (*in == ' ' || *in == '_')
    ++in;
  char *result = Con::getReturnBuffer(17);
  U32 length = 0;
  bool lastWasSpace = false;
  for (; *in && length < 16; ++in) {
    const char c = *in;
    if (U8(c) < 32 || c == '\'' || c == ',' || c == '.' || c == '`')
      continue;
    const bool space = c == ' ' || c == '_';
    if (space && lastWasSpace)
      continue;
    result[length++] = c;
    lastWasSpace = space;
  }
  result[length] = 0;
  GuiMLTextCtrl::stripControlChars(result);
  return result;
}

ConsoleFunction(containerFindFirst, const char *, 6, 6, "")
{
  const U32 mask = U32(dAtoi(argv[1]));
  Point3F centre(0.0f, 0.0f, 0.0f);
  dSscanf(argv[2], "%g %g %g", &centre.x, &centre.y, &centre.z);
  const Point3F extent(std::fabs(dAtof(argv[3])), std::fabs(dAtof(argv[4])), std::fabs(dAtof(argv[5])));
  const Box3F box(centre - extent, centre + extent);

  gSearchResults.clear();
  gServerContainer.findObjects(box, mask, collectSearchResult, nullptr);
  gSearchIndex = 0;
  return nextSearchResult();
}

ConsoleFunction(containerFindNext, const char *, 1, 1, "") { return nextSearchResult(); }

ConsoleFunction(getVersionNumber, S32, 1, 1, "") { return 1500; }
ConsoleFunction(getVersionString, const char *, 1, 1, "") { return "Brookfen Tarrowin 0.0"; }
ConsoleFunction(getCompileTimeString, const char *, 1, 1, "") { return __DATE__ " at " __TIME__; }
ConsoleFunction(getBuildString, const char *, 1, 1, "") { return "Release"; }
