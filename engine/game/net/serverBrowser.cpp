// The server browser: master, LAN and single-server queries, the ping and
// info rounds driven by sim events, the filters and the ServerInfo list.
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "game/net/serverQuery.h"
#include "platform/platform.h"
#include "platform/platformNet.h"

using namespace ServerQuery;

namespace {

// Bits 0 and 1 come from the status byte of an info answer; bits 28 to 31 are set only on this
// side. Since that byte reaches bit 7 at most, the two groups cannot collide.
enum StatusBits : U32 {
  StatusDedicated = 1u << 0,
  StatusPassworded = 1u << 1,
  StatusQuerying = 1u << 28,
  StatusUpdating = 1u << 29,
  StatusResponded = 1u << 30,
  StatusTimedOut = 1u << 31,
};

enum {
  MasterRetries = 3,
  MasterRetryTime = 2000,
  PacketCheckTime = 30,
  PacketRetries = 4,
  PacketRetryTime = 1000,
  PingRetries = 4,
  PingRetryTime = 800,
  PingsPerStep = 10,
  QueriesPerStep = 2,
  MaxTextLength = 2047,
};

struct ServerInfo {
  U8 numPlayers = 0, maxPlayers = 0, numBots = 0;
  std::string name, gameType, missionName, missionType, statusString, infoString;
  NetAddress address = {};
  U32 version = 0, ping = 0, cpuSpeed = 0;
  bool isFavorite = false;
  U32 status = 0;
};

// A request that is still open, used for the master, the pings and the info queries alike.
// tryCount holds the sends still allowed, and key belongs to the latest send, so each retry
// replaces it.
struct ServerPing {
  NetAddress address = {};
  U32 session = 0;
  U32 key = 0;
  U32 time = 0;
  U32 tryCount = 0;
  bool broadcast = false;
  bool sent = false; // time holds the last send
};

// A part of the master's list that has not arrived. index counts from 0; the log shows it plus 1.
struct PacketStatus {
  U8 index;
  U32 key;
  U32 time;
  U32 tryCount;
};

// Game and mission types that are empty (no query set them) or "any" let
// every server through.
struct Filter {
  U32 type = 0; // 0 master, 2 LAN
  std::string gameType, missionType;
  U8 queryFlags = 0, minPlayers = 0, maxPlayers = 255, maxBots = 16;
  U32 regionMask = 0xFFFFFFFF, maxPing = 0;
  // Bit 0 wants dedicated servers, bit 1 those without a password, and 0x80 those of our own
  // Version.
  U8 filterFlags = 0;
  U16 minCPU = 0;
};

// State shared by the steps, the answer handlers and the script functions. generation rises with
// each master or LAN query and marks both the posted steps and the request keys, so leftovers of
// an earlier query can be told apart and dropped. finished holds the addresses whose ping has been
// settled, and keeps later list packets from pinging them again.
struct Browser {
  U32 generation = 0;
  U32 requestCounter = 0;
  bool active = false;
  bool listReceived = false;
  U32 pingTotal = 0, queryTotal = 0;
  Filter filter;
  Vector<MasterServerEntry> masters;
  ServerPing masterRequest;
  bool hasMaster = false;
  NetAddress listSource = {};
  std::vector<PacketStatus> missing;
  std::vector<ServerPing> pingList, queryList;
  std::vector<NetAddress> finished;
  std::vector<ServerInfo> servers;
} gBrowser;

// Callers subtract two of these as U32, so a difference stays right when the counter wraps.
U32 now() { return Platform::getVirtualMilliseconds(); }

std::string addressText(const NetAddress *address)
{
  char text[256];
  Net::addressToString(address, text);
  return text;
}

bool sameAddress(const NetAddress &a, const NetAddress &b) { return Net::compareAddresses(&a, &b); }

// The pointer aims into the servers vector, so adding or removing a server can make it invalid.
ServerInfo *findServer(const NetAddress &address)
{
  for (ServerInfo &info : gBrowser.servers)
    if (sameAddress(info.address, address))
      return &info;
  return nullptr;
}

// Keeps one row per address, which lets removeServer stop at its first match.
ServerInfo &findOrCreateServer(const NetAddress &address)
{
  if (ServerInfo *info = findServer(address))
    return *info;
  ServerInfo info;
  info.address = address;
  gBrowser.servers.push_back(info);
  return gBrowser.servers.back();
}

void removeServer(const NetAddress &address)
{
  for (size_t i = 0; i < gBrowser.servers.size(); ++i)
    if (sameAddress(gBrowser.servers[i].address, address)) {
      gBrowser.servers.erase(gBrowser.servers.begin() + std::ptrdiff_t(i));
      return;
    }
}

bool isFinished(const NetAddress &address)
{
  for (const NetAddress &done : gBrowser.finished)
    if (sameAddress(done, address))
      return true;
  return false;
}

void finish(const NetAddress &address)
{
  if (!isFinished(address))
    gBrowser.finished.push_back(address);
}

// Overwrites the whole word, so earlier bits such as StatusResponded go too. An address without a
// row stays without one.
void markFailed(const NetAddress &address)
{
  if (ServerInfo *info = findServer(address))
    info->status = StatusTimedOut;
}

// Broadcast entries are passed over: a LAN server answers from its own address, and
// handlePingAnswer then gives that address an entry of its own.
ServerPing *findPing(std::vector<ServerPing> &list, const NetAddress &address, size_t *index = nullptr)
{
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i].broadcast && sameAddress(list[i].address, address)) {
      if (index)
        *index = i;
      return &list[i];
    }
  return nullptr;
}

