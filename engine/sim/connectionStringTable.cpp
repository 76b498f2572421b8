// The tagged strings of a connection: send and receive slots, the event that
// announces a slot, and the connection's packers of tagged strings and
// script argument texts.
#include "sim/connectionStringTable.h"

#include "core/bitStream.h"
#include "platform/platform.h"
#include "sim/netConnection.h"

// Replaces strings that are sent repeatedly over a connection by short slot numbers. The sender
// gives a string a slot in checkString and posts a NetStringEvent; the receiver stores the pair
// when it processes the event. Until that event is reported delivered, packTaggedString sends the
// full text, and afterwards only the slot. Slots are limited, so the least recently used one is
// taken over by a new string and must be confirmed again. The remaining packers encode script
// arguments, and each has an unpacker that must read the same fields in the same order.
IMPLEMENT_CO_NETEVENT_V1(NetStringEvent);

namespace {

// These values travel as two bits, so both ends must agree on them and no fifth kind fits.
enum StringKind { NullString = 0, CString = 1, TagString = 2, Integer = 3 };

// A tag is this byte followed by a decimal id, which lets ordinary text be told apart by its first
// character.
const char StringTagPrefixByte = 1;

// The id after a tag's prefix byte.
U32 tagId(const char *text) { return U32(dAtoi(text + 1)); }

} // namespace

// ---- the table ------------------------------------------------------------------------

ConnectionStringTable::ConnectionStringTable(NetConnection *owner) : mParent(owner)
{
  // The two end markers stay in the list for good, so linking and unlinking need no checks for
  // null neighbours.
  mLRUHead.nextLink = &mLRUTail;
  mLRUTail.prevLink = &mLRUHead;
  for (U32 i = 0; i < EntryCount; ++i) {
    mEntryTable[i].slot = i;
    // Entries join in slot order, so the first new string takes slot 0 and the next one slot 1.
    appendToUseList(&mEntryTable[i]);
  }
}

// The entry keeps its old links, so it must be appended again before the list is next changed
// around it.
void ConnectionStringTable::unlinkFromUseList(Entry *entry)
{
  entry->prevLink->nextLink = entry->nextLink;
  entry->nextLink->prevLink = entry->prevLink;
}

void ConnectionStringTable::appendToUseList(Entry *entry)
{
  entry->prevLink = mLRUTail.prevLink;
  entry->nextLink = &mLRUTail;
  mLRUTail.prevLink->nextLink = entry;
  mLRUTail.prevLink = entry;
}

void ConnectionStringTable::unlinkFromHash(Entry *entry)
{
  // An entry that has never held a string is in no chain.
  if (entry->string.isNull())
    return;
  // The bucket comes from the string the entry still holds, so this must run before that string is
  // replaced. Walking by the address of each link lets the chain's first entry be removed like any
  // other.
  for (Entry **walk = &mHashTable[entry->string.getIndex() & (EntryCount - 1)]; *walk; walk = &(*walk)->nextHash) {
    if (*walk == entry) {
      *walk = entry->nextHash;
      break;
    }
  }
  entry->nextHash = nullptr;
}

// Returns the string's slot, assigning one if needed, and marks it as most recently used. The
// optional flag tells whether the peer is known to hold the string, and so whether the slot alone
// may be sent.
U32 ConnectionStringTable::checkString(const NetStringHandle &string, bool *received)
{
  const U32 bucket = string.getIndex() & (EntryCount - 1);
  for (Entry *walk = mHashTable[bucket]; walk; walk = walk->nextHash) {
    if (walk->string == string) {
      unlinkFromUseList(walk);
      appendToUseList(walk);
      if (received)
        *received = walk->receiveConfirmed;
      return walk->slot;
    }
  }

  // The front of the list is the entry unused for longest; its old string loses the slot here.
  Entry *entry = mLRUHead.nextLink;
  unlinkFromUseList(entry);
  appendToUseList(entry);
  unlinkFromHash(entry);
  entry->string = string;
  // The peer may still have the slot's former string, so the confirmation must not carry over to
  // the new one.
  entry->receiveConfirmed = false;
  entry->nextHash = mHashTable[bucket];
  mHashTable[bucket] = entry;
  mParent->postNetEvent(new NetStringEvent(entry->slot, string));
  if (received)
    *received = false;
  return entry->slot;
}

// Looks up without side effects: unlike checkString it neither changes the order of use nor
// announces anything. An id without an entry gives 0.
U32 ConnectionStringTable::getSlot(U32 id) const
{
  for (Entry *walk = mHashTable[id & (EntryCount - 1)]; walk; walk = walk->nextHash)
    if (walk->string.getIndex() == id)
      return walk->slot;
  return 0;
}

// Reads the slots the peer has assigned, which are separate from the sending slots in mEntryTable.
// A slot out of range gives a null handle.
NetStringHandle ConnectionStringTable::getRemoteString(U32 slot) const
{
  return slot < EntryCount ? mRemoteStringTable[slot] : NetStringHandle();
}

void ConnectionStringTable::mapString(U32 slot, const NetStringHandle &string)
{
  if (slot < EntryCount)
    mRemoteStringTable[slot] = string;
}

void ConnectionStringTable::confirmString(U32 slot, const NetStringHandle &string)
{
  // The slot may have been reassigned while the notice was under way. If slot 5 went from "red" to
  // "blue", a late notice for "red" must not confirm "blue", or the peer would read the bare slot
  // as "red".
  if (slot < EntryCount && mEntryTable[slot].string == string)
    mEntryTable[slot].receiveConfirmed = true;
}

