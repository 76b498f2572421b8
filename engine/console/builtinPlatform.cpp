// The slots of the platform services that the built-in functions call.
#include "console/builtinPlatform.h"

#include <cstdlib>

#include "console/console.h"

namespace {
Con::BuiltinPlatform gCalls;

void missing(const char *service) { Con::errorf("No platform layer available for %s.", service); }
} // namespace

namespace Con {

// Replaces the whole table, so a slot left null in calls becomes empty even if it was filled
// before.
void setBuiltinPlatform(const BuiltinPlatform &calls) { gCalls = calls; }
const BuiltinPlatform &getBuiltinPlatform() { return gCalls; }

void postQuitMessage(U32 code)
{
  if (gCalls.postQuitMessage)
    gCalls.postQuitMessage(code);
  else
    missing("the quit message");
}

void exitProcess(U32 code)
{
  if (gCalls.exitProcess)
    gCalls.exitProcess(code);
  // A slot that returns, or none: the process ends here all the same.
  std::exit(static_cast<int>(code));
}

bool openWebBrowser(const char *url)
{
  if (gCalls.openWebBrowser)
    return gCalls.openWebBrowser(url);
  missing("the web browser");
  return false;
}

const char *getClipboard()
{
  if (gCalls.getClipboard) {
    const char *text = gCalls.getClipboard();
    // A filled slot may still answer null; callers get the empty text, so they need no null check.
    return text ? text : "";
  }
  missing("the clipboard");
  return "";
}

bool setClipboard(const char *text)
{
  if (gCalls.setClipboard)
    return gCalls.setClipboard(text);
  missing("the clipboard");
  return false;
}

// Unlike the other input calls, an empty slot here is silent and reads as inactive.
bool isInputActive() { return gCalls.isInputActive && gCalls.isInputActive(); }

void activateInput()
{
  if (gCalls.activateInput)
    gCalls.activateInput();
  else
    missing("input devices");
}

void deactivateInput()
{
  if (gCalls.deactivateInput)
    gCalls.deactivateInput();
  else
    missing("input devices");
}

// The mode counts only when both journal slots are filled; otherwise it reads as 0, JournalOff.
S32 getJournalMode() { return gCalls.journalMode && gCalls.journalStream ? gCalls.journalMode() : 0; }

// A nonzero mode already proves that the journalStream slot is filled, so it is called without a
// check of its own.
Stream *getJournalStream() { return getJournalMode() ? gCalls.journalStream() : nullptr; }

} // namespace Con