// Queues only; pingStep sends and fills in key and time. An address already queued is ignored, and
// a broadcast is left out of pingTotal because it does not stand for one server.
void pushPing(const NetAddress &address, U32 tries, bool broadcast)
{
  if (!broadcast && findPing(gBrowser.pingList, address))
    return;
  ServerPing ping;
  ping.address = address;
  ping.session = gBrowser.generation;
  ping.tryCount = tries;
  ping.broadcast = broadcast;
  gBrowser.pingList.push_back(ping);
  if (!broadcast)
    gBrowser.pingTotal++;
}

void status(const char *state, const char *message, const char *value)
{
  Con::executeFunctionV(4, "onServerQueryStatus", state, message, value);
}

// A master query waits for its list; a server refreshed without one (no
// master asked) does not.
bool waiting()
{
  // While this holds, pingStep starts no info round and reports no end, since the list may still
  // bring servers.
  return gBrowser.filter.type == 0 && !gBrowser.listReceived && gBrowser.active && gBrowser.hasMaster;
}

void queryProgress()
{
  if (!gBrowser.pingList.empty())
    return;
  // Info queries fill the upper half of the progress value: with 4 in total and 1 left, 0.5 + 3/8
  // = 0.875.
  const U32 left = U32(gBrowser.queryList.size());
  const F32 value =
      gBrowser.queryTotal ? 0.5f + F32(gBrowser.queryTotal - left) / F32(2 * gBrowser.queryTotal) : 0.5f;
  char message[64], text[32];
  dSprintf(message, sizeof(message), "Querying servers: %d left...", S32(left));
  dSprintf(text, sizeof(text), "%g", double(value));
  status("query", message, text);
}

void pingProgress()
{
  if (gBrowser.pingList.empty()) {
    queryProgress();
    return;
  }
  U32 left = 0;
  for (const ServerPing &ping : gBrowser.pingList)
    if (!ping.broadcast)
      left++;
  char message[64], text[32];
  if (left)
    dSprintf(message, sizeof(message), "Pinging servers: %d left...", S32(left));
  else
    dStrcpy(message, "Waiting for lan servers...");
  // Pings fill the lower half: 10 in total with 4 left give 6/20 = 0.3. With only a broadcast
  // open, left is 0.
  const F32 value = gBrowser.pingTotal ? F32(gBrowser.pingTotal - left) / F32(2 * gBrowser.pingTotal) : 0.0f;
  dSprintf(text, sizeof(text), "%g", double(value));
  status("ping", message, text);
}

void sendRequest(const NetAddress &address, U8 type, U32 session, U32 key)
{
  BitStream *stream = BitStream::getPacketStream();
  stream->write(type);
  stream->write(U8(0));
  // The query's generation goes in the upper 16 bits and the request counter in the lower: session
  // 3 and key 0x10005 send 0x00030005. handlePingAnswer compares against the same form.
  stream->write(U32(session << 16 | (key & 0xFFFF)));
  Net::sendto(&address, stream->getBuffer(), S32(stream->getPosition()));
}

void writeShortText(BitStream *stream, const std::string &text)
{
  const U32 length = U32(text.size()) & 0xFF;
  stream->write(U8(length));
  stream->write(length, text.data());
}

// Asks for the whole list with index 255, or for one packet by its index. Without the filter its
// fields are still written, as zeros and empty texts, so the layout does not change.
void sendListRequest(const NetAddress &address, U32 key, U8 index, bool withFilter)
{
  const Filter &f = gBrowser.filter;
  BitStream *stream = BitStream::getPacketStream();
  stream->write(U8(MasterServerListRequest));
  stream->write(f.queryFlags);
  stream->write(U32(gBrowser.generation << 16 | (key & 0xFFFF)));
  stream->write(index);
  writeShortText(stream, withFilter ? f.gameType : std::string());
  writeShortText(stream, withFilter ? f.missionType : std::string());
  stream->write(withFilter ? f.minPlayers : U8(0));
  stream->write(withFilter ? f.maxPlayers : U8(0));
  stream->write(withFilter ? f.regionMask : U32(0));
  stream->write(withFilter && (f.filterFlags & 0x80) ? U32(Version) : U32(0));
  stream->write(withFilter ? f.filterFlags : U8(0));
  stream->write(withFilter ? f.maxBots : U8(0));
  stream->write(withFilter ? f.minCPU : U16(0));
  stream->write(U8(0)); // buddies
  Net::sendto(&address, stream->getBuffer(), S32(stream->getPosition()));
}

