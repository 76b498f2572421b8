// The platform event queue, the event dispatch and the journal.
#include "platform/gameInterface.h"

#include "console/core/console.h"
#include "core/fileStream.h"
#include "platform/platform.h"
#include "platform/platformMutex.h"

GameInterface *Game = nullptr;

// Guards the posting-queue pointer, both queues and the journal's writes.
// Made by the first game interface, kept for the whole run.
static void *gQueueMutex = nullptr;

static const char *const kBackgroundSleepTime = "pref::backgroundSleepTime";
static const char *const kTimeManagerProcessInterval = "pref::timeManagerProcessInterval";
static constexpr S32 kDefaultBackgroundSleepTime = 3000;
static constexpr S32 kDefaultTimeManagerProcessInterval = 0;

GameInterface::GameInterface()
{
  if (!gQueueMutex)
    gQueueMutex = Mutex::create();
  Game = this;
}

GameInterface::~GameInterface()
{
  for (Event *event : mQueueA)
    dFree(event);
  for (Event *event : mQueueB)
    dFree(event);
  if (Game == this)
    Game = nullptr;
}

S32 GameInterface::main(S32, const char **) { return 0; }
void GameInterface::textureKill() {}
void GameInterface::textureResurrect() {}
void GameInterface::refreshWindow() {}

void GameInterface::processPacketReceiveEvent(PacketReceiveEvent *) {}
void GameInterface::processMouseMoveEvent(MouseMoveEvent *) {}
void GameInterface::processInputEvent(InputEvent *) {}
void GameInterface::processQuitEvent() {}
void GameInterface::processTimeEvent(TimeEvent *) {}
void GameInterface::processConsoleEvent(ConsoleEvent *) {}
void GameInterface::processConnectedAcceptEvent(ConnectedAcceptEvent *) {}
void GameInterface::processConnectedReceiveEvent(ConnectedReceiveEvent *) {}
void GameInterface::processConnectedNotifyEvent(ConnectedNotifyEvent *) {}

FileStream &GameInterface::getJournalStream()
{
  static FileStream stream;
  return stream;
}

void GameInterface::postEvent(const Event &event)
{
  // During playback only the journal feeds the game; closing the window
  // still ends it.
  if (mJournalMode == JournalPlay && event.type != EventType::Quit)
    return;
  AssertFatal(event.size >= sizeof(Event) && event.size <= MaxEventSize, "GameInterface::postEvent: bad record size");

  Mutex::lock(gQueueMutex);
  Event *copy = static_cast<Event *>(dMalloc(event.size));
  dMemcpy(copy, &event, event.size);
  mPostingQueue->push_back(copy);
  Mutex::unlock(gQueueMutex);
}

void GameInterface::processEvents()
{
  Mutex::lock(gQueueMutex);
  Vector<Event *> *queue = mPostingQueue;
  mPostingQueue = queue == &mQueueA ? &mQueueB : &mQueueA;
  Mutex::unlock(gQueueMutex);

  // A dispatched record's slot is cleared at once: a handler may look
  // through the queue (dropSocketEvents) while the rest waits.
  for (U32 i = 0; i < U32(queue->size()); ++i) {
    Event *event = (*queue)[i];
    if (mJournalMode == JournalSave && event->type != EventType::Count)
      journalEvent(*event);
    processEvent(event);
    dFree(event);
    (*queue)[i] = nullptr;
  }
  queue->clear();
}

void GameInterface::dropSocketEvents(U32 socket)
{
  // Both queues: the one being dispatched may still hold records behind the
  // handler that closed the socket. A dropped record takes a type no handler has.
  Mutex::lock(gQueueMutex);
  for (Vector<Event *> *queue : {&mQueueA, &mQueueB}) {
    for (Event *event : *queue) {
      if (!event)
        continue;
      bool ofSocket = false;
      if (event->type == EventType::ConnectedReceive && event->size >= 8)
        ofSocket = reinterpret_cast<ConnectedReceiveEvent *>(event)->tag == socket;
      else if (event->type == EventType::ConnectedNotify && event->size >= 12)
        ofSocket = reinterpret_cast<ConnectedNotifyEvent *>(event)->tag == socket;
      else if (event->type == EventType::ConnectedAccept && event->size >= 8)
        ofSocket = reinterpret_cast<ConnectedAcceptEvent *>(event)->portTag == socket;
      if (ofSocket)
        event->type = EventType::Count;
    }
  }
  Mutex::unlock(gQueueMutex);
}

