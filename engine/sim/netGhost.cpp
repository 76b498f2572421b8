// Ghosting: records and scope on the server end, the ghost section of data
// packets, delivery and loss of ghost updates, the ghost table of the client
// end, and the ghost-always hand-over with its connection messages.
#include "sim/netGhost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "platform/gameInterface.h"
#include "platform/platform.h"
#include "sim/netObject.h"

// Connection messages need both directions: the ghosting end posts GhostAlwaysStarting and
// GhostAlwaysDone, and the receiving end answers with ReadyForNormalGhosts.
IMPLEMENT_CO_NETEVENT_V1(ConnectionMessageEvent);
IMPLEMENT_CO_NETEVENT_V1(GhostAlwaysObjectEvent);

namespace {

// True only once the position has passed the last bit. writeGhosts asks this between ghosts, so a
// ghost update is never broken off by this test.
bool streamFull(BitStream *stream) { return stream->getBitPosition() > S32(stream->getStreamSize()) * 8; }

bool hasError() { return getNetLastError()[0] != 0; }

// Keeps a message that is already set, because the first error says more about the cause than this
// general one.
void setInvalid()
{
  if (!hasError())
    NetConnection::setLastError("Invalid packet.");
}

// A record's priority beside it: the sort reads no record.
struct Keyed {
  F32 priority;
  GhostRecord *record;
};

// Ascending priority by halving merges; of two equal keys the earlier stays
// first, so the result depends only on the keys and their order.
void mergeSort(Keyed *items, U32 count, Keyed *scratch)
{
  if (count <= 1)
    return;
  // An odd count puts the extra item in the second half: 5 items split into 2 and 3.
  const U32 first = count / 2, second = count - first;
  mergeSort(items, first, scratch);
  mergeSort(items + first, second, scratch);
  const Keyed *a = items, *aEnd = items + first, *b = items + first, *bEnd = items + count;
  Keyed *out = scratch;
  while (a != aEnd && b != bEnd)
    *out++ = !(a->priority > b->priority) ? *a++ : *b++;
  // Only the first half needs this. If items of the second half are left over, they already stand
  // in their final places at the end of the array, and the copy below stops short of them.
  while (a != aEnd)
    *out++ = *a++;
  std::copy(scratch, out, items);
}

// The order of the floats as unsigned keys, the two zeros alike.
U32 orderKey(F32 value)
{
  // Turns minus zero into plus zero. Otherwise the two would get the keys 0x7FFFFFFF and
  // 0x80000000 and sort as different, which mergeSort does not do.
  if (value == 0.0f)
    value = 0.0f;
  U32 bits;
  std::memcpy(&bits, &value, sizeof(bits));
  // Negative floats grow in magnitude as their bits grow, so all their bits are flipped; the
  // others only get the top bit to land above them. -2 becomes 0x3FFFFFFF, -1 becomes 0x407FFFFF
  // and 1 becomes 0xBF800000, which is their numeric order.
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// The same order as mergeSort in three stable passes of 11, 11 and 10 bits;
// a pass over a digit all keys share is skipped. Keys that are no number
// compare equal to every key: those go through mergeSort.
void sortByPriority(Keyed *items, U32 count, Keyed *scratch)
{
  // Static so that the buffers keep their capacity from packet to packet. This makes the function
  // unfit for use by two threads at once.
  static std::vector<U32> keys, keysScratch;
  keys.resize(count);
  keysScratch.resize(count);
  for (U32 i = 0; i < count; ++i) {
    // Items have not been moved at this point, so the fallback starts from the original order.
    if (std::isnan(items[i].priority)) {
      mergeSort(items, count, scratch);
      return;
    }
    keys[i] = orderKey(items[i].priority);
  }
  Keyed *from = items, *to = scratch;
  U32 *keyFrom = keys.data(), *keyTo = keysScratch.data();
  for (U32 shift : {0u, 11u, 22u}) {
    U32 counts[2048] = {};
    for (U32 i = 0; i < count; ++i)
      counts[(keyFrom[i] >> shift) & 2047u]++;
    // Reads the first key, so count must be at least 1; writeGhosts calls this with two or more
    // records.
    if (counts[(keyFrom[0] >> shift) & 2047u] == count)
      continue;
    // Turns the counts into the first output position of each digit: counts of 3, 0 and 2 become
    // 0, 3 and 3.
    U32 start = 0;
    for (U32 &c : counts) {
      const U32 n = c;
      c = start;
      start += n;
    }
    // Walking forward and handing out rising positions keeps items with equal digits in order. The
    // later passes rely on that to preserve the work of the earlier ones.
    for (U32 i = 0; i < count; ++i) {
      const U32 at = counts[(keyFrom[i] >> shift) & 2047u]++;
      to[at] = from[i];
      keyTo[at] = keyFrom[i];
    }
    std::swap(from, to);
    std::swap(keyFrom, keyTo);
  }
  // Skipped passes do not swap the buffers, so the result may lie in either one; after an odd
  // number of passes it is in scratch.
  if (from != items)
    std::copy(from, from + count, items);
}

// The object's class id among the ghostable classes of the group, or -1.
S32 ghostClassId(NetObject *object, U32 classGroup)
{
  AbstractClassRep *rep = object->getClassRep();
  if (!rep || rep->mClassType != NetClassTypeObject || classGroup >= NetClassGroupsCount)
    return -1;
  return rep->getClassId(classGroup);
}

// Reads a class id and creates the object for it. The caller owns the result, which is not
// registered yet. Null means an unusable id or a class that is not a NetObject; an object of such
// a class is deleted here.
NetObject *createGhost(U32 classGroup, BitStream *stream)
{
  const S32 classId = stream->readClassId(NetClassTypeObject, classGroup);
  if (classId < 0)
    return nullptr;
  ConsoleObject *created = AbstractClassRep::createByClassId(classGroup, NetClassTypeObject, U32(classId));
  NetObject *object = dynamic_cast<NetObject *>(created);
  if (!object)
    delete created;
  return object;
}

} // namespace

// ---- switches and the ghost array ----------------------------------------------------------

void NetConnection::enableGhostSend(bool enable)
{
  if (!enable || mGhostArray)
    return;
  mGhostZeroUpdateIndex = mGhostFreeIndex = 0;
  mGhostArray = new GhostRecord *[MaxGhostCount];
  mGhostRefs = new GhostRecord[MaxGhostCount];
  for (U32 i = 0; i < MaxGhostCount; ++i) {
    mGhostRefs[i].index = i;
    mGhostRefs[i].arrayIndex = i;
    mGhostArray[i] = &mGhostRefs[i];
  }
  mGhostLookupTable = new GhostRecord *[GhostLookupTableSize]();
}

void NetConnection::enableGhostReceive(bool enable)
{
  if (enable && !mLocalGhosts)
    mLocalGhosts = new NetObject *[MaxGhostCount]();
}

const GhostRecord *NetConnection::getGhostRecord(U32 index) const
{
  return mGhostRefs && index < MaxGhostCount ? &mGhostRefs[index] : nullptr;
}

namespace {
// Exchanges two pointers and corrects both arrayIndex values, so that
// mGhostArray[record->arrayIndex] == record stays true. It also works when the record already
// stands at the position.
void swapPositions(GhostRecord **array, GhostRecord *record, U32 position)
{
  GhostRecord *other = array[position];
  array[record->arrayIndex] = other;
  other->arrayIndex = record->arrayIndex;
  array[position] = record;
  record->arrayIndex = position;
}
} // namespace

// The record must be in the free part. It trades places with the first free record, and then the
// border moves past it: with the border at 5 and the record at 9, it lands at 5 and the border
// becomes 6.
void NetConnection::moveFreeToIdle(GhostRecord *record)
{
  swapPositions(mGhostArray, record, mGhostFreeIndex);
  mGhostFreeIndex++;
}

void NetConnection::moveIdleToUpdating(GhostRecord *record)
{
  swapPositions(mGhostArray, record, mGhostZeroUpdateIndex);
  mGhostZeroUpdateIndex++;
}

// The border moves down first, so the record trades places with the last updating one. Loops that
// call this while walking the updating part run from the end: the record swapped into their
// position is one they have already visited.
void NetConnection::moveUpdatingToIdle(GhostRecord *record)
{
  mGhostZeroUpdateIndex--;
  swapPositions(mGhostArray, record, mGhostZeroUpdateIndex);
}

void NetConnection::moveIdleToFree(GhostRecord *record)
{
  mGhostFreeIndex--;
  swapPositions(mGhostArray, record, mGhostFreeIndex);
}

// A record in the updating part passes through the idle part, since each move crosses just one
// border. The object must already be unlinked by killGhost, because obj and the list links are not
// touched here.
void NetConnection::freeGhostRecord(GhostRecord *record)
{
  if (record->arrayIndex < mGhostZeroUpdateIndex) {
    record->updateMask = 0;
    moveUpdatingToIdle(record);
  }
  moveIdleToFree(record);
  record->flags = 0;
  record->lastUpdateChain = nullptr;
}

// ---- scope ------------------------------------------------------------------------------------

void NetConnection::setScopeObject(NetObject *object) { mScopeObject = object; }

NetObject *NetConnection::getScopeObject() const { return mScopeObject; }

void NetConnection::objectInScope(NetObject *object)
{
  if (!mScoping || !mGhostArray)
    return;
  // A ScopeLocal object is ghosted only when the other end of the connection lives in this
  // process.
  if ((object->getNetFlags() & NetObject::ScopeLocal) && !getRemoteConnection())
    return;
  // Only classes the peer can create travel as ghosts.
  if (ghostClassId(object, mNetClassGroup) < 0)
    return;
  // Runs on each call that gets this far, also for an object that already has a record or finds
  // the table full.
  object->onInScope(this);

  // The mask picks a bucket from the low bits of the id, which requires GhostLookupTableSize to be
  // a power of two.
  const U32 bucket = object->getId() & (GhostLookupTableSize - 1);
  for (GhostRecord *walk = mGhostLookupTable[bucket]; walk; walk = walk->nextLookupInfo) {
    if (walk->obj == object) {
      walk->flags |= GhostRecord::InScope;
      return;
    }
  }
  // With no free record the object is simply not ghosted; a later scope query can try again.
  if (mGhostFreeIndex == MaxGhostCount)
    return;

  GhostRecord *record = mGhostArray[mGhostFreeIndex];
  moveFreeToIdle(record);
  // The full mask makes the first update carry the whole state, and it must be set along with the
  // move into the updating part.
  record->updateMask = 0xFFFFFFFF;
  moveIdleToUpdating(record);
  record->flags = GhostRecord::InScope | GhostRecord::NotYetGhosted;
  if (object->getNetFlags() & NetObject::ScopeAlways)
    record->flags |= GhostRecord::ScopeAlways;
  record->obj = object;
  record->lastUpdateChain = nullptr;
  record->updateSkipCount = 0;
  record->connection = this;

  // Links the record into two lists: the object's own list of records, through which detachObject
  // finds it, and the lookup bucket of this connection.
  record->prevObjectRef = nullptr;
  record->nextObjectRef = object->mFirstObjectRef;
  if (object->mFirstObjectRef)
    object->mFirstObjectRef->prevObjectRef = record;
  object->mFirstObjectRef = record;
  record->nextLookupInfo = mGhostLookupTable[bucket];
  mGhostLookupTable[bucket] = record;
}

// The flag can only be set on an existing record, so the object is scoped first. If objectInScope
// refused it, the walk finds nothing and the call has no effect.
void NetConnection::scopeObjectToClient(NetObject *object)
{
  objectInScope(object);
  if (!mGhostLookupTable)
    return;
  for (GhostRecord *walk = mGhostLookupTable[object->getId() & (GhostLookupTableSize - 1)]; walk;
       walk = walk->nextLookupInfo)
    if (walk->obj == object)
      walk->flags |= GhostRecord::ScopeLocalAlways;
}

// InScope stays set here. The next writeGhosts that finds the record in the updating part clears
// it, and the ghost is killed unless the scope query renews it.
void NetConnection::clearScopeLocalAlways(NetObject *object)
{
  if (!mGhostLookupTable)
    return;
  for (GhostRecord *walk = mGhostLookupTable[object->getId() & (GhostLookupTableSize - 1)]; walk;
       walk = walk->nextLookupInfo)
    if (walk->obj == object)
      walk->flags &= ~U32(GhostRecord::ScopeLocalAlways);
}

// Separates the record from its object at once, while the record itself stays in use until the
// client has confirmed the removal. May be called again on a killed record: obj is null by then
// and the unlinking is skipped.
void NetConnection::killGhost(GhostRecord *record)
{
  record->flags |= GhostRecord::KillGhost;
  // An idle record would not be visited by writeGhosts, so it needs a nonzero mask and a place in
  // the updating part for the kill to be sent.
  if (!record->updateMask) {
    record->updateMask = 0xFFFFFFFF;
    moveIdleToUpdating(record);
  }
  NetObject *object = record->obj;
  if (!object)
    return;
  object->onOutOfScope(this);

  if (record->prevObjectRef)
    record->prevObjectRef->nextObjectRef = record->nextObjectRef;
  else
    object->mFirstObjectRef = record->nextObjectRef;
  if (record->nextObjectRef)
    record->nextObjectRef->prevObjectRef = record->prevObjectRef;

  // Walks the links rather than the records, so removing the first entry of the bucket needs no
  // special case.
  for (GhostRecord **walk = &mGhostLookupTable[object->getId() & (GhostLookupTableSize - 1)]; *walk;
       walk = &(*walk)->nextLookupInfo) {
    if (*walk == record) {
      *walk = record->nextLookupInfo;
      break;
    }
  }
  record->obj = nullptr;
  record->nextObjectRef = record->prevObjectRef = record->nextLookupInfo = nullptr;
}

void NetConnection::detachObject(NetObject *object)
{
  for (GhostRecord *walk = object->mFirstObjectRef; walk; walk = walk->nextObjectRef) {
    if (walk->connection == this) {
      killGhost(walk);
      // The walk cannot go on from here, since killGhost has cleared the record's link to the next
      // one. An object has at most one record per connection.
      return;
    }
  }
}

S32 NetConnection::getGhostIndex(NetObject *object)
{
  // Without a ghost array this end does not send ghosts, so the index stored in the object itself
  // is the answer.
  if (!mGhostArray)
    return object->getNetIndex();
  // In these states the client does not have the ghost for certain, so its index must not be
  // handed out yet or any more.
  const U32 pending =
      GhostRecord::NotYetGhosted | GhostRecord::Ghosting | GhostRecord::KillGhost | GhostRecord::KillingGhost;
  for (GhostRecord *walk = mGhostLookupTable[object->getId() & (GhostLookupTableSize - 1)]; walk;
       walk = walk->nextLookupInfo)
    if (walk->obj == object && !(walk->flags & pending))
      return S32(walk->index);
  return -1;
}

// Different connections can use the same index for different ghosts, so the table slot has to hold
// this very pointer. The range test comes first because the index is used on the tables.
NetConnection *NetConnection::findGhostOwner(const NetObject *ghost)
{
  if (!ghost || !ghost->isGhost() || ghost->getNetIndex() < 0 || ghost->getNetIndex() >= S32(MaxGhostCount))
    return nullptr;
  for (NetConnection *walk = smConnectionList; walk; walk = walk->mNextConnection)
    if (walk->mLocalGhosts && walk->mLocalGhosts[ghost->getNetIndex()] == ghost)
      return walk;
  return nullptr;
}

// Empties the slot of a ghost that goes away by other means than a kill in the ghost section, so
// that the table keeps no pointer to it.
void NetConnection::forgetGhost(const NetObject *ghost)
{
  if (NetConnection *owner = findGhostOwner(ghost))
    owner->mLocalGhosts[ghost->getNetIndex()] = nullptr;
}

NetObject *NetConnection::resolveGhost(S32 index)
{
  if (!mLocalGhosts || index < 0 || index >= MaxGhostCount)
    return nullptr;
  return mLocalGhosts[index];
}

// Gives the server's object for an index. Null also comes back for a record that is free or
// already killed, since killGhost clears obj.
NetObject *NetConnection::resolveObjectFromGhostIndex(S32 index)
{
  if (!mGhostRefs || index < 0 || index >= MaxGhostCount)
    return nullptr;
  return mGhostRefs[index].obj;
}

// ---- the ghost section ------------------------------------------------------------------------

void NetConnection::writeGhosts(BitStream *stream, PacketNotifyRecord *note)
{
  // Set before the early returns, because the delivery and loss handlers walk this list for a
  // packet without ghosts too.
  note->ghostList = nullptr;
  mGhostBacklog = false;
  if (!mGhostArray)
    return;
  if (!stream->writeFlag(mGhosting))
    return;

  // Withdraws the scope flag before asking again. Only the updating part is treated so: an idle
  // record keeps its flag and is not considered for removal until it has something to send.
  for (U32 i = 0; i < mGhostZeroUpdateIndex; ++i) {
    GhostRecord *record = mGhostArray[i];
    record->updateSkipCount++;
    if (!(record->flags & (GhostRecord::ScopeAlways | GhostRecord::ScopeLocalAlways)))
      record->flags &= ~U32(GhostRecord::InScope);
  }

  ScopeQuery query;
  // Objects the query passes to objectInScope get their flag back or a new record; new records
  // join the updating part and are considered below.
  if (NetObject *scopeObject = mScopeObject)
    scopeObject->onScopeQuery(this, &query);

  for (S32 i = S32(mGhostZeroUpdateIndex) - 1; i >= 0; --i)
    if (!(mGhostArray[i]->flags & GhostRecord::InScope))
      killGhost(mGhostArray[i]);

  U32 maxIndex = 0;
  for (S32 i = S32(mGhostZeroUpdateIndex) - 1; i >= 0; --i) {
    // Two-stage prefetch: the record 16 places ahead is fetched first, so that reading its obj
    // pointer 8 rounds later does not stall. obj may be null for a killed record, which a prefetch
    // tolerates.
    if (i >= 8)
      __builtin_prefetch(mGhostArray[i - 8]->obj);
    if (i >= 16)
      __builtin_prefetch(mGhostArray[i - 16]);
    GhostRecord *record = mGhostArray[i];
    if (record->index > maxIndex)
      maxIndex = record->index;
    const U32 flags = record->flags;
    // Killed before its creation ever went out: nothing to tell the client.
    if ((flags & GhostRecord::KillGhost) && (flags & GhostRecord::NotYetGhosted)) {
      freeGhostRecord(record);
      continue;
    }
    // A creation or kill in flight blocks further updates until its fate is known. This test comes
    // before the last branch because a killed record has no obj to ask for a priority.
    if (flags & (GhostRecord::Ghosting | GhostRecord::KillingGhost))
      record->priority = 0.0f;
    else if (flags & GhostRecord::KillGhost)
      record->priority = 10000.0f;
    else
      record->priority = record->obj->getUpdatePriority(&query, record->updateMask, record->updateSkipCount);
  }

  if (mGhostZeroUpdateIndex > 1) {
    static std::vector<Keyed> keyed, scratch;
    keyed.resize(mGhostZeroUpdateIndex);
    scratch.resize(mGhostZeroUpdateIndex);
    for (U32 i = 0; i < mGhostZeroUpdateIndex; ++i)
      keyed[i] = {mGhostArray[i]->priority, mGhostArray[i]};
    sortByPriority(keyed.data(), mGhostZeroUpdateIndex, scratch.data());
    for (U32 i = 0; i < mGhostZeroUpdateIndex; ++i)
      mGhostArray[i] = keyed[i].record;
  }
  // Sorting moved the pointers without touching arrayIndex; the move functions used below depend
  // on it.
  for (U32 i = 0; i < mGhostZeroUpdateIndex; ++i)
    mGhostArray[i]->arrayIndex = i;

  // Finds the width that holds the largest index in the updating part, at least 3 bits. A largest
  // index of 7 gives 3 bits and is sent as 0, while 8 gives 4 bits and is sent as 1.
  S32 indexBits = 3;
  while ((1u << indexBits) <= maxIndex)
    indexBits++;
  stream->writeInt(indexBits - 3, 4);

  // The sort is ascending, so walking down from the end sends the most urgent records first.
  S32 i = S32(mGhostZeroUpdateIndex) - 1;
  for (; i >= 0 && !streamFull(stream); --i) {
    GhostRecord *record = mGhostArray[i];
    if (record->flags & (GhostRecord::Ghosting | GhostRecord::KillingGhost))
      continue;

    stream->writeFlag(true);
    stream->writeInt(S32(record->index), indexBits);

    // Records what this packet carried. nextRef joins the references of one packet, updateChain
    // those of one record from newest to oldest.
    GhostPacketRef *ref = new GhostPacketRef;
    ref->ghost = record;
    // For a kill this full mask stays. It is not zero, so a loss brings the record back into the
    // updating part to be sent again.
    ref->mask = record->updateMask;
    ref->nextRef = note->ghostList;
    note->ghostList = ref;
    ref->updateChain = record->lastUpdateChain;
    record->lastUpdateChain = ref;

    if (record->flags & GhostRecord::KillGhost) {
      record->flags = (record->flags & ~U32(GhostRecord::KillGhost)) | GhostRecord::KillingGhost;
      record->updateMask = 0;
      moveUpdatingToIdle(record);
      ref->ghostInfoFlags = GhostRecord::KillingGhost;
      stream->writeFlag(true);
    } else {
      stream->writeFlag(false);
      if (record->flags & GhostRecord::NotYetGhosted) {
        // The class id travels only with the creation; for later updates the client already has
        // the object.
        stream->writeClassId(U32(ghostClassId(record->obj, mNetClassGroup)), NetClassTypeObject, mNetClassGroup);
        record->flags = (record->flags & ~U32(GhostRecord::NotYetGhosted)) | GhostRecord::Ghosting;
        ref->ghostInfoFlags = GhostRecord::Ghosting;
      }
      // packUpdate returns the bits it did not write. With a mask of 7 and a return of 4, the
      // packet is noted as carrying 3, and the record keeps 4 and stays in the updating part.
      const U32 remaining = record->obj->packUpdate(this, record->updateMask, stream);
      ref->mask = record->updateMask & ~remaining;
      record->updateMask = remaining;
      if (!remaining)
        moveUpdatingToIdle(record);
    }
    record->updateSkipCount = 0;
  }
  // True when the packet filled up before the walk reached the last record.
  mGhostBacklog = i >= 0;
  stream->writeFlag(false);
}

void NetConnection::readGhosts(BitStream *stream)
{
  // Without a ghost table not even the flag is read, just as writeGhosts writes nothing without a
  // ghost array. Both ends must agree on this, or the rest of the packet is read out of step.
  if (!mLocalGhosts || !stream->readFlag())
    return;
  const S32 indexBits = stream->readInt(4) + 3;

  while (stream->readFlag()) {
    smGhostUpdates++;
    const U32 index = U32(stream->readInt(indexBits));
    // The index is checked before it is used on the table: its width comes from the packet and can
    // reach beyond MaxGhostCount.
    if (stream->getErrorFlag() || index >= MaxGhostCount) {
      setInvalid();
      return;
    }

    if (stream->readFlag()) {
      mGhostsActive--;
      if (NetObject *ghost = mLocalGhosts[index]) {
        // Emptied before the deletion, so that code run by it no longer finds the ghost in the
        // table.
        mLocalGhosts[index] = nullptr;
        ghost->deleteObject();
      }
    } else if (NetObject *ghost = mLocalGhosts[index]) {
      ghost->unpackUpdate(this, stream);
    } else {
      mGhostsActive++;
      NetObject *object = createGhost(mNetClassGroup, stream);
      if (!object) {
        setInvalid();
        return;
      }
      // Marked as a ghost before the first update is read, so unpackUpdate can already rely on the
      // flag and the index.
      object->mNetFlags = NetObject::IsGhost;
      object->mNetIndex = S32(index);
      object->unpackUpdate(this, stream);
      // A ghost whose first update could not be read is never added.
      if (hasError() || stream->getErrorFlag() || !object->registerObject()) {
        setInvalid();
        delete object;
        return;
      }
      mLocalGhosts[index] = object;
      // When both ends live in one process, the ghost gets a direct pointer to its server object.
      if (NetConnection *remote = getRemoteConnection())
        object->mServerObject = remote->resolveObjectFromGhostIndex(S32(index));
      addObject(object);
    }

    if (hasError() || stream->getErrorFlag()) {
      setInvalid();
      return;
    }
    // An update can lead to the connection being marked for deletion; the rest of the section is
    // then left unread.
    if (isDeletePending())
      return;
  }
  // Catches a section that broke off where the next flag should have been, which ends the loop
  // without passing the tests inside it.
  if (stream->getErrorFlag())
    setInvalid();
}

// ---- delivery and loss ---------------------------------------------------------------------

void NetConnection::onGhostsDelivered(PacketNotifyRecord *note)
{
  GhostPacketRef *ref = note->ghostList;
  // Taking the list off the note means that a second report for the same packet finds nothing to
  // do.
  note->ghostList = nullptr;
  while (ref) {
    GhostPacketRef *next = ref->nextRef;
    GhostRecord *record = ref->ghost;
    // The oldest of the record's references: the chain ends before it.
    for (GhostPacketRef **link = &record->lastUpdateChain; *link; link = &(*link)->updateChain) {
      if (*link == ref) {
        *link = nullptr;
        break;
      }
    }
    if (ref->ghostInfoFlags & GhostRecord::Ghosting)
      record->flags &= ~U32(GhostRecord::Ghosting);
    // Only now may the index be reused: the client has removed its ghost.
    if (ref->ghostInfoFlags & GhostRecord::KillingGhost)
      freeGhostRecord(record);
    delete ref;
    ref = next;
  }
}

void NetConnection::onGhostsDropped(PacketNotifyRecord *note)
{
  GhostPacketRef *ref = note->ghostList;
  note->ghostList = nullptr;
  while (ref) {
    GhostPacketRef *next = ref->nextRef;
    GhostRecord *record = ref->ghost;
    // Bits sent again since are not owed.
    U32 newer = 0;
    GhostPacketRef **link = &record->lastUpdateChain;
    // References ahead of this one in the chain were sent later. If this packet carried bits 7 and
    // a later one carried 1, only 6 is owed. Should the later packet be lost too, its own
    // reference brings back the 1.
    while (*link && *link != ref) {
      newer |= (*link)->mask;
      link = &(*link)->updateChain;
    }
    if (*link)
      *link = nullptr;
    const U32 owed = ref->mask & ~newer;
    if (owed) {
      if (!record->updateMask) {
        record->updateMask = owed;
        moveIdleToUpdating(record);
      } else {
        record->updateMask |= owed;
      }
    }
    if (ref->ghostInfoFlags & GhostRecord::Ghosting) {
      // The creation goes out again with its class id, since the client never saw the ghost.
      record->flags = (record->flags & ~U32(GhostRecord::Ghosting)) | GhostRecord::NotYetGhosted;
    } else if (ref->ghostInfoFlags & GhostRecord::KillingGhost) {
      record->flags = (record->flags & ~U32(GhostRecord::KillingGhost)) | GhostRecord::KillGhost;
    }
    delete ref;
    ref = next;
  }
}

// ---- activation and reset ------------------------------------------------------------------

void NetConnection::activateGhosting()
{
  if (!mGhostArray)
    return;
  // Ghosts of an earlier activation would be lost in the rebuilt array.
  if (mGhostFreeIndex)
    clearGhostRecords();
  // ReadyForNormalGhosts must return this number, so that an answer to an earlier activation is
  // ignored.
  mGhostingSequence++;

  SimSet *ghostAlways = Sim::getGhostAlwaysSet();
  const U32 wanted = ghostAlways ? ghostAlways->size() : 0;
  // The objects to ghost, in set order. Past the ghost table's size the
  // ones a view cannot do without come first, the rest in set order, and
  // some records stay free for objects scoped later; the others are left out.
  std::vector<SimObject *> chosen;
  std::vector<NetObject *> leftOut;
  if (wanted <= U32(MaxGhostCount)) {
    for (U32 i = 0; i < wanted; ++i)
      chosen.push_back(ghostAlways->at(i));
  } else {
    const U32 room = U32(MaxGhostCount) - U32(GhostAlwaysHeadroom);
    std::vector<bool> vital(wanted);
    U32 vitalCount = 0;
    for (U32 i = 0; i < wanted; ++i) {
      NetObject *object = dynamic_cast<NetObject *>(ghostAlways->at(i));
      vital[i] = object && isVitalGhostAlways(object);
      vitalCount += vital[i];
    }
    // Splits the room between the two kinds. With room for 100 and 30 vital objects, 70 others
    // fit; with 120 vital ones, 100 of them and no others.
    U32 others = vitalCount < room ? room - vitalCount : 0;
    U32 vitalLeft = vitalCount < room ? vitalCount : room;
    for (U32 i = 0; i < wanted; ++i) {
      // A reference to the quota of the object's kind, so that one walk serves both and keeps the
      // set order.
      U32 &left = vital[i] ? vitalLeft : others;
      if (left) {
        --left;
        chosen.push_back(ghostAlways->at(i));
      } else if (NetObject *object = dynamic_cast<NetObject *>(ghostAlways->at(i))) {
        leftOut.push_back(object);
      }
    }
    SimObject *first = leftOut.empty() ? nullptr : leftOut.front();
    Con::errorf("NetConnection::activateGhosting - %u ghost-always objects pass the limit of %u; object %d (%s) "
                "and the %u after it are not ghosted.",
                wanted, U32(MaxGhostCount), first ? S32(first->getId()) : 0, first ? first->getClassName() : "",
                U32(leftOut.size()) - 1);
  }
  const U32 count = U32(chosen.size());
  // Rebuilds the array so that the chosen objects take the highest indices. In a table of 8 with 3
  // chosen, positions 0 to 2 hold records 5 to 7 and the rest hold 0 to 4. Objects scoped later
  // then get low indices, which keeps the index width in writeGhosts small. All records must be
  // free here.
  for (U32 j = 0; j < MaxGhostCount; ++j) {
    const U32 index = j < count ? MaxGhostCount - count + j : j - count;
    mGhostArray[j] = &mGhostRefs[index];
    mGhostArray[j]->arrayIndex = j;
  }

  // Must precede the loop, since objectInScope refuses everything while scoping is off.
  mScoping = true;
  for (SimObject *member : chosen) {
    NetObject *object = dynamic_cast<NetObject *>(member);
    if (object && object->isGhostable())
      objectInScope(object);
  }

  // The posting order carries the protocol: the start message, the objects, then the message that
  // lets the client answer. The count is that of the chosen set members, including those that turn
  // out not to be ghostable.
  postConnectionMessage(GhostAlwaysStarting, mGhostingSequence, count);
  for (S32 j = S32(mGhostZeroUpdateIndex) - 1; j >= 0; --j) {
    GhostRecord *record = mGhostArray[j];
    // The event carries the full state, so nothing is left for the ghost section. Clearing
    // NotYetGhosted keeps a later update from sending a class id again.
    record->updateMask = 0;
    moveUpdatingToIdle(record);
    record->flags = (record->flags & ~U32(GhostRecord::NotYetGhosted)) | GhostRecord::ScopedEvent;
    postNetEvent(new GhostAlwaysObjectEvent(record->obj, record->index));
  }
  postConnectionMessage(GhostAlwaysDone, mGhostingSequence, 0);
  // A journal keeps the paced form: its rounds were recorded with it.
  mGhostAlwaysBurst = !Game || Game->getJournalMode() == GameInterface::JournalOff;
  if (!leftOut.empty())
    onGhostAlwaysLeftOut(wanted, leftOut);
}

void NetConnection::resetGhosting()
{
  if (!mGhostArray)
    return;
  mGhosting = false;
  mScoping = false;
  mGhostAlwaysBurst = false;
  // Posted with the old number, which is raised just after: a ReadyForNormalGhosts still on its
  // way then no longer matches and cannot turn ghosting back on.
  postConnectionMessage(EndGhosting, mGhostingSequence, 0);
  mGhostingSequence++;
  clearGhostRecords();
}

void NetConnection::clearGhostRecords()
{
  if (!mGhostArray)
    return;
  // Settles the packets still in flight as if they had arrived. This empties their lists, so later
  // reports on them cannot touch records that have been given to other objects.
  for (PacketNotifyRecord *walk = mNotifyQueueHead; walk; walk = walk->nextPacket)
    onGhostsDelivered(walk);
  // Walks the fixed record table, because freeing a record reorders mGhostArray. killGhost unlinks
  // the object first; the kill it requests is not sent, as the record is freed right away.
  for (U32 i = 0; i < MaxGhostCount; ++i) {
    GhostRecord *record = &mGhostRefs[i];
    if (record->arrayIndex < mGhostFreeIndex) {
      killGhost(record);
      freeGhostRecord(record);
    }
  }
}

void NetConnection::releaseGhosts() { clearGhostRecords(); }

// Takes the update bits that did not fit into a ghost-always event and leaves them to the ghost
// section.
void NetConnection::keepGhostAlwaysBits(NetObject *object, U32 index, U32 bits)
{
  if (!bits || !mGhostRefs || index >= MaxGhostCount)
    return;
  GhostRecord *record = &mGhostRefs[index];
  // The event may be packed after the record was freed or given to another object; the bits then
  // mean nothing to it.
  if (record->obj != object || record->arrayIndex >= mGhostFreeIndex)
    return;
  if (!record->updateMask) {
    record->updateMask = bits;
    moveIdleToUpdating(record);
  } else {
    record->updateMask |= bits;
  }
}

// ---- connection messages -----------------------------------------------------------------------

void NetConnection::handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount)
{
  const bool needsGhostTable = message == GhostAlwaysDone || message == EndGhosting ||
                               message == GhostAlwaysStarting || message == SendNextDownloadRequest ||
                               message == FileDownloadSizeMessage;
  // These messages are meant for the end that receives ghosts, and EndGhosting below indexes the
  // table without a further test.
  if (needsGhostTable && !mLocalGhosts) {
    setLastError("Invalid packet.");
    return;
  }

  switch (message) {
  case GhostAlwaysDone:
    mGhostingSequence = sequence;
    // An entry without an object marks the end of the hand-over. It queues behind the objects, so
    // the answer waits until they are all loaded.
    mGhostAlwaysSaveList.push_back(GhostSave{nullptr, 0});
    // A size of 1 means nothing was waiting. Otherwise an earlier object is held up, perhaps by a
    // download, and the load that resumes for it will reach this entry.
    if (mGhostAlwaysSaveList.size() == 1)
      loadPendingGhostAlwaysObjects(true);
    break;
  case ReadyForNormalGhosts:
    if (!mGhostArray || sequence != mGhostingSequence)
      return;
    Con::executeMethodV(this, 1, "onGhostAlwaysObjectsReceived");
    Con::printf("Ghost Always objects received.");
    mGhosting = true;
    // The client has the ghost-always objects now, so their records take part in normal updates.
    for (U32 i = 0; i < mGhostFreeIndex; ++i) {
      GhostRecord *record = mGhostArray[i];
      if (record->flags & GhostRecord::ScopedEvent)
        record->flags &= ~U32(GhostRecord::ScopedEvent | GhostRecord::Ghosting);
    }
    break;
  case EndGhosting:
    for (U32 i = 0; i < MaxGhostCount; ++i) {
      if (NetObject *ghost = mLocalGhosts[i]) {
        mLocalGhosts[i] = nullptr;
        ghost->deleteObject();
      }
    }
    // Objects still in the list are not registered, so they are deleted directly; deleting the
    // null of the end marker does nothing.
    for (GhostSave &save : mGhostAlwaysSaveList)
      delete save.object;
    mGhostAlwaysSaveList.clear();
    break;
  case GhostAlwaysStarting:
    Con::executeFunctionV(2, "onGhostAlwaysStarted", Con::getIntArg(S32(ghostCount)));
    break;
  case SendNextDownloadRequest:
  case FileDownloadSizeMessage:
    handleDownloadMessage(message, sequence);
    break;
  default:
    break;
  }
}

