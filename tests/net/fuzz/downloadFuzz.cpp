// Fuzz target over the file download exchange, on the client's side of an
// in-process pair: what a hostile server can send (size messages, chunks of
// any length and order, "request the next files"), the names the client
// misses, and requests the server end reads from raw bits (counts, names).
// The input is a run of records, each an op byte and its operands:
//   0 name:    U8 length, that many bytes: a missing file of the client
//   1 request: the client asks for its missing files
//   2 message: U8 message, U32 sequence: a connection message from the server
//   3 chunk:   U8 length (low 6 bits), that many bytes: a chunk from the server
//   4 pump:    both ends send what they hold, twice
//   5 raw:     U8 length, that many bytes: a download request read by the
//              server end as it comes off the wire
//   6 cut:     the client's onFileChunkReceived deletes the client from now on
// The game folder is a scratch folder with the mod path "data", holding two
// files the server can send; after each input nothing may lie outside
// "data", and no script file may have been saved. Each input runs in that
// folder and the fuzzer's own files stay where it was started (a crash
// input too: the artifact prefix is made absolute).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "sim/netConnection.h"
#include "sim/netStringTable.h"

namespace fs = std::filesystem;

class DownloadFuzzConnection : public NetConnection {
public:
  typedef NetConnection Parent;
  DECLARE_CONOBJECT(DownloadFuzzConnection);

  bool canBeCreatedRemotely() override { return true; }
  void onConnectionEstablished(bool isInitiator) override
  {
    if (isInitiator) {
      setIsConnectionToServer();
      enableGhostReceive(true);
      return;
    }
    enableGhostSend(true);
  }
  void onConnectionError(const char *) override { mFailed = true; }

  bool mFailed = false;
};
IMPLEMENT_CONOBJECT(DownloadFuzzConnection);

static void discard(ConsoleLogEntry::Level, const char *) {}

namespace {

fs::path gRoot;    // holds only "game", the working folder of an input
fs::path gStarted; // where the fuzzer was started

void resetGameFolder()
{
  std::error_code ignored;
  fs::remove_all(gRoot / "game" / "data", ignored);
  fs::create_directories(gRoot / "game" / "data" / "sub");
  std::ofstream(gRoot / "game" / "data" / "served.bin", std::ios::binary) << std::string(130, 's');
  std::ofstream(gRoot / "game" / "data" / "sub" / "script.cs", std::ios::binary) << "echo(1);";
  // A fresh catalogue, so that what one input saved is unknown to the next.
  ResManager::destroy();
  ResManager::create();
  const char *paths[] = {"data"};
  ResourceManager->setModPaths(1, paths);
}

// Nothing beside the game folder, nothing but "data" in it, no script saved.
void checkGameFolder()
{
  for (const fs::directory_entry &entry : fs::directory_iterator(gRoot))
    if (entry.path().filename() != "game")
      abort();
  for (const fs::directory_entry &entry : fs::directory_iterator(gRoot / "game"))
    if (entry.path().filename() != "data")
      abort();
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(gRoot / "game" / "data")) {
    const std::string ext = entry.path().extension().string();
    if ((ext == ".cs" || ext == ".dso" || ext == ".gui" || ext == ".mis") &&
        entry.path() != gRoot / "game" / "data" / "sub" / "script.cs")
      abort();
  }
}

U32 readU32(const uint8_t *data, size_t size, size_t &at)
{
  U32 value = 0;
  for (U32 i = 0; i < 4 && at < size; ++i)
    value |= U32(data[at++]) << (8 * i);
  return value;
}

// Up to length bytes from the input, as many as are left.
size_t take(size_t length, size_t size, size_t at) { return length < size - at ? length : size - at; }

} // namespace

// A crash is written while an input runs in the scratch folder: without an
// artifact prefix of its own the fuzzer gets one that names where it started.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
  for (int i = 1; i < *argc; ++i)
    if (!strncmp((*argv)[i], "-artifact_prefix=", 17))
      return 0;
  static std::string prefix = "-artifact_prefix=" + fs::current_path().string() + "/";
  static std::vector<char *> args;
  args.assign(*argv, *argv + *argc);
  args.push_back(prefix.data());
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = [] {
    char folder[] = "/tmp/kvDownloadFuzzXXXXXX";
    if (!mkdtemp(folder))
      abort();
    gRoot = folder;
    gStarted = fs::current_path();
    fs::create_directories(gRoot / "game");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(gRoot, ignored);
    });
    Con::init();
    Con::setBoolVariable("Con::logBufferEnabled", false);
    Con::addConsumer(discard);
    NetConnection::consoleInit();
    NetStringTable::create();
    Sim::init();
    Con::evaluate("function onFileChunkReceived(%name, %at, %size) { if ($cut && isObject(FuzzClient)) "
                  "FuzzClient.delete(); }");
    return true;
  }();
  (void)ready;

  if (chdir((gRoot / "game").c_str()) != 0)
    abort();
  resetGameFolder();
  Con::setBoolVariable("cut", false);
  DownloadFuzzConnection *client = new DownloadFuzzConnection;
  client->registerObject();
  client->assignName("FuzzClient");
  SimObjectPtr<DownloadFuzzConnection> alive(client);
  if (client->connectLocal()[0])
    abort();
  SimObjectPtr<DownloadFuzzConnection> server = static_cast<DownloadFuzzConnection *>(client->getRemoteConnection());
  auto pump = [&] {
    for (int i = 0; i < 2 && alive && server && !alive->mFailed && !server->mFailed; ++i) {
      server->checkPacketSend(true);
      if (alive)
        alive->checkPacketSend(true);
    }
  };

  size_t at = 0;
  while (at < size && alive && server && !alive->mFailed && !server->mFailed) {
    const uint8_t op = data[at++] % 7;
    switch (op) {
    case 0: {
      if (at >= size)
        break;
      const size_t asked = data[at++];
      const size_t length = take(asked, size, at);
      const std::string name(reinterpret_cast<const char *>(data + at), length);
      at += length;
      alive->addMissingFile(name.c_str());
      break;
    }
    case 1:
      alive->startNextFileDownload();
      break;
    case 2: {
      const U32 message = at < size ? data[at++] & 7 : 0;
      const U32 sequence = readU32(data, size, at);
      server->postNetEvent(new ConnectionMessageEvent(message, sequence, 0));
      break;
    }
    case 3: {
      if (at >= size)
        break;
      const size_t asked = data[at++] & 63;
      const size_t length = take(asked, size, at);
      server->postNetEvent(new FileChunkEvent(data + at, U32(length)));
      at += length;
      break;
    }
    case 4:
      pump();
      break;
    case 5: {
      if (at >= size)
        break;
      const size_t asked = data[at++];
      const size_t length = take(asked, size, at);
      uint8_t bits[256] = {};
      memcpy(bits, data + at, length);
      at += length;
      BitStream stream(bits, S32(length));
      FileDownloadRequestEvent *request = new FileDownloadRequestEvent;
      request->incRef();
      clearNetLastError();
      request->unpack(server, &stream);
      if (!getNetLastError()[0] && !stream.getErrorFlag())
        request->process(server);
      request->decRef();
      break;
    }
    default:
      Con::setBoolVariable("cut", true);
      break;
    }
  }
  pump();

  if (server)
    server->deleteObject();
  if (alive)
    alive->deleteObject();
  checkGameFolder();
  if (chdir(gStarted.c_str()) != 0)
    abort();
  return 0;
}