// ---- the event ---------------------------------------------------------------------------

void NetStringEvent::pack(NetConnection *, BitStream *stream)
{
  stream->writeInt(S32(mSlot), ConnectionStringTable::EntryBitSize);
  const char *text = mString.getString();
  stream->writeString(text ? text : "");
}

void NetStringEvent::unpack(NetConnection *, BitStream *stream)
{
  char text[256];
  mSlot = U32(stream->readInt(ConnectionStringTable::EntryBitSize));
  stream->readString(text);
  mString = NetStringHandle(text);
}

void NetStringEvent::process(NetConnection *connection)
{
  // A connection that keeps no table has no slots to map.
  if (ConnectionStringTable *table = connection->getStringTable())
    table->mapString(mSlot, mString);
}

void NetStringEvent::notifyDelivered(NetConnection *connection, bool delivered)
{
  // A lost announcement leaves the slot unconfirmed, so the string keeps going out as full text.
  if (!delivered || connection->isRemoved())
    return;
  if (ConnectionStringTable *table = connection->getStringTable())
    table->confirmString(mSlot, mString);
}

// ---- the connection's packers -----------------------------------------------------------

void NetConnection::setTranslatesStrings(bool translates)
{
  mTranslateStrings = translates;
  // The table is created once and kept when translation is switched off, so its slots survive
  // being switched on again.
  if (translates && !mStringTable)
    mStringTable = new ConnectionStringTable(this);
}

void NetConnection::packTaggedString(BitStream *stream, const NetStringHandle &handle)
{
  if (!stream->writeFlag(!handle.isNull()))
    return;
  // Stays false without a table, so the full text is sent.
  bool received = false;
  const U32 slot = mStringTable ? mStringTable->checkString(handle, &received) : 0;
  if (stream->writeFlag(received)) {
    stream->writeInt(S32(slot), ConnectionStringTable::EntryBitSize);
    return;
  }
  const char *text = handle.getString();
  stream->writeString(text ? text : "");
}

NetStringHandle NetConnection::unpackTaggedString(BitStream *stream)
{
  if (!stream->readFlag())
    return NetStringHandle();
  if (stream->readFlag()) {
    const U32 slot = U32(stream->readInt(ConnectionStringTable::EntryBitSize));
    // The slot's bits are read even when there is no table, which keeps the stream in step for the
    // next field.
    return mStringTable ? mStringTable->getRemoteString(slot) : NetStringHandle();
  }
  char text[256];
  stream->readString(text);
  return NetStringHandle(text);
}

// Tries the kinds from the most specific to plain text: empty, tag, integer, then string. The text
// must not be null.
void NetConnection::packString(BitStream *stream, const char *text)
{
  if (!text[0]) {
    stream->writeInt(NullString, 2);
    return;
  }
  if (text[0] == StringTagPrefixByte) {
    stream->writeInt(TagString, 2);
    stream->writeInt(dAtoi(text + 1), ConnectionStringTable::EntryBitSize);
    return;
  }
  if (text[0] == '-' || (text[0] >= '0' && text[0] <= '9')) {
    S32 value = dAtoi(text);
    char printed[16];
    // Only a number that prints back exactly goes as an integer. "007" prints as "7" and "1.5" as
    // "1", so both are sent as text and arrive unchanged.
    dSprintf(printed, sizeof(printed), "%d", value);
    // The most negative value has no magnitude in 31 bits: it goes as text.
    if (!dStrcmp(printed, text) && value != S32(0x80000000u)) {
      stream->writeInt(Integer, 2);
      if (stream->writeFlag(value < 0))
        value = -value;
      // The magnitude takes 7, 15 or 31 bits. With the kind, sign and size flags, 100 costs 11
      // bits, 1000 costs 20 and 40000 costs 36.
      if (stream->writeFlag(value < 128))
        stream->writeInt(value, 7);
      else if (stream->writeFlag(value < 32768))
        stream->writeInt(value, 15);
      else
        stream->writeInt(value, 31);
      return;
    }
  }
  stream->writeInt(CString, 2);
  stream->writeString(text);
}

void NetConnection::unpackString(BitStream *stream, char buffer[1024])
{
  switch (stream->readInt(2)) {
  case CString:
    stream->readString(buffer);
    break;
  case TagString:
    dSprintf(buffer, 1024, "%c%d", StringTagPrefixByte, stream->readInt(ConnectionStringTable::EntryBitSize));
    break;
  case Integer: {
    const bool negative = stream->readFlag();
    S32 value;
    if (stream->readFlag())
      value = stream->readInt(7);
    else if (stream->readFlag())
      value = stream->readInt(15);
    else
      value = stream->readInt(31);
    // The magnitude has at most 31 bits, so negating it cannot overflow.
    dSprintf(buffer, 1024, "%d", negative ? -value : value);
    break;
  }
  default:
    buffer[0] = 0;
    break;
  }
}

// Gives a tagged argument its slot and announces it before the argument is packed. Plain text, an
// id without a string and a connection without a table are passed over.
void NetConnection::validateSendString(const char *text)
{
  if (text[0] != StringTagPrefixByte || !mStringTable)
    return;
  NetStringHandle string(tagId(text));
  if (!string.isNull())
    mStringTable->checkString(string);
}

NetStringHandle NetConnection::translateRemoteString(U32 slot)
{
  return mStringTable ? mStringTable->getRemoteString(slot) : NetStringHandle();
}
