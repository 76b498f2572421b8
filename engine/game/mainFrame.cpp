// The game object's event handlers: one frame per time event, input, console
// lines, TCP notifications, and the focus changes of the window.
#include "console/core/console.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "dgl/gTexManager.h"
#include "game/demoGame.h"
#include "game/fx/cameraFXMgr.h"
#include "game/game.h"
#include "game/gameManagers.h"
#include "game/mainInternal.h"
#include "game/net/tcpObject.h"
#include "game/shapeBase.h"
#include "gui/core/guiCanvas.h"
#include "lightingSystem/sceneLighting.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformWindow.h"
#include "sim/actionMap.h"
#include "sim/netInterface.h"
#include "terrain/terrLightingProxy.h"

namespace {

constexpr U32 kMaxFrameTime = 1024;

// The frame's delta in milliseconds: the fixed advance when one is set, else
// the capped time scaled. A negative or overlarge result (a negative or huge
// scale or advance) is held to 0 or S32_MAX; time never runs backwards.
U32 frameDelta(U32 elapsed, F32 timeScale, S32 timeAdvance)
{
  if (timeAdvance)
    return timeAdvance > 0 ? U32(timeAdvance) : 0;
  const F64 scaled = F64(elapsed) * F64(timeScale);
  if (!(scaled > 0.0))
    return 0;
  if (scaled >= F64(S32_MAX))
    return U32(S32_MAX);
  return U32(scaled);
}

} // namespace

void DemoGame::bindFrameVariables()
{
  Con::addVariable("timeScale", TypeF32, &mFrame.timeScale);
  Con::addVariable("timeAdvance", TypeS32, &mFrame.timeAdvance);
  Con::addVariable("frameSkip", TypeS32, &mFrame.frameSkip);
}

// ---- one frame ------------------------------------------------------------------------

void DemoGame::processTimeEvent(TimeEvent *event)
{
  const U32 elapsed = event->elapsedTime > kMaxFrameTime ? kMaxFrameTime : event->elapsedTime;
  const U32 delta = frameDelta(elapsed, mFrame.timeScale, mFrame.timeAdvance);
  const F32 step = EngineMain::isGamePaused() ? 0.0f : F32(delta);
  if (EngineMain::gameManagers().update)
    EngineMain::gameManagers().update(step, F32(delta));

  // The virtual clock follows the capped real time, not the delta.
  Platform::advanceTime(elapsed);
  NetInterface *net = NetInterface::getInterface();
  if (serverProcess(delta) && net)
    net->processServerConnections();
  Sim::advanceTime(delta);
  if (clientProcess(delta) && net)
    net->processClientConnections();
  lkObjectShadows::purgeUnused();
  // Casters the ghosts placed, removed or hid this frame.
  TerrainLightingProxy::relightPending();
  gCamFXMgr.update(F32(delta) * 0.001f);

  if (Canvas && mFrame.renderEnabled && drawsThisFrame()) {
    const bool preRenderOnly = mFrame.frameSkip && (mFrame.frameCounter % U32(mFrame.frameSkip));
    ++renderFrameNumber;
    Canvas->renderFrame(preRenderOnly, true);
    ++mFrame.frameCounter;
  }

  if (net)
    net->checkTimeouts();
  updateFrameRates();
  Con::setFloatVariable("Sim::Time", F32(Platform::getVirtualMilliseconds()) * 0.001f);
}

// A server here steps at full rate while the window is in the background;
// only the drawing then waits, once per background sleep time.
bool DemoGame::drawsThisFrame()
{
  if (!Platform::isWindowInBackground() || !serverRuns()) {
    mFrame.backgroundDrawn = false;
    return true;
  }
  const U32 now = Platform::getRealMilliseconds();
  const S32 wait = GameInterface::getBackgroundSleepTime();
  if (mFrame.backgroundDrawn && wait > 0 && now - mFrame.lastBackgroundDraw < U32(wait))
    return false;
  mFrame.backgroundDrawn = true;
  mFrame.lastBackgroundDraw = now;
  return true;
}

void DemoGame::updateFrameRates()
{
  FrameRate &rate = mFrameRate;
  const F32 real = F32(Platform::getRealMilliseconds()) * 0.001f;
  const F32 virt = F32(Platform::getVirtualMilliseconds()) * 0.001f;
  if (!rate.initialized) {
    rate = FrameRate();
    rate.initialized = true;
    rate.startReal = real;
    rate.startVirtual = virt;
    rate.nextPublish = real + 0.25f;
  }

  rate.frames += 1.0f;
  if (rate.frames > 1.0f) {
    rate.smoothedReal = rate.smoothedReal * 0.93f + (real - rate.lastReal) * 0.07f;
    rate.smoothedVirtual = rate.smoothedVirtual * 0.93f + (virt - rate.lastVirtual) * 0.07f;
  }
  rate.lastReal = real;
  rate.lastVirtual = virt;

  if (real - rate.nextPublish > 0.5f) {
    char text[64];
    dSprintf(text, sizeof(text), "%4.1f", 1.0f / rate.smoothedReal);
    Con::setVariable("fps::real", StringTable->insert(text));
    dSprintf(text, sizeof(text), "%4.1f", 1.0f / rate.smoothedVirtual);
    Con::setVariable("fps::virtual", text);
    rate.nextPublish = rate.lastReal + 0.25f;
    if (Con::getBoolVariable("MenuFramerateChange"))
      Con::executeFunctionV(2, "MenuFramerateChange", Con::getVariable("fps::real"));
  }
}

