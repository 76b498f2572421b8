// The engine main's glue between the layers: the sockets post into the
// platform event queue and read and write its journal, the built-in script
// functions reach the platform, the window layer reaches the display layer,
// and the resource manager gets its loaders.
#include <cmath>

#include "audio/audio.h"
#include "audio/audioDataBlock.h"
#include "console/builtins/builtinPlatform.h"
#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "dgl/gBitmap.h"
#include "dgl/gFont.h"
#include "dgl/gOldFont.h"
#include "dgl/gTexManager.h"
#include "dgl/materialList.h"
#include "game/demoGame.h"
#include "game/game.h"
#include "game/mainInternal.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTSControl.h"
#include "interior/interiorRes.h"
#include "platform/platformInput.h"
#include "platform/platformNet.h"
#include "platform/platformVideo.h"
#include "platform/platformWindow.h"
#include "terrain/terrFile.h"
#include "game/lighting/sceneLightingHooks.h"
#include "game/shadow.h"
#include "game/shapeBase.h"
#include "game/shapeBatch.h"
#include "sceneGraph/sceneGraph.h"
#include "ts/tsShape.h"
#include "ts/tsShapeInstance.h"

namespace {

// ---- sockets ------------------------------------------------------------------------

// A socket record becomes a platform event. The queue and the journal hold
// records of at most MaxEventSize bytes: a larger datagram (which no peer of
// the game sends) is dropped with a warning rather than let into them.
void postSocketRecord(const void *record)
{
  const Event *event = static_cast<const Event *>(record);
  if (!Game)
    return;
  // Received TCP bytes go on as several records, in order: none is lost.
  if (event->type == Net::SocketDataEventType && event->size > MaxEventSize &&
      event->size >= SocketDataEvent::HeaderSize) {
    const SocketDataEvent *data = static_cast<const SocketDataEvent *>(record);
    ConnectedReceiveEvent part;
    part.tag = data->tag;
    for (U32 at = 0, total = data->size - SocketDataEvent::HeaderSize; at < total;) {
      const U32 length = total - at < ConnectedReceiveEvent::MaxDataSize ? total - at : ConnectedReceiveEvent::MaxDataSize;
      dMemcpy(part.data, data->data + at, length);
      part.header.size = U16(ConnectedReceiveEvent::HeaderSize + length);
      Game->postEvent(part.header);
      at += length;
    }
    return;
  }
  if (event->size < sizeof(Event) || event->size > MaxEventSize) {
    Con::warnf("Net: dropped a record of type %u and %u bytes (at most %u fit an event).", event->type, event->size,
               MaxEventSize);
    return;
  }
  Game->postEvent(*event);
}

S32 journalMode() { return Game ? S32(Game->getJournalMode()) : 0; }

bool journalReadU32(U32 *value) { return Game && Game->journalReadU32(value); }

void journalWriteU32(U32 value)
{
  if (Game)
    Game->journalWriteU32(value);
}

// ---- the window layer ----------------------------------------------------------------

void callScriptFunction(const char *function) { Con::executeFunctionV(1, function); }

// ---- the GUI ------------------------------------------------------------------------------

// The far plane of a 3-D view: the client scene's visible distance.
F32 clientVisibleDistance()
{
  if (!gClientSceneGraph)
    return 0.0f;
  const F32 mod = Con::getFloatVariable("$pref::visibleDistanceMod", 1.0f);
  return gClientSceneGraph->getVisibleDistance() * (std::isfinite(mod) ? mod : 1.0f);
}

// ---- the texture manager ------------------------------------------------------------

bool renderingEnabled()
{
  DemoGame *game = DemoGame::get();
  return !game || game->getFrameState().renderEnabled;
}

// ---- resource loaders -------------------------------------------------------------------

// The bitmap readers as the bitmap layer hands them over, in its order; the
// resource manager calls them through the adapters below.
constexpr U32 kMaxBitmapReaders = 8;
GBitmap::CreateFn gBitmapReaders[kMaxBitmapReaders] = {};
U32 gBitmapReaderCount = 0;

template <U32 I> ResourceInstance *readBitmap(Stream &stream) { return gBitmapReaders[I](stream); }

const RESOURCE_CREATE_FN kBitmapAdapters[kMaxBitmapReaders] = {readBitmap<0>, readBitmap<1>, readBitmap<2>,
                                                               readBitmap<3>, readBitmap<4>, readBitmap<5>,
                                                               readBitmap<6>, readBitmap<7>};

void registerBitmapReader(const char *extension, GBitmap::CreateFn create)
{
  U32 slot = 0;
  while (slot < gBitmapReaderCount && gBitmapReaders[slot] != create)
    ++slot;
  if (slot == gBitmapReaderCount) {
    if (slot == kMaxBitmapReaders) {
      Con::errorf("registerResourceLoaders: no room for the bitmap reader of %s.", extension);
      return;
    }
    gBitmapReaders[gBitmapReaderCount++] = create;
  }
  ResourceManager->registerExtension(extension, kBitmapAdapters[slot]);
}

ResourceInstance *readFontCache(Stream &stream) { return GFont::loadCacheFile(stream); }
ResourceInstance *readOldFont(Stream &stream) { return GOldFont::loadFile(stream); }

} // namespace

namespace EngineMain {

void registerResourceLoaders()
{
  GBitmap::registerLoaders(registerBitmapReader); // .jpg .png .gif .dbm .bmp .bm8
  ResourceManager->registerExtension(".uft", readFontCache);
  ResourceManager->registerExtension(".gft", readOldFont);
  ResourceManager->registerExtension(".dif", interiorResourceLoader);
  ResourceManager->registerExtension(".ter", loadTerrainFile);
  ResourceManager->registerExtension(".dts", TSShape::createFromStream);
  ResourceManager->registerExtension(".dml", materialListLoader);
  ResourceManager->registerExtension(".map", brushMapLoader);
}

void installEngineServices()
{
  Net::setEventSink(postSocketRecord);
  Net::JournalHooks journal;
  journal.getMode = journalMode;
  journal.readU32 = journalReadU32;
  journal.writeU32 = journalWriteU32;
  Net::setJournalHooks(journal);

  Con::BuiltinPlatform calls = Con::getBuiltinPlatform();
  calls.getClipboard = Platform::getClipboard;
  calls.setClipboard = Platform::setClipboard;
  calls.isInputActive = Input::isActive;
  calls.activateInput = Input::activate;
  calls.deactivateInput = Input::deactivate;
  Con::setBuiltinPlatform(calls);

  Video::installWindowHooks();
  Input::installWindowHooks();
  Platform::windowHooks().callScript = callScriptFunction;
  Platform::windowHooks().serverRuns = serverRuns;
  Video::appHooks().appActivate = appActivate;
  Video::appHooks().appDeactivate = appDeactivate;
  TextureManager::hooks().renderingEnabled = renderingEnabled;
  GuiTSCtrl::smVisibleDistance = clientVisibleDistance;
  installSceneLightingHooks();
  installLightObjectHooks();
  SceneGraph::hooks().setShapeFogSuppressed = [](bool suppressed) { TSShapeInstance::smSkipFog = suppressed; };
  SceneGraph::hooks().isShapeFogSuppressed = [] { return TSShapeInstance::smSkipFog; };
  SceneGraph::hooks().gameRenderOn = [] { return GuiCanvas::smRender; };
  SceneGraph::hooks().warmObject = ShapeBase::warmPrep;
  // The shadow drawer and the shape batch, which chains onto its deferred draws.
  Shadow::installShadowDrawer();
  ShapeBatch::install();
}

} // namespace EngineMain
