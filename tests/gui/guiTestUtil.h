// What the GUI tests share: the console and sim up once for the binary, a
// fresh canvas per test with the default profiles defined, and input events
// built in one place.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "gui/core/guiCanvas.h"
#include "platform/event.h"
#include "support/consoleRecorder.h"

class GuiTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Runs script text; the result of the last statement.
  static std::string eval(const std::string &script);
  template <class T> static T *find(const char *name) { return dynamic_cast<T *>(Sim::findObject(name)); }

  // Sends a key, a mouse button or a mouse move to the canvas; true when it
  // consumed the event.
  bool key(U16 code, U8 action = InputAction::Make, U8 modifier = 0);
  bool button(U16 button, U8 action);
  bool moveTo(S32 x, S32 y);
  bool wheel(F32 value);
  // Lets the virtual clock run.
  static void advance(U32 milliseconds);

  // Every console line the test printed.
  ConsoleRecorder mConsole;
  bool printed(const std::string &text) const;

  GuiCanvas *mCanvas = nullptr;
};
