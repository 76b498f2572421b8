// What the built-in script functions need of the layers that are not part
// of this build yet: the clipboard and the input devices. Those layers fill
// the slots when they start; tests fill them with recorders.
//
// An empty slot reports on the console that the service is missing and
// answers false or the empty text; input reads as inactive.
#pragma once

#include "platform/types.h"

namespace Con {

struct BuiltinPlatform {
  // The clipboard text; null or empty when it holds none.
  const char *(*getClipboard)() = nullptr;
  bool (*setClipboard)(const char *text) = nullptr;
  bool (*isInputActive)() = nullptr;
  void (*activateInput)() = nullptr;
  void (*deactivateInput)() = nullptr;
};

void setBuiltinPlatform(const BuiltinPlatform &calls);
const BuiltinPlatform &getBuiltinPlatform();

// Null-safe forms of the slots.
const char *getClipboard();
bool setClipboard(const char *text);
bool isInputActive();
void activateInput();
void deactivateInput();

} // namespace Con
