// The event queues of a connection and the event section of data packets.
#include "sim/netEvent.h"

#include <cstdarg>

#include "core/bitStream.h"
#include "core/dataChunker.h"
#include "platform/platform.h"
#include "sim/netConnection.h"

// ---- the shared error buffer ----------------------------------------------------

namespace {
// Shared by all connections. An empty string means no error, and a new message overwrites the
// previous one.
char gErrorBuffer[256] = "";
}

void setNetLastError(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  dVsprintf(gErrorBuffer, sizeof(gErrorBuffer), format, args);
  va_end(args);
}

const char *getNetLastError() { return gErrorBuffer; }
void clearNetLastError() { gErrorBuffer[0] = 0; }

// ---- the note pool -----------------------------------------------------------------

namespace {

// Notes come from 16376-byte blocks; when the last live note goes, every
// block is freed and the pool starts fresh on the next allocation.
DataChunker *gNoteChunker = nullptr;
EventNote *gFreeNotes = nullptr;
U32 gNoteCount = 0;

// Takes a recycled note if there is one, else carves one from the chunker. The note adopts a
// reference the caller already holds; no reference is added here. All fields are set because a
// recycled note still has its old values.
EventNote *allocNote(NetEvent *event, S32 sequence)
{
  EventNote *note;
  if (gFreeNotes) {
    note = gFreeNotes;
    gFreeNotes = note->mNextEvent;
  } else {
    if (!gNoteChunker)
      gNoteChunker = new DataChunker(DataChunker::ChunkSize);
    note = static_cast<EventNote *>(gNoteChunker->alloc(sizeof(EventNote)));
  }
  gNoteCount++;
  note->mEvent = event;
  note->mSeqCount = sequence;
  note->mNextEvent = nullptr;
  return note;
}

void freeNote(EventNote *note)
{
  note->mNextEvent = gFreeNotes;
  gFreeNotes = note;
  // The free list points into the blocks being deleted, so it must be reset together with the
  // chunker.
  if (--gNoteCount == 0) {
    delete gNoteChunker;
    gNoteChunker = nullptr;
    gFreeNotes = nullptr;
  }
}

// Releases the note's event and the note.
void releaseNote(EventNote *note)
{
  note->mEvent->decRef();
  freeNote(note);
}

bool hasError() { return gErrorBuffer[0] != 0; }

// The position counts bits and the size counts bytes: with 100 bytes the stream is full from
// position 801 on.
bool streamFull(BitStream *stream) { return stream->getBitPosition() > S32(stream->getStreamSize()) * 8; }

} // namespace

U32 NetEventQueue::getNoteCount() { return gNoteCount; }

// ---- queue -----------------------------------------------------------------------

NetEventQueue::NetEventQueue(NetConnection *connection) : mConnection(connection) {}

NetEventQueue::~NetEventQueue()
{
  // The connection has normally released the queues already; what is left
  // goes without notifications, the connection being gone.
  for (EventNote *list : {mNotifyEventList, mUnorderedSendEventQueueHead, mSendEventQueueHead, mWaitSeqEvents}) {
    while (list) {
      // Read before the release, which reuses this link for the free list and may free the note's
      // memory.
      EventNote *next = list->mNextEvent;
      releaseNote(list);
      list = next;
    }
  }
}

// Queues the event with a reference of its own, held by the note until releaseNote(). Only ordered
// events use up a sequence number; the others get -1 and a separate queue. Returns false if the
// connection is not sending events.
bool NetEventQueue::postNetEvent(NetEvent *event)
{
  if (!mSendingEvents) {
    // The poster's reference: an event nobody else holds is deleted.
    event->incRef();
    event->decRef();
    return false;
  }
  event->incRef();
  if (event->getGuaranteeType() == NetEvent::GuaranteedOrdered) {
    EventNote *note = allocNote(event, mNextSendEventSeq++);
    if (mSendEventQueueTail)
      mSendEventQueueTail->mNextEvent = note;
    else
      mSendEventQueueHead = note;
    mSendEventQueueTail = note;
  } else {
    EventNote *note = allocNote(event, -1);
    if (mUnorderedSendEventQueueTail)
      mUnorderedSendEventQueueTail->mNextEvent = note;
    else
      mUnorderedSendEventQueueHead = note;
    mUnorderedSendEventQueueTail = note;
  }
  return true;
}

