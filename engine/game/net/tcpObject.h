// TCPObject: a script object that owns one event-driven TCP socket. The
// platform events of its socket reach it through the game object's event
// handlers, which find it by socket in the socket table. Received bytes are
// split into lines (line feed or zero byte; a carriage return before it is
// dropped) and raised as "onLine"; progress arrives as "onDNSResolved",
// "onDNSFailed", "onConnected", "onConnectFailed", "onDisconnect" and, on a
// listening object, "onConnectRequest"(address, socket).
//
// A peer that sends more than MaxLineLength bytes without a line end loses
// the connection: it is closed and "onDisconnect" raised.
//
// A socket argument names a connection that a listening object was offered
// ("onConnectRequest"); any other number is refused.
//
// Script: new TCPObject(name [, socket]); send(text...), listen(port),
// connect(address), disconnect().
#pragma once

#include <string>

#include "console/sim/simObject.h"
#include "platform/platformNet.h"

class TCPObject : public SimObject {
  typedef SimObject Parent;

public:
  enum State { Disconnected = 0, DNSResolved = 1, Connected = 2, Listening = 3 };
  enum { MaxLineLength = 64 * 1024 };

  DECLARE_CONOBJECT(TCPObject);
  TCPObject();
  ~TCPObject() override;

  // No argument, or one: an accepted socket the object takes over.
  bool processArguments(S32 argc, const char **argv) override;
  bool onAdd() override;

  // The object of a socket, or null.
  static TCPObject *find(S32 socket);
  // Files the object under the socket (-1: under none).
  void linkSocket(S32 socket);
  S32 getSocket() const { return mSocket; }
  S32 getState() const { return mState; }

  // ---- socket methods ----
  void send(const U8 *bytes, U32 length);
  void listen(U16 port);
  void connect(const char *address);
  void disconnect();

  // ---- virtual operations the event handlers call ----
  // Takes at most one line from the front of the data; returns the bytes
  // taken.
  virtual U32 onReceive(const U8 *bytes, U32 length);
  virtual bool onLine(const char *line);
  virtual void onDNSResolved();
  virtual void onDNSFailed();
  virtual void onConnected();
  virtual void onConnectFailed();
  virtual void onConnectRequest(const NetAddress *peer, S32 socket);
  virtual void onDisconnect();

protected:
  // The line splitting of onReceive.
  U32 splitLine(const U8 *bytes, U32 length);
  // Closes the connection of a peer whose line grew past MaxLineLength.
  void dropOverlongLine();

  S32 mState = Disconnected;
  // The incomplete line received so far.
  bool mHasLine = false;
  std::string mLineBuffer;

private:
  // Closes the socket held, with its records still queued.
  void closeSocket();
  void unlinkSocket();

  S32 mSocket = -1;
  TCPObject *mNext = nullptr; // in the socket's bucket
};
