// GameInterface: the base of the game object. It holds the running flag, the
// queue through which the platform layer (window, time manager, sockets,
// console window) hands events to the main loop, the dispatch of an event to
// the handler for its type, and the journal: a file of every dispatched
// event and of every other non-reproducible value, from which a run can be
// replayed.
#pragma once

#include "core/tVector.h"
#include "platform/event.h"

class FileStream;

class GameInterface {
public:
  enum JournalMode { JournalOff = 0, JournalSave = 1, JournalPlay = 2 };

  // Running, journal off, queues empty; becomes the process-wide `Game`.
  GameInterface();
  virtual ~GameInterface();

  // ORDER: the slots of the game object.
  virtual S32 main(S32 argc, const char **argv);
  virtual void textureKill();
  virtual void textureResurrect();
  virtual void refreshWindow();

  // Copies the record (event.size bytes starting at the header) into the
  // queue. Any thread may post. During playback every event but a quit event
  // is dropped.
  virtual void postEvent(const Event &event);
  // Dispatches everything posted so far, in posting order; while recording,
  // each record is journalled as it is dispatched (a dropped one not), so
  // the values its handlers journal follow it. Events posted meanwhile (by
  // the handlers too) wait for the next call.
  virtual void processEvents();
  // Forgets the queued TCP records of a socket that was closed (its number
  // may soon name another one).
  void dropSocketEvents(U32 socket);
  // Dispatches one record by its type; nothing happens while the game is not
  // running or an assertion is being handled, or for an unknown type.
  virtual void processEvent(Event *event);

  virtual void processPacketReceiveEvent(PacketReceiveEvent *event);
  virtual void processMouseMoveEvent(MouseMoveEvent *event);
  virtual void processInputEvent(InputEvent *event);
  virtual void processQuitEvent();
  virtual void processTimeEvent(TimeEvent *event);
  virtual void processConsoleEvent(ConsoleEvent *event);
  virtual void processConnectedAcceptEvent(ConnectedAcceptEvent *event);
  virtual void processConnectedReceiveEvent(ConnectedReceiveEvent *event);
  virtual void processConnectedNotifyEvent(ConnectedNotifyEvent *event);

  bool isRunning() const { return mRunning; }
  void setRunning(bool running) { mRunning = running; }

  // Main-loop step of playback: reads one record and dispatches it directly.
  // At the end of the journal playback stops (with the break flag the game
  // stops running); a record whose size is below the header or above
  // MaxEventSize is refused with a console error and ends playback the same
  // way.
  void journalProcess();
  // Both set the mode before opening the file and return the open result; a
  // failed open leaves the mode set.
  bool saveJournal(const char *fileName);
  bool playJournal(const char *fileName, bool breakAtEnd = false);
  JournalMode getJournalMode() const { return mJournalMode; }

  // The journal for values of other parts, read and written where they are
  // needed (main thread). Raw little-endian; true when the stream succeeded.
  static FileStream &getJournalStream();
  bool journalReadU32(U32 *value);
  bool journalWriteU32(U32 value);
  bool journalReadBytes(U32 count, void *buffer);
  bool journalWriteBytes(U32 count, const void *buffer);

  // Gives "pref::backgroundSleepTime" (3000) and
  // "pref::timeManagerProcessInterval" (0) their defaults.
  static void registerPrefs();
  // Longest wait of the message pump while another window has the focus (ms).
  static S32 getBackgroundSleepTime();
  // A time event is posted only when more milliseconds than this have passed.
  static S32 getTimeManagerProcessInterval();

private:
  void journalEvent(const Event &event);
  void endPlayback();

  JournalMode mJournalMode = JournalOff;
  bool mRunning = true;
  bool mBreakAtEnd = false;
  Vector<Event *> mQueueA;
  Vector<Event *> mQueueB;
  Vector<Event *> *mPostingQueue = &mQueueA;
};

// The process-wide game interface: the game object, once it is constructed.
extern GameInterface *Game;