// Writes unordered events, a false flag, ordered events and another false flag, each event
// preceded by a true flag. The notes written leave the queues and are handed out through
// packetNotes; they must come back through onEventsDelivered() or onEventsDropped(), or their
// events are never released.
void NetEventQueue::writeEvents(BitStream *stream, U32 classGroup, EventNote **packetNotes)
{
  EventNote *packetHead = nullptr;
  EventNote **packetTail = &packetHead;
  auto writeNote = [&](EventNote *note) {
    AbstractClassRep *rep = note->mEvent->getClassRep();
    stream->writeClassId(U32(rep->getClassId(classGroup)), NetClassTypeEvent, classGroup);
    note->mEvent->pack(mConnection, stream);
    // The note still links to the rest of its queue; without the reset the packet's list would run
    // on into unsent events.
    note->mNextEvent = nullptr;
    *packetTail = note;
    packetTail = &note->mNextEvent;
  };

  while (mUnorderedSendEventQueueHead && !streamFull(stream)) {
    EventNote *note = mUnorderedSendEventQueueHead;
    mUnorderedSendEventQueueHead = note->mNextEvent;
    if (!mUnorderedSendEventQueueHead)
      mUnorderedSendEventQueueTail = nullptr;
    stream->writeFlag(true);
    writeNote(note);
  }
  stream->writeFlag(false);

  // With -2, previous + 1 is -1, so a first event numbered 0 or higher is written with its 7 bits
  // rather than as a successor.
  S32 previous = -2;
  // Only 7 bits of the number are sent, so the unacknowledged span must stay below 128 for the
  // reader to restore it. With 9 as the last acknowledged number, events up to 135 may go and 136
  // waits.
  while (mSendEventQueueHead && !streamFull(stream) && mSendEventQueueHead->mSeqCount <= mLastAckedEventSeq + 126) {
    EventNote *note = mSendEventQueueHead;
    mSendEventQueueHead = note->mNextEvent;
    if (!mSendEventQueueHead)
      mSendEventQueueTail = nullptr;
    stream->writeFlag(true);
    if (!stream->writeFlag(note->mSeqCount == previous + 1))
      stream->writeInt(note->mSeqCount & 0x7F, 7);
    previous = note->mSeqCount;
    writeNote(note);
  }

  for (EventNote *note = packetHead; note; note = note->mNextEvent)
    note->mEvent->notifySent(mConnection);
  *packetNotes = packetHead;
  stream->writeFlag(false);
}

namespace {

// Sorted by sequence; the search goes on from the previous insertion when it
// can. A sequence already waiting cannot come from a sound peer.
bool insertBySequence(EventNote **head, EventNote *note, EventNote **resume)
{
  EventNote **link = head;
  // Resuming is valid only while that note is still in the list, so callers insert their whole
  // batch before removing any. With 5, 7 and 9 waiting and 7 inserted last, 8 is searched for from
  // 9 on.
  if (*resume && (*resume)->mSeqCount < note->mSeqCount)
    link = &(*resume)->mNextEvent;
  while (*link && (*link)->mSeqCount < note->mSeqCount)
    link = &(*link)->mNextEvent;
  // On a duplicate the list is untouched and the note still belongs to the caller.
  if (*link && (*link)->mSeqCount == note->mSeqCount)
    return false;
  note->mNextEvent = *link;
  *link = note;
  *resume = note;
  return true;
}

} // namespace