// ---- the steps ---------------------------------------------------------------------------

enum StepKind { MasterStep, PacketStep, PingStep };

// Carries the generation it was posted under, so a step that outlives its query does nothing when
// it fires.
class QueryStepEvent : public SimEvent {
public:
  QueryStepEvent(StepKind kind, U32 generation) : mKind(kind), mGeneration(generation) {}
  void process(SimObject *) override;

private:
  StepKind mKind;
  U32 mGeneration;
};

void postStep(StepKind kind, U32 delay)
{
  Sim::postEvent(Sim::getRootGroup(), new QueryStepEvent(kind, gBrowser.generation), Sim::getCurrentTime() + delay);
}

// Starts at an index taken from the clock and walks round the list to the first master in the
// preferred region: with 3 masters and start 2 it looks at 2, 0, 1. If none fits, the start itself
// is used. The empty test must come first, because the modulo would divide by zero.
bool pickMaster()
{
  Vector<MasterServerEntry> &masters = gBrowser.masters;
  if (masters.empty())
    return false;
  const U32 start = Sim::getCurrentTime() % masters.size();
  const S32 region = Con::getIntVariable("pref::Net::RegionMask");
  U32 choice = start;
  bool same = false;
  for (S32 i = 0; i < masters.size(); ++i) {
    const U32 at = (start + i) % masters.size();
    if (masters[at].region == region) {
      choice = at;
      same = true;
      break;
    }
  }
  const std::string text = addressText(&masters[choice].address);
  if (same)
    Con::printf("Found master server %s in same region.", text.c_str());
  else
    Con::printf("No master servers found in this region, trying %s.", text.c_str());
  // A fresh ServerPing has sent false, so masterStep sends at once instead of waiting out the
  // retry time.
  gBrowser.masterRequest = ServerPing();
  gBrowser.masterRequest.address = masters[choice].address;
  gBrowser.masterRequest.session = gBrowser.generation;
  gBrowser.masterRequest.tryCount = MasterRetries;
  gBrowser.hasMaster = true;
  return true;
}

// Polls at every millisecond of sim time until the first list packet arrives. Each master gets
// three requests about two seconds apart; two seconds after the last it is erased and another is
// picked. Returning without postStep ends the chain.
void masterStep()
{
  if (!gBrowser.active || gBrowser.listReceived)
    return;
  // The reference stays good across pickMaster, which rewrites this same object, so the code below
  // sends to the new master in the same step.
  ServerPing &master = gBrowser.masterRequest;
  if (!master.sent || now() - master.time > MasterRetryTime) {
    if (master.tryCount == 0) {
      Con::printf("Server list request to %s timed out.", addressText(&master.address).c_str());
      for (S32 i = 0; i < gBrowser.masters.size(); ++i)
        if (sameAddress(gBrowser.masters[i].address, master.address)) {
          gBrowser.masters.erase(i);
          break;
        }
      if (!pickMaster()) {
        Con::errorf("There are no more master servers to try!");
        gBrowser.hasMaster = false;
        status("done", "No master servers found.", "0");
        return;
      }
      status("update", "Switching master servers...", "0");
    }
    master.tryCount--;
    // Until a list packet arrives, only this newest key is accepted, so an answer to an earlier
    // try no longer counts.
    master.key = gBrowser.requestCounter++;
    master.time = now();
    master.sent = true;
    sendListRequest(master.address, master.key, 255, true);
    Con::printf("Requesting the server list from master server %s (%d tries left)...",
                addressText(&master.address).c_str(), S32(master.tryCount));
    if (master.tryCount < 2)
      status("update", "Retrying the master server...", "0");
  }
  postStep(MasterStep, 1);
}

void pingStep(bool reschedule);

// Runs from the first list packet on. It hands over to pingStep only when each other packet has
// arrived or used up its re-requests.
void packetStep()
{
  if (!gBrowser.active)
    return;
  for (size_t i = 0; i < gBrowser.missing.size();) {
    PacketStatus &p = gBrowser.missing[i];
    if (now() - p.time > PacketRetryTime) {
      if (p.tryCount == 0) {
        Con::printf("Server list packet #%d timed out.", p.index + 1);
        gBrowser.missing.erase(gBrowser.missing.begin() + std::ptrdiff_t(i));
        continue;
      }
      Con::printf("Rerequesting server list packet #%d...", p.index + 1);
      p.tryCount--;
      p.key = gBrowser.requestCounter++;
      p.time = now();
      sendListRequest(gBrowser.listSource, p.key, p.index, false);
    }
    ++i;
  }
  if (gBrowser.missing.empty())
    pingStep(true);
  else
    postStep(PacketStep, PacketCheckTime);
}