// ---- ghost-always objects on the client ----------------------------------------------------

void NetConnection::queueGhostAlwaysObject(NetObject *object, S32 index)
{
  if (!mLocalGhosts) {
    delete object;
    setLastError("Invalid packet.");
    return;
  }
  object->mNetFlags = NetObject::IsGhost;
  object->mNetIndex = index;
  if (NetConnection *remote = getRemoteConnection())
    object->mServerObject = remote->resolveObjectFromGhostIndex(index);
  mGhostAlwaysSaveList.push_back(GhostSave{object, index});
  if (mGhostAlwaysSaveList.size() == 1)
    loadPendingGhostAlwaysObjects(true);
}

// An object that fails to load while files are missing starts a download
// pass; the pass ends in resumeAfterDownload, which comes back here with
// hadNewFiles telling whether it saved any. A failure with nothing missing,
// or after a pass that saved nothing, stands as the error.
void NetConnection::loadPendingGhostAlwaysObjects(bool hadNewFiles)
{
  while (!mGhostAlwaysSaveList.empty()) {
    GhostSave save = mGhostAlwaysSaveList[0];
    if (!save.object) {
      mGhostAlwaysSaveList.pop_front();
      // Reached once the objects queued before the marker are registered. The sequence is the one
      // GhostAlwaysDone brought.
      postConnectionMessage(ReadyForNormalGhosts, mGhostingSequence, 0);
      return;
    }
    // Logging is switched on just around the registration, so the list names the files this object
    // lacked.
    if (ResourceManager)
      ResourceManager->setMissingFileLogging(true);
    smFilesWereDownloaded = hadNewFiles && mDownloadedFileCount != 0;
    const bool added = save.object->registerObject();
    smFilesWereDownloaded = false;
    Vector<char *> missing;
    const bool anyMissing = !added && ResourceManager && ResourceManager->getMissingFileList(missing);
    if (ResourceManager)
      ResourceManager->setMissingFileLogging(false);
    // A failed object stays queued; it goes with the connection.
    if (!added) {
      if (anyMissing && hadNewFiles) {
        // The error is put aside and cleared, since a set error would stop packet reading and the
        // download needs further packets. It is reported later if the retry fails without an error
        // of its own.
        dStrncpy(mSavedDownloadError, getNetLastError()[0] ? getNetLastError() : "Invalid packet.",
                 sizeof(mSavedDownloadError) - 1);
        clearNetLastError();
        // Counts anew for this pass, so that the retry can tell whether the pass saved a file.
        mDownloadedFileCount = 0;
        mMissingFiles.clear();
        for (char *name : missing) {
          mMissingFiles.push_back(name);
          dFree(name);
        }
        startNextFileDownload();
        return;
      }
      for (char *name : missing)
        dFree(name);
      if (mSavedDownloadError[0] && !getNetLastError()[0])
        setLastError("%s", mSavedDownloadError);
      setInvalid();
      return;
    }
    addObject(save.object);
    mGhostAlwaysSaveList.pop_front();
    mLocalGhosts[save.ghostIndex] = save.object;
  }
}

