// Net events: small reference-counted messages that one end of a connection
// posts and the other end receives and runs, in the event section of data
// packets. Each event picks a delivery guarantee:
//   GuaranteedOrdered  processed exactly once, in posting order (default)
//   Guaranteed         processed exactly once, in any order
//   Unguaranteed       sent once, dropped with its packet
// The sender learns every event's fate through notifyDelivered.
//
// NetEventQueue is the event state of one connection: its send queues and
// waiting lists and the writing and reading of the event section. The owner
// keeps one list of notes per data packet sent and hands it back when the
// packet is reported delivered or lost.
//
// Event section of a data packet:
//   unordered part: per event flag 1, class id, body; then flag 0
//   ordered part:   per event flag 1, flag "sequence = previous + 1", else
//                   the sequence in 7 bits, class id, body; then flag 0
// At most 126 ordered events are unconfirmed at any time, so a 7-bit
// sequence always falls into the receiver's window.
#pragma once

#include "console/core/consoleObject.h"
#include "platform/types.h"

class BitStream;
class NetConnection;

class NetEvent : public ConsoleObject {
public:
  typedef ConsoleObject Parent;
  enum GuaranteeType { GuaranteedOrdered = 0, Guaranteed = 1, Unguaranteed = 2 };

  NetEvent() = default;
  ~NetEvent() override = default;

  void incRef() { mRefCount++; }
  // Deletes the event when the last reference goes.
  void decRef()
  {
    if (--mRefCount == 0)
      delete this;
  }
  S32 getRefCount() const { return mRefCount; }
  S32 getGuaranteeType() const { return mGuaranteeType; }
  // On the receiver: the sim id of the connection that read the event.
  S32 getSourceConnectionId() const { return mSourceId; }
  void setSourceConnectionId(S32 id) { mSourceId = id; }

  // The event in a demo's start block.
  virtual void write(NetConnection *connection, BitStream *stream) = 0;
  virtual void pack(NetConnection *connection, BitStream *stream) = 0;
  // Reports bad input through setNetLastError.
  virtual void unpack(NetConnection *connection, BitStream *stream) = 0;
  // Runs the event on the receiver.
  virtual void process(NetConnection *connection) = 0;
  // Written into a packet.
  virtual void notifySent(NetConnection *connection) {}
  // The packet that carried it arrived (true) or the event will never arrive
  // (false).
  virtual void notifyDelivered(NetConnection *connection, bool delivered) {}

protected:
  S32 mRefCount = 0;
  S32 mGuaranteeType = GuaranteedOrdered;
  S32 mSourceId = -1;
};

// Event classes of the game class group, by permitted direction.
#define IMPLEMENT_CO_NETEVENT_V1(className) \
  IMPLEMENT_CLASSREP(className, NetClassGroupGameMask, NetClassTypeEvent, NetEventDirAny)
#define IMPLEMENT_CO_CLIENTEVENT_V1(className) \
  IMPLEMENT_CLASSREP(className, NetClassGroupGameMask, NetClassTypeEvent, NetEventDirClientToServer)
#define IMPLEMENT_CO_SERVEREVENT_V1(className) \
  IMPLEMENT_CLASSREP(className, NetClassGroupGameMask, NetClassTypeEvent, NetEventDirServerToClient)

// The shared error buffer of packet reading (256 bytes; empty = no error).
// Reading stops as soon as it is set; the connection's error handler gets the
// text.
void setNetLastError(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *getNetLastError();
void clearNetLastError();

// One queue entry: the event and its sequence (ordered events; -1 otherwise).
// Entries come from one process-wide pool.
struct EventNote {
  NetEvent *mEvent;
  S32 mSeqCount;
  EventNote *mNextEvent;
};

class NetEventQueue {
public:
  // The connection is handed to the events; the queue does not use it.
  explicit NetEventQueue(NetConnection *connection);
  ~NetEventQueue();
  NetEventQueue(const NetEventQueue &) = delete;
  NetEventQueue &operator=(const NetEventQueue &) = delete;

  // Takes the poster's reference. False (and the event released) when the
  // connection does not send events.
  bool postNetEvent(NetEvent *event);
  void setSendingEvents(bool sending) { mSendingEvents = sending; }
  bool isSendingEvents() const { return mSendingEvents; }
  // Nothing waits to be sent.
  bool isEmpty() const { return !mSendEventQueueHead && !mUnorderedSendEventQueueHead; }

  // Writes the event section while the stream is not full; packetNotes
  // receives the notes written, in packet order.
  void writeEvents(BitStream *stream, U32 classGroup, EventNote **packetNotes);
  // Reads and runs the event section; errors go to setNetLastError.
  // Events of a direction this end may not receive are refused.
  void readEvents(BitStream *stream, U32 classGroup, bool connectionToServer, S32 connectionId);
  // The packet that carried the notes arrived or was lost; consumes the list.
  void onEventsDelivered(EventNote *packetNotes);
  void onEventsDropped(EventNote *packetNotes);
  // The connection goes: events waiting for confirmation were delivered,
  // events still to send never will be, received events waiting for their
  // turn are dropped unprocessed.
  void releaseEventQueues();

  // Demo start block: U32 next receive sequence; per received ordered event
  // still waiting flag 1, class id, NetEvent::write; flag 0. Read events
  // queue in order after the next receive sequence.
  void writeDemoStartBlock(BitStream *stream, U32 classGroup);
  bool readDemoStartBlock(BitStream *stream, U32 classGroup);

  S32 getNextReceiveSequence() const { return mNextRecvEventSeq; }
  S32 getLastDeliveredSequence() const { return mLastAckedEventSeq; }

  // Live notes of the process-wide pool.
  static U32 getNoteCount();

private:
  void insertReceived(EventNote *note, EventNote **resume);
  void processReceived(NetConnection *connection);

  NetConnection *mConnection;
  EventNote *mSendEventQueueHead = nullptr;
  EventNote *mSendEventQueueTail = nullptr;
  EventNote *mUnorderedSendEventQueueHead = nullptr;
  EventNote *mUnorderedSendEventQueueTail = nullptr;
  EventNote *mWaitSeqEvents = nullptr;
  EventNote *mNotifyEventList = nullptr;
  bool mSendingEvents = true;
  S32 mNextSendEventSeq = 0;
  S32 mNextRecvEventSeq = 0;
  S32 mLastAckedEventSeq = -1;
};