// Drives both rounds: pings first, then info queries once no ping is open, then the final report.
// Each pass looks only at the first ten pings or the first two queries, and entries still waiting
// count too, so no more than that many are unanswered at a time; the next ones move up as entries
// are erased.
void pingStep(bool reschedule)
{
  const bool wait = waiting();
  U32 served = 0;
  for (size_t i = 0; i < gBrowser.pingList.size() && served < PingsPerStep;) {
    ServerPing &p = gBrowser.pingList[i];
    served++;
    if (p.sent && now() - p.time <= PingRetryTime) {
      ++i;
      continue;
    }
    // With PingRetries at 4, a silent server gets four pings and is dropped a little over 800 ms
    // after the last.
    if (p.tryCount) {
      p.tryCount--;
      p.time = now();
      p.sent = true;
      p.key = gBrowser.requestCounter++;
      if (p.broadcast)
        Con::printf("LAN server ping: %s...", addressText(&p.address).c_str());
      else
        Con::printf("Pinging Server %s (%d)...", addressText(&p.address).c_str(), S32(p.tryCount));
      sendRequest(p.address, GamePingRequest, p.session, p.key);
      ++i;
      continue;
    }
    // Copied because p no longer refers to this entry after the erase below.
    const NetAddress address = p.address;
    const bool broadcast = p.broadcast;
    if (!broadcast) {
      Con::printf("Ping to server %s timed out.", addressText(&address).c_str());
      markFailed(address);
      finish(address);
    }
    gBrowser.pingList.erase(gBrowser.pingList.begin() + std::ptrdiff_t(i));
    if (!wait)
      pingProgress();
  }

  // A broadcast entry also keeps this round waiting: its single try holds the ping list open for
  // 800 ms, during which LAN answers can still add servers.
  if (gBrowser.pingList.empty() && !wait) {
    served = 0;
    for (size_t i = 0; i < gBrowser.queryList.size() && served < QueriesPerStep;) {
      ServerPing &p = gBrowser.queryList[i];
      served++;
      if (p.sent && now() - p.time <= PingRetryTime) {
        ++i;
        continue;
      }
      ServerInfo *info = findServer(p.address);
      if (!info) {
        gBrowser.queryList.erase(gBrowser.queryList.begin() + std::ptrdiff_t(i));
        continue;
      }
      if (!p.tryCount) {
        Con::printf("Query to server %s timed out.", addressText(&p.address).c_str());
        info->status = StatusTimedOut;
        gBrowser.queryList.erase(gBrowser.queryList.begin() + std::ptrdiff_t(i));
        continue;
      }
      p.tryCount--;
      p.key = gBrowser.requestCounter++;
      p.time = now();
      p.sent = true;
      Con::printf("Querying Server %s (%d)...", addressText(&p.address).c_str(), S32(p.tryCount));
      sendRequest(p.address, GameInfoRequest, p.session, p.key);
      info->status |= StatusQuerying;
      ++i;
    }
  }

  // Nothing is posted after the report, so this chain of steps ends here. The count covers rows
  // that timed out as well.
  if (gBrowser.pingList.empty() && gBrowser.queryList.empty() && !wait) {
    char text[64];
    const size_t count = gBrowser.servers.size();
    if (count == 0)
      dStrcpy(text, "No servers found.");
    else if (count == 1)
      dStrcpy(text, "One server found.");
    else
      dSprintf(text, sizeof(text), "%d servers found.", S32(count));
    status("done", text, "1");
    return;
  }
  if (reschedule)
    postStep(PingStep, 1);
}

void QueryStepEvent::process(SimObject *)
{
  if (mGeneration != gBrowser.generation)
    return;
  switch (mKind) {
  case MasterStep:
    masterStep();
    break;
  case PacketStep:
    packetStep();
    break;
  case PingStep:
    pingStep(true);
    break;
  }
}

// ---- starting and stopping ---------------------------------------------------------------

void clearLists()
{
  gBrowser.missing.clear();
  gBrowser.servers.clear();
  gBrowser.finished.clear();
  gBrowser.pingList.clear();
  gBrowser.queryList.clear();
  gBrowser.pingTotal = gBrowser.queryTotal = 0;
}

