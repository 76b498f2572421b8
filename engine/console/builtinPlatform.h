// What the built-in script functions need of layers outside the console: the
// quit message and the process exit, the web browser, the clipboard, the
// input devices and the journal. The platform and input layers fill the
// slots when they start; tests fill them with recorders.
//
// An empty slot reports on the console that the service is missing and
// answers false or the empty text; the exit ends the process directly; the
// journal reads as off.
#pragma once

#include "platform/types.h"

class Stream;

namespace Con {

struct BuiltinPlatform {
  enum JournalMode { JournalOff = 0, JournalSave = 1, JournalPlay = 2 };

  void (*postQuitMessage)(U32 code) = nullptr;
  void (*exitProcess)(U32 code) = nullptr;
  // True when the browser was started with the address.
  bool (*openWebBrowser)(const char *url) = nullptr;
  const char *(*getClipboard)() = nullptr;
  bool (*setClipboard)(const char *text) = nullptr;
  bool (*isInputActive)() = nullptr;
  void (*activateInput)() = nullptr;
  void (*deactivateInput)() = nullptr;
  // The journal's mode and its stream (only used while not off).
  S32 (*journalMode)() = nullptr;
  Stream *(*journalStream)() = nullptr;
};

void setBuiltinPlatform(const BuiltinPlatform &calls);
const BuiltinPlatform &getBuiltinPlatform();

// Null-safe forms of the slots.
void postQuitMessage(U32 code);
[[noreturn]] void exitProcess(U32 code);
bool openWebBrowser(const char *url);
const char *getClipboard();
bool setClipboard(const char *text);
bool isInputActive();
void activateInput();
void deactivateInput();
S32 getJournalMode();
// Null while the journal is off.
Stream *getJournalStream();

} // namespace Con
