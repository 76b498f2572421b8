/*
 * Runs queued script calls from a private copy of their arguments, so the poster's strings need
 * not outlive the posting. Processing goes through run, which chooses between a method and a
 * global function. The variant for other threads stores the result in its callback while
 * processing and releases the semaphore only when destroyed, so the result is in place before the
 * waiter wakes.
 */
#include "console/sim/simEvent.h"

#include "platform/platform.h"
#include "platform/platformSemaphore.h"

SimConsoleEvent::SimConsoleEvent(S32 argc, const char **argv, bool onObject) : mArgc(argc), mOnObject(onObject)
{
  // One block: argc pointers, then the texts with their terminators.
  dsize_t size = sizeof(char *) * static_cast<dsize_t>(argc);
  for (S32 i = 0; i < argc; ++i)
    size += dStrlen(argv[i]) + 1;
  // With 8-byte pointers, the arguments "go" and "1" take 16 + 3 + 2 = 21 bytes. No arguments give
  // 0, and one byte is requested instead.
  mArgv = static_cast<char **>(dMalloc(size ? size : 1));
  char *text = reinterpret_cast<char *>(mArgv + argc);
  for (S32 i = 0; i < argc; ++i) {
    dsize_t len = dStrlen(argv[i]) + 1;
    dMemcpy(text, argv[i], len);
    mArgv[i] = text;
    text += len;
  }
}

SimConsoleEvent::~SimConsoleEvent() { dFree(mArgv); }

const char *SimConsoleEvent::run(SimObject *object)
{
  const char **argv = const_cast<const char **>(mArgv);
  if (mOnObject)
    return Con::execute(object, mArgc, argv);
  return Con::executeFunction(mArgc, argv);
}

void SimConsoleEvent::process(SimObject *object) { run(object); }

SimConsoleThreadExecEvent::SimConsoleThreadExecEvent(S32 argc, const char **argv,
                                                     SimConsoleThreadExecCallback *callback)
    : SimConsoleEvent(argc, argv, false), mCallback(callback)
{
}

SimConsoleThreadExecEvent::~SimConsoleThreadExecEvent()
{
  if (mCallback)
    Semaphore::release(mCallback->semaphore);
}

void SimConsoleThreadExecEvent::process(SimObject *object)
{
  const char *result = run(object);
  // Copied here: the main thread's return buffers move on once it goes on.
  if (mCallback)
    mCallback->result = dStrdup(result ? result : "");
}
