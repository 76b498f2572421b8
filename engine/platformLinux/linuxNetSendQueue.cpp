// Bytes a TCP socket could not take yet: kept per socket in the order given
// and sent ahead of anything later, as the socket takes them.
#include <cerrno>
#include <sys/socket.h>

#include "platform/platform.h"
#include "platformLinux/linuxNetInternal.h"

namespace Net {

namespace {

// Keeps a linked list of queues, one per socket with unsent bytes, each a first-in, first-out list
// of chunks. queueBytes() appends a copy, flushQueue() sends from the head, and a queue is deleted
// once it is empty or its socket fails. The list has no lock of its own.
struct Chunk {
  Chunk *next;
  S32 size;
  S32 offset;
  U8 bytes[1];
};

struct SendQueue {
  S32 socket;
  Chunk *head;
  Chunk *tail;
  SendQueue *next;
};
SendQueue *gQueues = nullptr;

SendQueue *findQueue(S32 socket)
{
  for (SendQueue *q = gQueues; q; q = q->next)
    if (q->socket == socket)
      return q;
  return nullptr;
}

} // namespace

namespace Internal {

bool hasQueuedBytes(S32 socket)
{
  SendQueue *q = findQueue(socket);
  return q && q->head;
}

void queueBytes(S32 socket, const U8 *bytes, S32 count)
{
  if (count <= 0)
    return;
  SendQueue *q = findQueue(socket);
  if (!q) {
    q = new SendQueue{socket, nullptr, nullptr, gQueues};
    gQueues = q;
  }
  // Allocates the header and the data as one block; bytes runs on past its declared length of 1.
  Chunk *chunk = static_cast<Chunk *>(dMalloc(offsetof(Chunk, bytes) + dsize_t(count)));
  chunk->next = nullptr;
  chunk->size = count;
  chunk->offset = 0;
  dMemcpy(chunk->bytes, bytes, dsize_t(count));
  if (q->tail)
    q->tail->next = chunk;
  else
    q->head = chunk;
  q->tail = chunk;
}

void dropQueue(S32 socket)
{
  // Walks the links rather than the nodes, so the first queue is unlinked like any other.
  for (SendQueue **walk = &gQueues; *walk; walk = &(*walk)->next) {
    SendQueue *q = *walk;
    if (q->socket != socket)
      continue;
    while (Chunk *chunk = q->head) {
      q->head = chunk->next;
      dFree(chunk);
    }
    *walk = q->next;
    delete q;
    return;
  }
}

bool flushQueue(S32 socket)
{
  SendQueue *q = findQueue(socket);
  if (!q)
    return true;
  while (Chunk *chunk = q->head) {
    ssize_t sent = ::send(socket, chunk->bytes + chunk->offset, dsize_t(chunk->size - chunk->offset), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR)
        continue;
      if (lastError() == WouldBlock)
        return true;
      dropQueue(socket);
      return false;
    }
    chunk->offset += S32(sent);
    // After a partial send the chunk stays at the head: with 600 of 1000 bytes taken, the next
    // flush starts at offset 600.
    if (chunk->offset < chunk->size)
      return true;
    q->head = chunk->next;
    if (!q->head)
      q->tail = nullptr;
    dFree(chunk);
  }
  dropQueue(socket);
  return true;
}

void flushAllQueues()
{
  for (SendQueue *q = gQueues; q;) {
    // flushQueue() may delete q, so its successor is read first.
    SendQueue *next = q->next;
    flushQueue(q->socket);
    q = next;
  }
}

} // namespace Internal

} // namespace Net