void readFilterNumbers(const char **argv, Filter &f)
{
  // The casts wrap: 300 becomes 44 in an 8-bit field, and a region mask of -1 becomes all bits
  // set.
  f.minPlayers = U8(dAtoi(argv[0]));
  f.maxPlayers = U8(dAtoi(argv[1]));
  f.maxBots = U8(dAtoi(argv[2]));
  f.regionMask = U32(dAtoi(argv[3]));
  f.maxPing = U32(dAtoi(argv[4]));
  f.minCPU = U16(dAtoi(argv[5]));
  f.filterFlags = U8(dAtoi(argv[6]));
}

void loadFavorites()
{
  S32 count = Con::getIntVariable("pref::Client::ServerFavoriteCount");
  if (count < 0) {
    Con::setIntVariable("pref::Client::ServerFavoriteCount", 0);
    return;
  }
  for (S32 i = 0; i < count; ++i) {
    char name[64];
    dSprintf(name, sizeof(name), "Pref::Client::ServerFavorite%d", i);
    // A favourite is stored as name, tab, address. Entries without a tab or with an empty name are
    // passed over. The name is cut to 24 characters, and since it is set here, handlePingAnswer
    // does not replace it with the server's own.
    const std::string value = Con::getVariable(name);
    const size_t tab = value.find('\t');
    if (tab == std::string::npos || tab == 0)
      continue;
    NetAddress address;
    // A favourite whose address does not parse is skipped.
    if (!Net::stringToAddress(value.substr(tab + 1, 255).c_str(), &address))
      continue;
    ServerInfo &info = findOrCreateServer(address);
    info.name = value.substr(0, tab < 24 ? tab : 24);
    info.isFavorite = true;
    pushPing(address, PingRetries, false);
  }
}

// Rows still waiting for an answer become timed out, while those that have responded keep their
// status. A ping step already posted still runs, finds both lists empty and reports done.
void cancelQuery()
{
  if (!gBrowser.active)
    return;
  Con::printf("Server query canceled.");
  gBrowser.missing.clear();
  for (std::vector<ServerPing> *list : {&gBrowser.pingList, &gBrowser.queryList})
    for (const ServerPing &p : *list)
      if (ServerInfo *info = findServer(p.address))
        if (!(info->status & StatusResponded))
          info->status = StatusTimedOut;
  gBrowser.pingList.clear();
  gBrowser.queryList.clear();
  gBrowser.active = false;
  gBrowser.hasMaster = false;
}

bool readShortText(BitStream *stream, std::string &text)
{
  U8 length = 0;
  char buffer[256];
  if (!stream->read(&length) || !stream->read(length, buffer))
    return false;
  text.assign(buffer, length);
  return true;
}

// A text in the answer's form: short when the request asked for it (the
// browser never does) else coded.
bool readText(BitStream *stream, std::string &text, bool shortForm)
{
  if (shortForm)
    return readShortText(stream, text);
  char buffer[256];
  stream->readString(buffer);
  text = buffer;
  return !stream->getErrorFlag();
}

bool readLongText(BitStream *stream, std::string &text)
{
  U16 length = 0;
  if (!stream->read(&length))
    return false;
  // All length bytes are read even though at most 2047 are kept, so the stream stands after the
  // text. The length test matters because an empty vector may give a null pointer.
  std::vector<char> buffer(length);
  if (length && !stream->read(length, buffer.data()))
    return false;
  text.assign(buffer.data(), length < U32(MaxTextLength) ? length : U32(MaxTextLength));
  return true;
}

} // namespace

