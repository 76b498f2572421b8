// The slots of the clipboard and input services that built-in functions call.
#include "console/builtins/builtinPlatform.h"

#include "console/core/console.h"
#include "platform/hookList.h"

namespace {
// Slots start out null, so calls made before setBuiltinPlatform take the empty-slot paths.
Con::BuiltinPlatform gCalls;

void missing(const char *service) { Con::errorf("No platform layer available for %s.", service); }
} // namespace

namespace Con {

// The table is replaced as a whole: to change one slot, start from a copy of getBuiltinPlatform.
void setBuiltinPlatform(const BuiltinPlatform &calls) { gCalls = calls; }
const BuiltinPlatform &getBuiltinPlatform() { return gCalls; }

const char *getClipboard()
{
  if (gCalls.getClipboard) {
    const char *text = gCalls.getClipboard();
    // Null from the slot means no text and becomes the empty text here.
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

// An empty slot gives false without a console message.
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

} // namespace Con

// Names the slots of BuiltinPlatform in the order they are declared.
KV_DECLARE_HOOK_TABLE(gCalls, getClipboard, setClipboard, isInputActive, activateInput, deactivateInput);
