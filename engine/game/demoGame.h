// DemoGame: the game object. Its main starts the engine libraries and the
// game in a fixed order, runs the main loop until a quit event, turns every
// time event into one frame, and shuts everything down in reverse order.
// The program has one, a static object made before the entry point; the
// window entry point (Platform::run) calls its main.
#pragma once

#include "platform/gameInterface.h"

class DemoGame : public GameInterface {
public:
  // The script-visible frame state ("timeScale", "timeAdvance", "frameSkip",
  // "Video::numTexelsLoaded") and what the frame keeps between frames.
  struct FrameState {
    F32 timeScale = 1.0f;
    S32 timeAdvance = 0; // when non-zero, the delta of every frame
    S32 frameSkip = 0;   // when non-zero, only every n-th frame renders fully
    U32 frameCounter = 0;
    bool renderEnabled = true;
    S32 texelsLoaded = 0;
    bool backgroundDrawn = false; // a frame was drawn in the background
    U32 lastBackgroundDraw = 0;   // real ms of that frame
  };

  // The frame-rate averages published as "fps::real" and "fps::virtual".
  struct FrameRate {
    bool initialized = false;
    F32 frames = 0.0f;
    F32 lastReal = 0.0f; // seconds
    F32 lastVirtual = 0.0f;
    F32 smoothedReal = 0.0f; // frame durations, seconds
    F32 smoothedVirtual = 0.0f;
    F32 startReal = 0.0f;
    F32 startVirtual = 0.0f;
    F32 nextPublish = 0.0f;
  };

  DemoGame() = default;
  // The game object the current `Game` is, or null.
  static DemoGame *get();

  // ---- virtual operations, in slot order ----
  // Start-up, main loop, shutdown; 0 in every case.
  S32 main(S32 argc, const char **argv) override;
  void textureKill() override;
  void textureResurrect() override;
  void refreshWindow() override;

  void processPacketReceiveEvent(PacketReceiveEvent *event) override;
  void processMouseMoveEvent(MouseMoveEvent *event) override;
  // The canvas first; what it leaves goes to the action maps.
  void processInputEvent(InputEvent *event) override;
  void processQuitEvent() override;
  // One frame.
  void processTimeEvent(TimeEvent *event) override;
  // A line typed into the console window: "eval" of it at the next sim advance.
  void processConsoleEvent(ConsoleEvent *event) override;
  void processConnectedAcceptEvent(ConnectedAcceptEvent *event) override;
  void processConnectedReceiveEvent(ConnectedReceiveEvent *event) override;
  void processConnectedNotifyEvent(ConnectedNotifyEvent *event) override;

  FrameState &getFrameState() { return mFrame; }
  const FrameRate &getFrameRate() const { return mFrameRate; }
  // Binds "timeScale", "timeAdvance" and "frameSkip" to this object.
  void bindFrameVariables();

  // ---- the steps of main ----
  // False when the network cannot start.
  static bool initLibraries();
  bool initGame(S32 argc, const char **argv);
  // The first command-line word, unless it is an option (a leading "-"),
  // names the entry script, relative to the folder the game was started in;
  // else "main.cs". False when the script does not open (whatever the script
  // then does); a named script that does not open fails the run.
  static bool runEntryScript(S32 argc, const char **argv);
  static bool smEntryScriptMissing;
  static void shutdownGame();
  // The game managers' shutdown inside one guard: an exception skips the
  // rest of them and goes to the exception handler.
  static void shutdownGameManagers();
  static void shutdownLibraries();

private:
  void updateFrameRates();
  // False while a server runs here and the window is in the background,
  // except once per background sleep time.
  bool drawsThisFrame();

  FrameState mFrame;
  FrameRate mFrameRate;
};

// The display layer's calls when the window gains or loses the focus.
void appActivate();
void appDeactivate(bool stopRendering);
