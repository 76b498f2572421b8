// TCPObject: a script object that owns one event-driven TCP socket. The
// platform events of its socket reach it through the game object's event
// handlers, which find it by socket in the socket table.
//
// So far only the socket table and the operations those handlers call; the
// line splitting, the script callbacks and the socket methods come with the
// TCP objects' own code, and until then no object takes a socket.
#pragma once

#include "console/simObject.h"
#include "platform/platformNet.h"

class TCPObject : public SimObject {
  typedef SimObject Parent;

public:
  DECLARE_CONOBJECT(TCPObject);
  TCPObject();
  ~TCPObject() override;

  // The object of a socket, or null.
  static TCPObject *find(S32 socket);
  // Files the object under the socket (-1: under none).
  void linkSocket(S32 socket);
  S32 getSocket() const { return mSocket; }

  // ---- virtual operations the event handlers call ----
  // Takes bytes from the front of the data; returns how many.
  virtual U32 onReceive(const U8 *bytes, U32 length);
  virtual void onDNSResolved() {}
  virtual void onDNSFailed() {}
  virtual void onConnected() {}
  virtual void onConnectFailed() {}
  virtual void onConnectRequest(const NetAddress *peer, S32 socket) {}
  virtual void onDisconnect() {}

private:
  void unlinkSocket();

  S32 mSocket = -1;
  TCPObject *mNext = nullptr; // in the socket's bucket
};