// ---- events of this file -----------------------------------------------------------------------

void ConnectionMessageEvent::pack(NetConnection *, BitStream *stream)
{
  // unpack reads the same fields in the same order and widths. The message has 3 bits, values 0 to
  // 7, and the count 13 bits, values up to 8191.
  stream->write(mSequence);
  stream->writeInt(S32(mMessage), 3);
  stream->writeInt(S32(mGhostCount), 13);
}

void ConnectionMessageEvent::unpack(NetConnection *, BitStream *stream)
{
  stream->read(&mSequence);
  mMessage = U32(stream->readInt(3));
  mGhostCount = U32(stream->readInt(13));
}

void ConnectionMessageEvent::process(NetConnection *connection)
{
  connection->handleConnectionMessage(mMessage, mSequence, mGhostCount);
}

// Keeps the id and not the pointer, because the object can be deleted between posting and packing.
GhostAlwaysObjectEvent::GhostAlwaysObjectEvent(NetObject *object, U32 ghostIndex)
    : mObjectId(object->getId()), mIndex(ghostIndex)
{
}

// Deletes an object that was read but not handed over; process clears the pointer when it passes
// the object on.
GhostAlwaysObjectEvent::~GhostAlwaysObjectEvent() { delete mObject; }

void GhostAlwaysObjectEvent::pack(NetConnection *connection, BitStream *stream)
{
  stream->writeInt(S32(mIndex), NetConnection::GhostIndexBitSize);
  // An object that is gone by now is sent as flag 0, and the receiver fills its place with a
  // placeholder.
  NetObject *object = dynamic_cast<NetObject *>(Sim::findObjectById(mObjectId));
  const U32 group = connection->getNetClassGroup();
  const S32 classId = object ? ghostClassId(object, group) : -1;
  if (stream->writeFlag(classId >= 0)) {
    stream->writeClassId(U32(classId), NetClassTypeObject, group);
    // Packs the state as it is now, not as it was when the event was posted. Bits that packUpdate
    // could not write go back to the ghost record.
    connection->keepGhostAlwaysBits(object, mIndex, object->packUpdate(connection, 0xFFFFFFFF, stream));
  }
}

