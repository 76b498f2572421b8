#include "game/net/tcpObject.h"

IMPLEMENT_CONOBJECT(TCPObject);

namespace {
// Buckets by the low 8 bits of the socket, each a list through mNext.
constexpr U32 kBuckets = 256;
TCPObject *gSocketTable[kBuckets] = {};

TCPObject *&bucket(S32 socket) { return gSocketTable[U32(socket) & (kBuckets - 1)]; }
} // namespace

TCPObject::TCPObject() = default;

TCPObject::~TCPObject() { unlinkSocket(); }

TCPObject *TCPObject::find(S32 socket)
{
  if (socket < 0)
    return nullptr;
  for (TCPObject *walk = bucket(socket); walk; walk = walk->mNext) {
    if (walk->mSocket == socket)
      return walk;
  }
  return nullptr;
}

void TCPObject::linkSocket(S32 socket)
{
  unlinkSocket();
  mSocket = socket;
  if (socket < 0)
    return;
  TCPObject *&head = bucket(socket);
  mNext = head;
  head = this;
}

void TCPObject::unlinkSocket()
{
  if (mSocket < 0)
    return;
  for (TCPObject **walk = &bucket(mSocket); *walk; walk = &(*walk)->mNext) {
    if (*walk == this) {
      *walk = mNext;
      break;
    }
  }
  mNext = nullptr;
  mSocket = -1;
}

// Until lines are split, the whole of the data is taken at once.
U32 TCPObject::onReceive(const U8 *, U32 length) { return length; }
