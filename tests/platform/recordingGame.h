// A game object that keeps every event it is handed, byte for byte, in the
// order of dispatch.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/gameInterface.h"

// The handlers pass their event to keep(), so one list holds the order across different kinds of
// event. refreshWindow() is counted apart and leaves no record.
struct RecordingGame : GameInterface {
  std::vector<std::string> records;
  int refreshes = 0;

  // The event must begin with an Event header, whose size says how many bytes to copy. Giving the
  // length explicitly keeps zero bytes inside the record.
  void keep(const void *event)
  {
    const Event *header = static_cast<const Event *>(event);
    records.emplace_back(static_cast<const char *>(event), header->size);
  }
  void processPacketReceiveEvent(PacketReceiveEvent *e) override { keep(e); }
  void processMouseMoveEvent(MouseMoveEvent *e) override { keep(e); }
  void processInputEvent(InputEvent *e) override { keep(e); }
  void processQuitEvent() override
  {
    // The quit handler is given no event, so a fresh one stands in and the quit keeps its place
    // among the records.
    QuitEvent quit;
    keep(&quit);
  }
  void processTimeEvent(TimeEvent *e) override { keep(e); }
  void processConsoleEvent(ConsoleEvent *e) override { keep(e); }
  void processConnectedAcceptEvent(ConnectedAcceptEvent *e) override { keep(e); }
  void processConnectedReceiveEvent(ConnectedReceiveEvent *e) override { keep(e); }
  void processConnectedNotifyEvent(ConnectedNotifyEvent *e) override { keep(e); }
  void refreshWindow() override { ++refreshes; }

  // The records dispatched since the last call.
  std::vector<std::string> take()
  {
    std::vector<std::string> out;
    out.swap(records);
    return out;
  }
  // Processes what was posted and returns it.
  std::vector<std::string> drain()
  {
    processEvents();
    return take();
  }
};

template <class T> std::string bytesOf(const T &event)
{
  return std::string(reinterpret_cast<const char *>(&event), event.header.size);
}

// Copies at most sizeof(T) bytes; a shorter record leaves the tail of the event as its constructor
// made it.
template <class T> T recordAs(const std::string &bytes)
{
  T event;
  std::memcpy(static_cast<void *>(&event), bytes.data(), bytes.size() < sizeof(T) ? bytes.size() : sizeof(T));
  return event;
}
