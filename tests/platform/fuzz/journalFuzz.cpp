// Fuzz target over journal playback: the bytes are played as a journal, one
// record at a time to the end, into a game that only looks at each event.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/core/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "platform/event.h"
#include "platform/gameInterface.h"

namespace {

void discard(ConsoleLogEntry::Level, const char *) {}

// Reads every byte of each event it is handed, so that a record cut short
// shows to the address checker.
struct SinkGame : GameInterface {
  U32 sum = 0;
  void look(const void *event)
  {
    const Event *header = static_cast<const Event *>(event);
    const U8 *bytes = static_cast<const U8 *>(event);
    for (U32 i = 0; i < header->size; ++i)
      sum += bytes[i];
  }
  void processPacketReceiveEvent(PacketReceiveEvent *e) override { look(e); }
  void processMouseMoveEvent(MouseMoveEvent *e) override { look(e); }
  void processInputEvent(InputEvent *e) override { look(e); }
  void processQuitEvent() override {}
  void processTimeEvent(TimeEvent *e) override { look(e); }
  void processConsoleEvent(ConsoleEvent *e) override
  {
    look(e);
    sum += U32(dStrlen(e->data));
  }
  void processConnectedAcceptEvent(ConnectedAcceptEvent *e) override { look(e); }
  void processConnectedReceiveEvent(ConnectedReceiveEvent *e) override { look(e); }
  void processConnectedNotifyEvent(ConnectedNotifyEvent *e) override { look(e); }
  void refreshWindow() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static SinkGame *game = [] {
    _StringTable::create();
    Con::init();
    Con::setBoolVariable("Con::logBufferEnabled", false);
    Con::addConsumer(discard);
    return new SinkGame;
  }();
  static const std::string path = "fuzzJournal" + std::to_string(getpid()) + ".jrn";

  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  if (game->playJournal(path.c_str())) {
    // Each record is at least a header long: the file runs out first.
    for (size_t i = 0; i <= size && game->getJournalMode() == GameInterface::JournalPlay; ++i)
      game->journalProcess();
  }
  GameInterface::getJournalStream().close();
  std::remove(path.c_str());
  return 0;
}