namespace ServerQuery {

U32 getGeneration() { return gBrowser.generation; }

bool getAskedMaster(NetAddress *address)
{
  if (!gBrowser.active || !gBrowser.hasMaster || gBrowser.filter.type != 0)
    return false;
  *address = gBrowser.masterRequest.address;
  return true;
}

// Takes one packet of the master's list. The first to arrive, whatever its index, ends
// masterStep's polling and starts packetStep; later ones only add their servers and clear their
// entry in missing.
void handleServerListPacket(const NetAddress *address, BitStream *stream, U32 key)
{
  if (!gBrowser.active || gBrowser.filter.type != 0 || !gBrowser.hasMaster)
    return;
  U8 index = 0;
  if (!stream->read(&index))
    return;
  U32 expected = gBrowser.masterRequest.key;
  bool fromMaster = Net::compareAddresses(address, &gBrowser.masterRequest.address);
  // After the first packet each missing one has a key of its own, which starts as the master
  // request's and changes when packetStep asks for it again.
  if (gBrowser.listReceived) {
    fromMaster = Net::compareAddresses(address, &gBrowser.listSource);
    for (const PacketStatus &p : gBrowser.missing)
      if (p.index == index)
        expected = p.key;
  }
  if (!fromMaster || key != (gBrowser.generation << 16 | (expected & 0xFFFF)))
    return;
  U8 packetCount = 0;
  U16 serverCount = 0;
  if (!stream->read(&packetCount) || !stream->read(&serverCount))
    return;
  Con::printf("Received server list packet %d of %d from the master server (%d servers).", index + 1, packetCount,
              serverCount);
  for (U32 i = 0; i < serverCount; ++i) {
    U8 ip[4];
    U16 port = 0;
    if (!stream->read(4, ip) || !stream->read(&port))
      break;
    char text[64];
    dSprintf(text, sizeof(text), "IP:%d.%d.%d.%d:%d", ip[0], ip[1], ip[2], ip[3], port);
    NetAddress server;
    // The finished test matters for repeats: a server that has already answered is no longer in
    // the ping list, so pushPing alone would queue it again.
    if (Net::stringToAddress(text, &server) && !isFinished(server))
      pushPing(server, PingRetries, false);
  }
  if (gBrowser.listReceived) {
    for (size_t i = 0; i < gBrowser.missing.size(); ++i)
      if (gBrowser.missing[i].index == index) {
        gBrowser.missing.erase(gBrowser.missing.begin() + std::ptrdiff_t(i));
        break;
      }
    return;
  }
  // listReceived must be true before packetStep runs, or waiting() would keep pingStep from going
  // on to the info round.
  gBrowser.listSource = *address;
  gBrowser.listReceived = true;
  // With 3 packets and index 1 arriving first, 0 and 2 are noted as missing. Their time starts
  // now, so they get a second to come by themselves before being asked for.
  for (U32 i = 0; i < packetCount; ++i)
    if (i != index)
      gBrowser.missing.push_back(PacketStatus{U8(i), gBrowser.masterRequest.key, now(), PacketRetries});
  packetStep();
}

// Settles one ping. An address without an entry, such as a LAN server answering the broadcast, is
// only queued here and must answer a ping of its own, because just that exchange has a matching
// key and a send time to measure from.
void handlePingAnswer(const NetAddress *address, BitStream *stream, U32 key)
{
  if (gBrowser.pingList.empty())
    return;
  size_t index = 0;
  ServerPing *entry = findPing(gBrowser.pingList, *address, &index);
  if (!entry) {
    if (!isFinished(*address))
      pushPing(*address, PingRetries, false);
    return;
  }
  if (key != (entry->session << 16 | (entry->key & 0xFFFF)))
    return;
  ServerInfo *existing = findServer(*address);
  // Filters apply to master queries only, and a row marked by querySingleServer is exempt, so a
  // refresh does not remove it.
  const bool filtering = gBrowser.filter.type == 0 && (!existing || !(existing->status & StatusUpdating));
  const std::string text = addressText(address);

  std::string protocol, name;
  U32 current = 0, minimum = 0, version = 0;
  bool ok = readText(stream, protocol, false) && stream->read(&current) && stream->read(&minimum);
  const char *problem = nullptr;
  if (!ok)
    problem = "Server %s sent a damaged ping answer.";
  else if (protocol != "VER1")
    problem = "Server %s is a different version.";
  else if (current < CurrentProtocol)
    problem = "Protocol for server %s does not meet minimum protocol.";
  else if (minimum > CurrentProtocol)
    problem = "You do not meet the minimum protocol for server %s.";
  // Each text holds one %s for the address. A server refused here keeps its row if it had one, as
  // timed out; a filtered one further down loses it.
  if (problem) {
    Con::printf(problem, text.c_str());
    finish(*address);
    gBrowser.pingList.erase(gBrowser.pingList.begin() + std::ptrdiff_t(index));
    markFailed(*address);
    if (!waiting())
      pingProgress();
    return;
  }
  // Measured from the latest send, since the key check has ruled out answers to earlier tries. A
  // negative difference counts as 0.
  const S32 elapsed = S32(now() - entry->time);
  const U32 ping = elapsed > 0 ? U32(elapsed) : 0;
  stream->read(&version);
  const char *filtered = nullptr;
  if (filtering && gBrowser.filter.maxPing > 0 && ping > gBrowser.filter.maxPing)
    filtered = "Server %s filtered out by maximum ping.";
  else if (filtering && (gBrowser.filter.filterFlags & 0x80) && version != Version)
    filtered = "Server %s filtered out by version number.";
  if (filtered) {
    Con::printf(filtered, text.c_str());
    finish(*address);
    gBrowser.pingList.erase(gBrowser.pingList.begin() + std::ptrdiff_t(index));
    removeServer(*address);
    if (!waiting())
      pingProgress();
    return;
  }
  // This may grow the servers vector, so existing must not be used from here on.
  ServerInfo &info = findOrCreateServer(*address);
  info.ping = ping;
  info.version = version;
  if (readText(stream, name, false) && info.name.empty())
    info.name = name.substr(0, 24);
  finish(*address);
  // Copied before the erase, since entry points into the ping list. Clearing sent lets the first
  // info query go out without a wait, with a full set of tries.
  ServerPing moved = *entry;
  gBrowser.pingList.erase(gBrowser.pingList.begin() + std::ptrdiff_t(index));
  moved.key = 0;
  moved.time = 0;
  moved.sent = false;
  moved.tryCount = PingRetries;
  gBrowser.queryList.push_back(moved);
  gBrowser.queryTotal++;
  if (!waiting())
    pingProgress();
}

void handleInfoAnswer(const NetAddress *address, BitStream *stream, U32)
{
  if (gBrowser.queryList.empty())
    return;
  size_t index = 0;
  if (!findPing(gBrowser.queryList, *address, &index))
    return;
  // Removed before the answer is read, so a damaged answer ends the query for this server instead
  // of causing a retry.
  gBrowser.queryList.erase(gBrowser.queryList.begin() + std::ptrdiff_t(index));
  queryProgress();
  // Looked up after queryProgress, because the script callback it runs may change the servers
  // vector.
  ServerInfo *info = findServer(*address);
  if (!info)
    return;
  const Filter &f = gBrowser.filter;
  // Both flags are read now because the status byte replaces the whole word further down.
  const bool filtering = f.type == 0 && !(info->status & StatusUpdating);
  const bool refreshing = (info->status & StatusUpdating) != 0;
  const std::string text = addressText(address);
  // The row is gone after this and info must not be used, so each caller returns at once.
  auto reject = [&](const char *format, const char *a = nullptr, const char *b = nullptr) {
    Con::printf(format, text.c_str(), a, b);
    removeServer(*address);
  };

  std::string gameType, missionType, missionName, infoText, state;
  U8 statusByte = 0, players = 0, maxPlayers = 0, bots = 0;
  U16 cpu = 0;
  if (!readText(stream, gameType, false) || !readText(stream, missionType, false) ||
      !readText(stream, missionName, false) || !stream->read(&statusByte) || !stream->read(&players) ||
      !stream->read(&maxPlayers) || !stream->read(&bots) || !stream->read(&cpu) ||
      !readText(stream, infoText, false) || !readLongText(stream, state)) {
    Con::printf("Server %s sent a damaged info answer.", text.c_str());
    info->status = StatusTimedOut;
    return;
  }
  if (info->gameType.empty() || dStricmp(info->gameType.c_str(), gameType.c_str())) {
    info->gameType = gameType;
    // dStricmp gives nonzero for texts that differ: the server goes only if the filter is set, is
    // not "any" and is not the server's type.
    if (filtering && !f.gameType.empty() && dStricmp(f.gameType.c_str(), "any") &&
        dStricmp(f.gameType.c_str(), gameType.c_str()))
      return reject("Server %s filtered out by rules set. (%s:%s)", f.gameType.c_str(), gameType.c_str());
  }
  if (info->missionType.empty() || info->missionType != missionType) {
    info->missionType = missionType;
    if (filtering && !f.missionType.empty() && dStricmp(f.missionType.c_str(), "any") &&
        dStricmp(f.missionType.c_str(), missionType.c_str()))
      return reject("Server %s filtered out by mission type. (%s:%s)", f.missionType.c_str(), missionType.c_str());
  }
  // Cuts at the first ".mis", so "maps/a.mis" becomes "maps/a".
  const size_t mis = missionName.find(".mis");
  if (mis != std::string::npos)
    missionName.resize(mis);
  info->missionName = missionName;
  // Also clears StatusQuerying and StatusUpdating.
  info->status = statusByte;
  if (filtering && (f.filterFlags & 1) && !(statusByte & StatusDedicated))
    return reject("Server %s filtered out by dedicated flag.");
  if (filtering && (f.filterFlags & 2) && (statusByte & StatusPassworded))
    return reject("Server %s filtered out by no-password flag.");
  info->status |= StatusResponded;
  info->numPlayers = players;
  if (filtering && (players < f.minPlayers || players > f.maxPlayers))
    return reject("Server %s filtered out by player count.");
  info->maxPlayers = maxPlayers;
  info->numBots = bots;
  if (filtering && bots > f.maxBots)
    return reject("Server %s filtered out by maximum bot count.");
  info->cpuSpeed = cpu;
  if (filtering && cpu < f.minCPU)
    return reject("Server %s filtered out by minimum CPU speed.");
  if (info->infoString.empty() || (refreshing && info->infoString != infoText))
    info->infoString = infoText;
  if (info->statusString.empty() || (refreshing && info->statusString != state))
    info->statusString = state;
}

} // namespace ServerQuery

