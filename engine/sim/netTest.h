// Two minimal classes that exercise the network layer from scripts:
// SimpleMessageEvent carries one text and prints it on arrival (sent with the
// script function "msg"); SimpleNetObject is ghosted to every client that
// ghosts, with a message text printed there on each update.
#pragma once

#include "sim/netEvent.h"
#include "sim/netObject.h"

class SimpleMessageEvent : public NetEvent {
public:
  typedef NetEvent Parent;
  explicit SimpleMessageEvent(const char *message = nullptr);
  ~SimpleMessageEvent() override;
  DECLARE_CONOBJECT(SimpleMessageEvent);

  void write(NetConnection *connection, BitStream *stream) override { pack(connection, stream); }
  void pack(NetConnection *connection, BitStream *stream) override;
  void unpack(NetConnection *connection, BitStream *stream) override;
  // Prints "RMSG <source connection id>  <message>".
  void process(NetConnection *connection) override;

  const char *getMessage() const { return mMessage ? mMessage : ""; }

private:
  char *mMessage = nullptr;
};

class SimpleNetObject : public NetObject {
public:
  typedef NetObject Parent;
  enum { MessageMask = 1 << 0 };

  // Ghostable and scope always, with the message "Hello World!".
  SimpleNetObject();
  DECLARE_CONOBJECT(SimpleNetObject);

  // Marks the message dirty; a longer text is cut to 255 characters.
  void setMessage(const char *message);
  const char *getMessage() const { return mMessage; }

  // The whole message, whatever the mask.
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  // Prints "Got message: <message>".
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

private:
  char mMessage[256];
};