// ---- input and console lines ------------------------------------------------------------

void DemoGame::processInputEvent(InputEvent *event)
{
  if (!Canvas || !Canvas->processInputEvent(event)) {
    ActionMap::handleEvent(event);
    if (Canvas)
      Canvas->setConsumeLastInputEvent(true);
  }
  ActionMap::handleEventGlobal(event);
}

void DemoGame::processMouseMoveEvent(MouseMoveEvent *event)
{
  if (Canvas)
    Canvas->processMouseMoveEvent(event);
}

void DemoGame::processConsoleEvent(ConsoleEvent *event)
{
  // The text ends within the record: a record without its terminator is cut
  // at its end.
  const U32 room = event->header.size > ConsoleEvent::HeaderSize ? event->header.size - ConsoleEvent::HeaderSize : 0;
  char line[ConsoleEvent::MaxDataSize + 1];
  U32 length = 0;
  while (length < room && event->data[length])
    ++length;
  dMemcpy(line, event->data, length);
  line[length] = 0;

  const char *argv[2] = {"eval", line};
  Sim::postEvent(Sim::getRootGroup(), new SimConsoleEvent(2, argv, false), Sim::getCurrentTime());
}

void DemoGame::processQuitEvent() { setRunning(false); }

// The record is the sockets' datagram record, byte for byte.
static_assert(sizeof(PacketReceiveEvent) <= sizeof(DatagramEvent) &&
                  offsetof(PacketReceiveEvent, data) == offsetof(DatagramEvent, data),
              "packet events are datagram records");

void DemoGame::processPacketReceiveEvent(PacketReceiveEvent *event)
{
  if (NetInterface *net = NetInterface::getInterface())
    net->processPacketReceive(reinterpret_cast<const DatagramEvent *>(event));
}

// ---- TCP notifications -------------------------------------------------------------------

void DemoGame::processConnectedAcceptEvent(ConnectedAcceptEvent *event)
{
  if (TCPObject *object = TCPObject::find(S32(event->portTag)))
    object->onConnectRequest(&event->address, S32(event->connectionTag));
}

void DemoGame::processConnectedReceiveEvent(ConnectedReceiveEvent *event)
{
  TCPObject *object = TCPObject::find(S32(event->tag));
  if (!object) {
    Con::printf("Got bad connected receive event.");
    return;
  }
  U32 size = event->header.size > ConnectedReceiveEvent::HeaderSize
                 ? event->header.size - ConnectedReceiveEvent::HeaderSize
                 : 0;
  const U8 *bytes = event->data;
  // An object that takes nothing (or claims more than it was given) ends the
  // hand-over rather than be called without end.
  // A line's script may delete the object or close its socket: it is found
  // again before each call.
  while (size && object) {
    const U32 taken = object->onReceive(bytes, size);
    if (taken == 0 || taken > size)
      break;
    bytes += taken;
    size -= taken;
    object = TCPObject::find(S32(event->tag));
  }
}

void DemoGame::processConnectedNotifyEvent(ConnectedNotifyEvent *event)
{
  TCPObject *object = TCPObject::find(S32(event->tag));
  if (!object)
    return;
  switch (event->state) {
  case 0:
    object->onDNSResolved();
    break;
  case 1:
    object->onDNSFailed();
    break;
  case 2:
    object->onConnected();
    break;
  case 3:
    object->onConnectFailed();
    break;
  case 4:
    object->onDisconnect();
    break;
  default:
    break;
  }
}

// ---- textures and the window -------------------------------------------------------------

void DemoGame::textureKill() { TextureManager::makeZombie(); }
void DemoGame::textureResurrect() { TextureManager::resurrect(); }

void DemoGame::refreshWindow()
{
  if (Canvas)
    Canvas->paint();
}

void appActivate()
{
  if (!Input::isEnabled())
    Input::enable();
  if (DemoGame *game = DemoGame::get())
    game->getFrameState().renderEnabled = true;
  if (Canvas)
    Canvas->paint();
}

void appDeactivate(bool stopRendering)
{
  if (Input::isActive())
    Input::deactivate();
  if (Input::isEnabled())
    Input::disable();
  if (DemoGame *game = DemoGame::get(); game && stopRendering)
    game->getFrameState().renderEnabled = false;
}