void GameInterface::processEvent(Event *event)
{
  if (!mRunning || PlatformAssert::processingAssert())
    return;
  switch (event->type) {
  case EventType::Input:
    processInputEvent(reinterpret_cast<InputEvent *>(event));
    break;
  case EventType::MouseMove:
    processMouseMoveEvent(reinterpret_cast<MouseMoveEvent *>(event));
    break;
  case EventType::PacketReceive:
    processPacketReceiveEvent(reinterpret_cast<PacketReceiveEvent *>(event));
    break;
  case EventType::Time:
    processTimeEvent(reinterpret_cast<TimeEvent *>(event));
    break;
  case EventType::Quit:
    processQuitEvent();
    break;
  case EventType::Console:
    processConsoleEvent(reinterpret_cast<ConsoleEvent *>(event));
    break;
  case EventType::ConnectedReceive:
    processConnectedReceiveEvent(reinterpret_cast<ConnectedReceiveEvent *>(event));
    break;
  case EventType::ConnectedAccept:
    processConnectedAcceptEvent(reinterpret_cast<ConnectedAcceptEvent *>(event));
    break;
  case EventType::ConnectedNotify:
    processConnectedNotifyEvent(reinterpret_cast<ConnectedNotifyEvent *>(event));
    break;
  default:
    break;
  }
}

// ---- journal ----------------------------------------------------------------------

// The queue lock keeps posting threads off the stream while it changes.
static bool reopenJournal(const char *fileName, File::AccessMode mode)
{
  Mutex::lock(gQueueMutex);
  FileStream &journal = GameInterface::getJournalStream();
  journal.close();
  const bool opened = journal.open(fileName, mode);
  Mutex::unlock(gQueueMutex);
  return opened;
}

bool GameInterface::saveJournal(const char *fileName)
{
  mJournalMode = JournalSave;
  return reopenJournal(fileName, File::Write);
}

bool GameInterface::playJournal(const char *fileName, bool breakAtEnd)
{
  mJournalMode = JournalPlay;
  mBreakAtEnd = breakAtEnd;
  return reopenJournal(fileName, File::Read);
}

// A record goes into the journal as it is dispatched, ahead of every value
// its handlers journal: playback reads them back in that order. Flushed at
// once, so the journal is whole up to the last event even if the program dies.
void GameInterface::journalEvent(const Event &event)
{
  Mutex::lock(gQueueMutex);
  FileStream &journal = getJournalStream();
  journal.write(event.size, &event);
  journal.flush();
  Mutex::unlock(gQueueMutex);
}

void GameInterface::endPlayback()
{
  if (mBreakAtEnd)
    mRunning = false;
  else
    mJournalMode = JournalOff;
}

void GameInterface::journalProcess()
{
  if (mJournalMode != JournalPlay)
    return;

  // One byte beyond the largest record stays zero, so a console text is
  // always terminated; the rest of the buffer after a record is cleared so
  // a short record shows no bytes of an earlier one.
  alignas(8) U8 buffer[MaxEventSize + 1];
  Event *event = reinterpret_cast<Event *>(buffer);
  FileStream &journal = getJournalStream();

  const U32 start = journal.getPosition();
  if (!journal.read(sizeof(Event), buffer)) {
    endPlayback();
    return;
  }
  if (event->size < sizeof(Event) || event->size > MaxEventSize) {
    Con::errorf("Journal: damaged record at byte %u (type %u, size %u); playback stopped.", start, event->type,
                event->size);
    endPlayback();
    return;
  }
  // A stream at its end refuses even an empty read: a bare header is whole.
  const U32 bodySize = event->size - sizeof(Event);
  if (bodySize && !journal.read(bodySize, buffer + sizeof(Event))) {
    endPlayback();
    return;
  }
  dMemset(buffer + event->size, 0, sizeof(buffer) - event->size);

  if (mBreakAtEnd && journal.getPosition() == journal.getStreamSize())
    Platform::debugBreak();
  processEvent(event);
}

bool GameInterface::journalReadU32(U32 *value) { return getJournalStream().read(value); }
// Values are written under the queue's lock: another thread's event must not
// land in the middle of one.
bool GameInterface::journalWriteU32(U32 value)
{
  Mutex::lock(gQueueMutex);
  const bool written = getJournalStream().write(value);
  Mutex::unlock(gQueueMutex);
  return written;
}

bool GameInterface::journalReadBytes(U32 count, void *buffer) { return getJournalStream().read(count, buffer); }

bool GameInterface::journalWriteBytes(U32 count, const void *buffer)
{
  Mutex::lock(gQueueMutex);
  const bool written = getJournalStream().write(count, buffer);
  Mutex::unlock(gQueueMutex);
  return written;
}

// ---- preferences --------------------------------------------------------------------

void GameInterface::registerPrefs()
{
  Con::setIntVariable(kBackgroundSleepTime, kDefaultBackgroundSleepTime);
  Con::setIntVariable(kTimeManagerProcessInterval, kDefaultTimeManagerProcessInterval);
}

S32 GameInterface::getBackgroundSleepTime()
{
  return Con::getIntVariable(kBackgroundSleepTime, kDefaultBackgroundSleepTime);
}

S32 GameInterface::getTimeManagerProcessInterval()
{
  return Con::getIntVariable(kTimeManagerProcessInterval, kDefaultTimeManagerProcessInterval);
}