// ---- script functions --------------------------------------------------------------------

ConsoleFunction(queryMasterServer, void, 11, 11, "")
{
  gBrowser.generation++;
  gBrowser.listReceived = false;
  gBrowser.active = true;
  clearLists();
  // The arguments live on the script stack, which the callback below reuses:
  // the filter takes its copy first.
  Filter f;
  f.type = 0;
  f.queryFlags = U8(dAtoi(argv[1]));
  f.gameType = argv[2];
  f.missionType = argv[3];
  readFilterNumbers(argv + 4, f);
  gBrowser.filter = f;
  status("start", "Querying master server", "0");
  gBrowser.masters = getMasterServerList();
  gBrowser.hasMaster = false;
  if (!pickMaster()) {
    Con::errorf("No master servers found!");
    status("done", "No master servers found.", "0");
    return;
  }
  masterStep();
}

ConsoleFunction(queryLanServers, void, 12, 12, "")
{
  gBrowser.generation++;
  gBrowser.active = true;
  gBrowser.hasMaster = false;
  clearLists();
  loadFavorites();
  Filter f;
  // Type 2 turns off the filter tests in both answer handlers, so LAN servers are kept whatever
  // the numbers say.
  f.type = 2;
  f.gameType = "Any";
  f.missionType = "Any";
  readFilterNumbers(argv + 5, f);
  gBrowser.filter = f;
  char text[64];
  dSprintf(text, sizeof(text), "IP:BROADCAST:%d", dAtoi(argv[1]));
  NetAddress broadcast;
  if (Net::stringToAddress(text, &broadcast))
    pushPing(broadcast, 1, true);
  status("start", "Querying LAN servers", "0");
  pingStep(true);
}

