// The platform started on SDL's offscreen video driver (no display, no
// X server), with a recording game object and helpers that make SDL events.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <cstring>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/platformWindow.h"
#include "platformLinux/linuxWindow.h"
#include "recordingGame.h"

struct PlatformFixture : ::testing::Test {
  RecordingGame game;

  void SetUp() override
  {
    // SDL loads the EGL library with each OpenGL window and unloads it with
    // the window; Mesa's driver then leaves blocks behind that the leak
    // checker can no longer trace. Held for the whole run, the library stays.
    static void *egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    (void)egl;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Platform::windowHooks() = Platform::WindowHooks();
    Platform::init();
    ASSERT_TRUE(gWindowState.sdlEvents);
    game.take();
  }
  void TearDown() override
  {
    Platform::shutdown();
    Platform::windowHooks() = Platform::WindowHooks();
  }

  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // One platform step; what it posted, dispatched.
  std::vector<std::string> round()
  {
    Platform::process();
    return game.drain();
  }
};

inline SDL_Event sdlKey(bool down, SDL_Scancode scancode, bool repeat = false)
{
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = scancode;
  return e;
}

inline SDL_Event sdlText(const char *utf8)
{
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
  return e;
}

inline SDL_Event sdlButton(bool down, Uint8 button)
{
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

inline SDL_Event sdlWheel(float notches, bool flipped = false)
{
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = static_cast<Sint32>(notches);
  e.wheel.preciseY = notches;
  e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
  return e;
}

inline SDL_Event sdlMotion(Sint32 x, Sint32 y, Sint32 xrel = 0, Sint32 yrel = 0)
{
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = xrel;
  e.motion.yrel = yrel;
  return e;
}

inline SDL_Event sdlWindow(Uint8 event, Sint32 data1 = 0, Sint32 data2 = 0, Uint32 windowID = 0)
{
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  e.window.data1 = data1;
  e.window.data2 = data2;
  e.window.windowID = windowID;
  return e;
}

inline std::string keyRecord(U16 keyCode, U8 action, U16 character = 0, U8 modifier = 0)
{
  InputEvent e;
  e.deviceType = InputDevice::Keyboard;
  e.objectType = InputObject::Key;
  e.objectInstance = keyCode;
  e.action = action;
  e.character = character;
  e.modifier = modifier;
  e.value = action == InputAction::Make || action == InputAction::Repeat ? 1.0f : 0.0f;
  return bytesOf(e);
}

// A character pair's events carry the value 0 on both.
inline std::vector<std::string> characterPair(U16 character)
{
  InputEvent e;
  e.deviceType = InputDevice::Keyboard;
  e.objectType = InputObject::Key;
  e.character = character;
  e.objectInstance = character == 8 ? KeyCode::Backspace : KeyCode::None;
  e.action = InputAction::Make;
  std::vector<std::string> out{bytesOf(e)};
  e.action = InputAction::Break;
  out.push_back(bytesOf(e));
  return out;
}

inline std::string mouseRecord(U16 objectType, U16 instance, U8 action, F32 value, U8 modifier = 0)
{
  InputEvent e;
  e.deviceType = InputDevice::Mouse;
  e.objectType = objectType;
  e.objectInstance = instance;
  e.action = action;
  e.value = value;
  e.modifier = modifier;
  return bytesOf(e);
}

inline std::string buttonRecord(U32 button, bool down, U8 modifier = 0)
{
  return mouseRecord(InputObject::Button, static_cast<U16>(KeyCode::FirstButton + button),
                     down ? InputAction::Make : InputAction::Break, down ? 1.0f : 0.0f, modifier);
}

inline std::string moveRecord(S32 x, S32 y, U8 modifier = 0)
{
  MouseMoveEvent e;
  e.x = x;
  e.y = y;
  e.modifier = modifier;
  return bytesOf(e);
}