void GhostAlwaysObjectEvent::write(NetConnection *connection, BitStream *stream)
{
  stream->writeInt(S32(mIndex), NetConnection::GhostIndexBitSize);
  const U32 group = connection->getNetClassGroup();
  // Works from the received object, whereas pack looks up the sender's by id. A placeholder is
  // written as flag 0.
  const S32 classId = mValidObject && mObject ? ghostClassId(mObject, group) : -1;
  if (stream->writeFlag(classId >= 0)) {
    stream->writeClassId(U32(classId), NetClassTypeObject, group);
    mObject->packUpdate(connection, 0xFFFFFFFF, stream);
  }
}

void GhostAlwaysObjectEvent::unpack(NetConnection *connection, BitStream *stream)
{
  mIndex = U32(stream->readInt(NetConnection::GhostIndexBitSize));
  if (stream->readFlag()) {
    mObject = createGhost(connection->getNetClassGroup(), stream);
    if (!mObject) {
      setInvalid();
      return;
    }
    // As in readGhosts, the flag and index are set before the first update is read; registration
    // follows later, in loadPendingGhostAlwaysObjects.
    mObject->setNetFlags(NetObject::IsGhost);
    mObject->setNetIndex(S32(mIndex));
    mObject->unpackUpdate(connection, stream);
    mValidObject = true;
  } else {
    // A placeholder keeps the index's place in the hand-over.
    mObject = new NetObject;
    mValidObject = false;
  }
}

void GhostAlwaysObjectEvent::process(NetConnection *connection)
{
  Con::executeFunctionV(1, "onGhostAlwaysObjectReceived");
  NetObject *object = mObject;
  // Cleared before the call, since queueGhostAlwaysObject takes ownership and may delete the
  // object; the destructor would otherwise delete it a second time.
  mObject = nullptr;
  connection->queueGhostAlwaysObject(object, S32(mIndex));
}