ConsoleFunction(querySingleServer, void, 3, 3, "")
{
  NetAddress address;
  if (!Net::stringToAddress(argv[1], &address)) {
    Con::errorf("querySingleServer: bad address %s", argv[1]);
    return;
  }
  // The generation stays as it is, so steps of a running query go on and the rows are kept.
  gBrowser.active = true;
  if (ServerInfo *info = findServer(address))
    info->status = StatusUpdating;
  for (size_t i = 0; i < gBrowser.finished.size(); ++i)
    if (sameAddress(gBrowser.finished[i], address)) {
      gBrowser.finished.erase(gBrowser.finished.begin() + std::ptrdiff_t(i));
      break;
    }
  status("start", "Refreshing server...", "0");
  gBrowser.pingTotal = gBrowser.queryTotal = 0;
  pushPing(address, PingRetries, false);
  pingStep(true);
}

ConsoleFunction(cancelServerQuery, void, 1, 1, "") { cancelQuery(); }

// Ends the search but not the info round: open pings are dropped, and servers that already
// answered are still queried by the next ping step. With no ping open, this is a full cancel.
ConsoleFunction(stopServerQuery, void, 1, 1, "")
{
  if (!gBrowser.active)
    return;
  gBrowser.missing.clear();
  if (gBrowser.pingList.empty()) {
    cancelQuery();
    return;
  }
  for (const ServerPing &p : gBrowser.pingList)
    if (!p.broadcast)
      finish(p.address);
  gBrowser.pingList.clear();
}

ConsoleFunction(getServerCount, S32, 1, 1, "") { return S32(gBrowser.servers.size()); }

// Copies one row into the ServerInfo variables. A bad index returns false and leaves them as they
// were.
ConsoleFunction(setServerInfo, bool, 2, 2, "")
{
  const S32 index = dAtoi(argv[1]);
  if (index < 0 || index >= S32(gBrowser.servers.size()))
    return false;
  const ServerInfo &info = gBrowser.servers[size_t(index)];
  Con::setIntVariable("ServerInfo::PlayerCount", info.numPlayers);
  Con::setIntVariable("ServerInfo::MaxPlayers", info.maxPlayers);
  Con::setIntVariable("ServerInfo::BotCount", info.numBots);
  Con::setVariable("ServerInfo::Name", info.name.c_str());
  Con::setVariable("ServerInfo::GameType", info.gameType.c_str());
  Con::setVariable("ServerInfo::MissionName", info.missionName.c_str());
  Con::setVariable("ServerInfo::MissionType", info.missionType.c_str());
  Con::setVariable("ServerInfo::State", info.statusString.c_str());
  Con::setVariable("ServerInfo::Info", info.infoString.c_str());
  Con::setVariable("ServerInfo::Address", addressText(&info.address).c_str());
  Con::setIntVariable("ServerInfo::Version", S32(info.version));
  Con::setIntVariable("ServerInfo::Ping", S32(info.ping));
  Con::setIntVariable("ServerInfo::CPUSpeed", S32(info.cpuSpeed));
  Con::setBoolVariable("ServerInfo::Favorite", info.isFavorite);
  // Bit 31 makes the signed value negative: a timed-out row reads -2147483648.
  Con::setIntVariable("ServerInfo::Status", S32(info.status));
  Con::setBoolVariable("ServerInfo::Dedicated", (info.status & StatusDedicated) != 0);
  Con::setBoolVariable("ServerInfo::Password", (info.status & StatusPassworded) != 0);
  return true;
}
