// Tab completion of the console input line: methods of an object, global
// variables or global functions. Asking again with the line just produced
// steps to the next candidate.
#include "console/core/consoleInternal.h"
#include "console/core/simHooks.h"
#include "platform/platform.h"

namespace {
const S32 kMaxCompletionBufferSize = 4096;

// The last line produced, and the completion it belongs to.
char gTabBuffer[kMaxCompletionBufferSize] = {0};
S32 gCompletionBaseStart = 0;
S32 gCompletionBaseLen = 0;
// The object whose methods complete, kept by id so that a deleted object is
// simply not found again.
bool gHaveTabObject = false;
char gTabObjectId[16] = {0};

void rememberLine(const char *line)
{
  dStrncpy(gTabBuffer, line, sizeof(gTabBuffer) - 1);
  gTabBuffer[sizeof(gTabBuffer) - 1] = 0;
}

void forgetCompletion()
{
  gTabBuffer[0] = 0;
  gHaveTabObject = false;
}
} // namespace

namespace Con {

S32 tabComplete(char *inputBuffer, S32 cursorPos, S32 maxResultLength, bool forward)
{
  if (!inputBuffer || !inputBuffer[0])
    return cursorPos;
  if (maxResultLength > kMaxCompletionBufferSize)
    maxResultLength = kMaxCompletionBufferSize;
  S32 lineLen = static_cast<S32>(dStrlen(inputBuffer));
  if (cursorPos < 0 || cursorPos > lineLen || maxResultLength <= 0)
    return cursorPos;

  if (dStrcmp(gTabBuffer, inputBuffer)) {
    // A new completion.
    rememberLine(inputBuffer);
    S32 p = cursorPos;
    while (p > 0 && inputBuffer[p - 1] != ' ' && inputBuffer[p - 1] != '.' && inputBuffer[p - 1] != '(')
      p--;
    gCompletionBaseStart = p;
    gCompletionBaseLen = cursorPos - p;
    gHaveTabObject = false;
    if (p > 0 && inputBuffer[p - 1] == '.') {
      // A method of the object named before the dot.
      S32 objLast = --p;
      while (p > 0 && inputBuffer[p - 1] != ' ' && inputBuffer[p - 1] != '(')
        p--;
      char objName[kMaxCompletionBufferSize];
      dStrncpy(objName, inputBuffer + p, static_cast<dsize_t>(objLast - p));
      objName[objLast - p] = 0;
      SimObject *obj = objLast > p ? findObject(objName) : nullptr;
      if (!obj) {
        forgetCompletion();
        return cursorPos;
      }
      dSprintf(gTabObjectId, sizeof(gTabObjectId), "%u", getObjectId(obj));
      gHaveTabObject = true;
    }
  }

  inputBuffer[cursorPos] = 0;
  const char *word = inputBuffer + gCompletionBaseStart;
  const char *newText = nullptr;
  if (gHaveTabObject) {
    Namespace *ns = getObjectNamespace(findObject(gTabObjectId));
    if (ns)
      newText = ns->tabComplete(word, gCompletionBaseLen, forward);
  } else if (word[0] == '$') {
    newText = gEvalState.globalVars.tabComplete(word, gCompletionBaseLen, forward);
  } else {
    newText = Namespace::global()->tabComplete(word, gCompletionBaseLen, forward);
  }

  if (newText) {
    // The line and its terminator stay within maxResultLength bytes.
    S32 len = static_cast<S32>(dStrlen(newText));
    if (gCompletionBaseStart + len > maxResultLength - 1)
      len = maxResultLength - 1 - gCompletionBaseStart;
    if (len < 0)
      len = 0;
    dMemmove(inputBuffer + gCompletionBaseStart, newText, static_cast<dsize_t>(len));
    inputBuffer[gCompletionBaseStart + len] = 0;
    cursorPos = gCompletionBaseStart + len;
  }
  rememberLine(inputBuffer);
  return cursorPos;
}

} // namespace Con