// Reads what writeEvents() wrote. Unordered events are processed as they are read; ordered ones
// are sorted into mWaitSeqEvents and run only after the whole section has been read. Failures are
// reported through the shared error buffer, which must be empty on entry, since an old message
// would end the reading at the first event.
void NetEventQueue::readEvents(BitStream *stream, U32 classGroup, bool connectionToServer, S32 connectionId)
{
  bool ordered = false;
  S32 previous = -2;
  EventNote *resume = nullptr;

  for (;;) {
    if (!stream->readFlag()) {
      // The first false flag switches from the unordered to the ordered part, the second ends the
      // section.
      if (ordered)
        break;
      ordered = true;
      continue;
    }

    S32 sequence = -1;
    if (ordered) {
      // The mask makes the successor of 127 wrap to 0, as the transmitted low bits do.
      sequence = stream->readFlag() ? ((previous + 1) & 0x7F) : stream->readInt(7);
      previous = sequence;
    }

    S32 classId = stream->readClassId(NetClassTypeEvent, classGroup);
    if (classId == -1) {
      setNetLastError("Invalid packet.");
      return;
    }
    AbstractClassRep *rep = AbstractClassRep::classTable[classGroup][NetClassTypeEvent][classId];
    // An event limited to one direction is refused when it arrives from the wrong end, before an
    // object is created for it.
    if ((rep->mNetEventDir == NetEventDirServerToClient && !connectionToServer) ||
        (rep->mNetEventDir == NetEventDirClientToServer && connectionToServer)) {
      setNetLastError("Invalid Packet.");
      return;
    }
    ConsoleObject *object = rep->create();
    NetEvent *event = dynamic_cast<NetEvent *>(object);
    if (!event) {
      delete object;
      setNetLastError("Invalid packet.");
      return;
    }

    event->setSourceConnectionId(connectionId);
    // Holds the event through unpacking and processing; each exit below either drops this
    // reference or passes it to a note.
    event->incRef();
    event->unpack(mConnection, stream);
    // A message set by the event's own unpack() is kept; the general one is used only if there is
    // none.
    if (!hasError() && stream->getErrorFlag())
      setNetLastError("Invalid packet.");
    if (hasError()) {
      event->decRef();
      return;
    }

    if (!ordered) {
      event->process(mConnection);
      event->decRef();
      // Processing may have set an error or marked the connection for deletion, so nothing more is
      // read after that.
      if (hasError() || (mConnection && mConnection->isDeletePending()))
        return;
      continue;
    }

    // Restores the full number as the first one not below the expected number with these low bits.
    // Expecting 130, the base is 128: 3 becomes 131, while 1 gives 129, which is too low, and
    // becomes 257.
    sequence |= mNextRecvEventSeq & ~0x7F;
    if (sequence < mNextRecvEventSeq)
      sequence += 128;
    // The note takes over the reading reference.
    EventNote *note = allocNote(event, sequence);
    if (!insertBySequence(&mWaitSeqEvents, note, &resume)) {
      releaseNote(note);
      setNetLastError("Invalid packet.");
      return;
    }
  }

  // A section cut short by the end of the packet.
  if (stream->getErrorFlag()) {
    setNetLastError("Invalid packet.");
    return;
  }

  // Runs events only while the numbers continue without a gap. If 10 is expected and 11 and 12 are
  // waiting, both stay until 10 arrives in a later packet.
  while (mWaitSeqEvents && mWaitSeqEvents->mSeqCount == mNextRecvEventSeq) {
    mNextRecvEventSeq++;
    EventNote *note = mWaitSeqEvents;
    // The note is unlinked before its event runs, so the list is consistent even if processing
    // leads to the queues being released.
    mWaitSeqEvents = note->mNextEvent;
    note->mEvent->process(mConnection);
    releaseNote(note);
    if (hasError() || (mConnection && mConnection->isDeletePending()))
      return;
  }
}

// Saves the receiving state only: the next expected number and the events waiting for earlier
// ones. Each event follows a true flag and a false flag ends the list, which is what
// readDemoStartBlock() loops on.
void NetEventQueue::writeDemoStartBlock(BitStream *stream, U32 classGroup)
{
  stream->write(U32(mNextRecvEventSeq));
  for (EventNote *note = mWaitSeqEvents; note; note = note->mNextEvent) {
    AbstractClassRep *rep = note->mEvent->getClassRep();
    if (!rep || classGroup >= NetClassGroupsCount)
      continue;
    stream->writeFlag(true);
    stream->writeClassId(U32(rep->getClassId(classGroup)), NetClassTypeEvent, classGroup);
    note->mEvent->write(mConnection, stream);
  }
  stream->writeFlag(false);
}

// Rebuilds the waiting list, appending to whatever is there. After a failure the events already
// linked stay in the list and are released with the queues.
bool NetEventQueue::readDemoStartBlock(BitStream *stream, U32 classGroup)
{
  U32 sequence = 0;
  stream->read(&sequence);
  mNextRecvEventSeq = S32(sequence & 0x7FFFFFFF);
  // Sequences stay within 31 bits, whatever a demo file says.
  auto after = [](S32 seq) { return S32((U32(seq) + 1u) & 0x7FFFFFFFu); };
  S32 next = after(mNextRecvEventSeq);
  EventNote **tail = &mWaitSeqEvents;
  while (*tail)
    tail = &(*tail)->mNextEvent;
  while (stream->readFlag()) {
    const S32 classId = stream->readClassId(NetClassTypeEvent, classGroup);
    if (classId < 0 || stream->getErrorFlag())
      return false;
    ConsoleObject *created = AbstractClassRep::createByClassId(classGroup, NetClassTypeEvent, U32(classId));
    NetEvent *event = dynamic_cast<NetEvent *>(created);
    if (!event) {
      delete created;
      return false;
    }
    event->incRef();
    event->unpack(mConnection, stream);
    if (hasError() || stream->getErrorFlag()) {
      // No note owns the event yet, so its reference has to be dropped here.
      event->decRef();
      return false;
    }
    EventNote *note = allocNote(event, next);
    next = after(next);
    *tail = note;
    tail = &note->mNextEvent;
  }
  return !stream->getErrorFlag();
}

// Unordered events are told of their delivery at once, ordered ones strictly in sequence. If 9 is
// the last acknowledged number and 11 is confirmed first, it waits in mNotifyEventList; when 10 is
// confirmed, both are notified, 10 before 11.
void NetEventQueue::onEventsDelivered(EventNote *packetNotes)
{
  EventNote *resume = nullptr;
  while (packetNotes) {
    EventNote *note = packetNotes;
    packetNotes = note->mNextEvent;
    if (note->mEvent->getGuaranteeType() != NetEvent::GuaranteedOrdered) {
      note->mEvent->notifyDelivered(mConnection, true);
      releaseNote(note);
    } else {
      insertBySequence(&mNotifyEventList, note, &resume);
    }
  }
  while (mNotifyEventList && mNotifyEventList->mSeqCount == mLastAckedEventSeq + 1) {
    // Advancing this number also moves the sending window in writeEvents().
    mLastAckedEventSeq++;
    EventNote *note = mNotifyEventList;
    mNotifyEventList = note->mNextEvent;
    note->mEvent->notifyDelivered(mConnection, true);
    releaseNote(note);
  }
}

// Puts the events of a lost packet back for sending or gives them up, depending on their
// guarantee. Ordered notes keep their sequence numbers, since the receiver is waiting for exactly
// those.
void NetEventQueue::onEventsDropped(EventNote *packetNotes)
{
  EventNote **insertAt = &mSendEventQueueHead;
  while (packetNotes) {
    EventNote *note = packetNotes;
    packetNotes = note->mNextEvent;
    switch (note->mEvent->getGuaranteeType()) {
    case NetEvent::GuaranteedOrdered:
      // The packet's ordered notes are in ascending order, so the insertion point only moves
      // forward. Dropped 15 and 17 merged into a queue of 20 and 21 give 15, 17, 20, 21.
      while (*insertAt && (*insertAt)->mSeqCount < note->mSeqCount)
        insertAt = &(*insertAt)->mNextEvent;
      note->mNextEvent = *insertAt;
      if (!note->mNextEvent)
        mSendEventQueueTail = note;
      *insertAt = note;
      insertAt = &note->mNextEvent;
      break;
    case NetEvent::Guaranteed:
      // Goes in front of newer events; several from one packet end up reversed, which this
      // guarantee allows.
      note->mNextEvent = mUnorderedSendEventQueueHead;
      mUnorderedSendEventQueueHead = note;
      if (!mUnorderedSendEventQueueTail)
        mUnorderedSendEventQueueTail = note;
      break;
    default:
      // Events without a guarantee are not resent; they learn of the loss and are released.
      note->mEvent->notifyDelivered(mConnection, false);
      releaseNote(note);
      break;
    }
  }
}

void NetEventQueue::releaseEventQueues()
{
  struct Pass {
    EventNote **head;
    bool delivered;
  };
  const Pass passes[] = {
      {&mNotifyEventList, true}, {&mUnorderedSendEventQueueHead, false}, {&mSendEventQueueHead, false}};
  for (const Pass &pass : passes) {
    while (EventNote *note = *pass.head) {
      *pass.head = note->mNextEvent;
      note->mEvent->notifyDelivered(mConnection, pass.delivered);
      releaseNote(note);
    }
  }
  // The tails would still point at released notes, and postNetEvent() appends through them.
  mUnorderedSendEventQueueTail = nullptr;
  mSendEventQueueTail = nullptr;
  // These events came from the other end, so there is no delivery to report and they are released
  // unprocessed.
  while (EventNote *note = mWaitSeqEvents) {
    mWaitSeqEvents = note->mNextEvent;
    releaseNote(note);
  }
}
