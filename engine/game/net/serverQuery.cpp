/*
 * Answers game pings, info requests and master info requests with one UDP datagram each, and
 * announces the server to the configured masters at a fixed interval. Control enters at
 * handleInfoPacket, which reads the flags and key behind the type, then hands browser packets on
 * or sends a request through mayAnswer to its answer function. Answers echo the asker's flags and
 * key. An outgoing packet is begun with startPacket and must be sent before another one is begun.
 * The state kept between packets is the table of answer credits per host and the heartbeat
 * sequence number, which tells a current heartbeat event from an outdated one.
 */
#include "game/net/serverQuery.h"

#include <map>
#include <string>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "platform/platform.h"
#include "platform/platformNet.h"
#include "platform/platformProcessor.h"

using namespace ServerQuery;

namespace {

StringTableEntry gMasterServerAddress = "";
// Number of the current heartbeat chain; a scheduled event that carries another number ends
// without sending.
U32 gHeartbeatSequence = 0;

// ---- packet helpers ------------------------------------------------------------------------

BitStream *startPacket(U8 type, U8 flags, U32 key)
{
  BitStream *stream = BitStream::getPacketStream();
  stream->write(type);
  stream->write(flags);
  stream->write(key);
  return stream;
}

// The stream position serves as the datagram's length in bytes, so it must still stand behind the
// last field written.
void sendPacket(const NetAddress *address, BitStream *stream)
{
  Net::sendto(address, stream->getBuffer(), S32(stream->getPosition()));
}

void writeShort(BitStream *stream, const char *text)
{
  const U32 length = dStrlen(text) & 0xFF;
  stream->write(U8(length));
  stream->write(length, text);
}

// The flags must be the ones put in the packet's header, because they tell the reader which text
// form to decode.
void writeText(BitStream *stream, const char *text, U8 flags)
{
  if (flags & NoStringCompress)
    writeShort(stream, text);
  else
    stream->writeString(text);
}

// Longer text is cut to limit bytes. The limit must stay within 65535, since the length goes out
// as a U16.
void writeLong(BitStream *stream, const char *text, U32 limit)
{
  U32 length = dStrlen(text);
  if (length > limit)
    length = limit;
  stream->write(U16(length));
  stream->write(length, text);
}

// The buffer holds the longest short text, 255 bytes, plus its terminator. When the packet ends
// early the text is left empty and the result is false, which ends the caller's loop.
bool readShort(BitStream *stream, char text[256])
{
  U8 length = 0;
  if (!stream->read(&length) || !stream->read(length, text)) {
    text[0] = 0;
    return false;
  }
  text[length] = 0;
  return true;
}

// The port is left out of the comparison, so a configured master is recognised whichever port it
// sends from.
bool sameHost(const NetAddress *a, const NetAddress *b)
{
  return a->type == b->type && dMemcmp(a->netNum, b->netNum, 4) == 0;
}

bool isMaster(const NetAddress *address)
{
  for (const MasterServerEntry &entry : getMasterServerList())
    if (sameHost(&entry.address, address))
      return true;
  return false;
}

// ---- answer limits -------------------------------------------------------------------------

struct AnswerCredit {
  // Answers left, from 0 to AnswerBurst.
  U32 credit;
  // Virtual milliseconds from which the next credit is counted.
  U32 time;
};
std::map<U64, AnswerCredit> gCredits;

U64 hostKey(const NetAddress *address)
{
  U64 key = address->type;
  for (U32 i = 0; i < 4; ++i)
    key = key << 8 | address->netNum[i];
  return key;
}

// True when the address may have one more answer now.
bool takeAnswerCredit(const NetAddress *address)
{
  const U32 now = Platform::getVirtualMilliseconds();
  // An entry more than 2000 ms old (8 * 250) would be refilled to the full burst anyway, so
  // erasing it changes no decision. The sweep only bounds the table's growth.
  if (gCredits.size() > 4096) {
    for (auto it = gCredits.begin(); it != gCredits.end();)
      it = now - it->second.time > AnswerBurst * AnswerInterval ? gCredits.erase(it) : std::next(it);
  }
  auto found = gCredits.find(hostKey(address));
  if (found == gCredits.end())
    found = gCredits.emplace(hostKey(address), AnswerCredit{AnswerBurst, now}).first;
  AnswerCredit &entry = found->second;
  const U32 earned = (now - entry.time) / AnswerInterval;
  if (earned) {
    entry.credit = entry.credit + earned > U32(AnswerBurst) ? U32(AnswerBurst) : entry.credit + earned;
    // Moves on by whole intervals to keep the remainder: after 600 ms two credits are earned and
    // the time advances by 500, so 100 ms already count towards the next.
    entry.time += earned * AnswerInterval;
  }
  // A full host saves up no further time; the wait for its next credit starts with this answer.
  if (entry.credit == AnswerBurst)
    entry.time = now;
  if (!entry.credit)
    return false;
  entry.credit--;
  return true;
}

// The credit is taken last, so a request refused for its size, or while connections are not
// allowed, costs the host nothing.
bool mayAnswer(const NetAddress *address, BitStream *stream)
{
  NetInterface *net = NetInterface::getInterface();
  if (!net || !net->doesAllowConnections())
    return false;
  // A request carries nothing after its key.
  if (stream->getStreamSize() != RequestSize)
    return false;
  return takeAnswerCredit(address);
}

// ---- server answers ------------------------------------------------------------------------

U8 serverStatus()
{
  U8 status = 0;
  if (Con::getBoolVariable("Server::Dedicated"))
    status |= 1;
  if (Con::getVariable("Pref::Server::Password")[0])
    status |= 2;
  return status;
}

void answerPing(const NetAddress *address, U8 flags, U32 key)
{
  if (!dStricmp(Con::getVariable("Server::ServerType"), "SinglePlayer") || (flags & OnlineQuery))
    return;
  BitStream *stream = startPacket(GamePingResponse, flags, key);
  writeText(stream, "VER1", flags);
  stream->write(U32(CurrentProtocol));
  stream->write(U32(MinProtocol));
  stream->write(U32(Version));
  char name[25];
  // A name of 24 bytes or more fills the copy without a terminator, hence the zero set by hand.
  dStrncpy(name, Con::getVariable("Pref::Server::Name"), 24);
  name[24] = 0;
  writeText(stream, name, flags);
  sendPacket(address, stream);
}

void answerInfo(const NetAddress *address, U8 flags, U32 key)
{
  if (flags & OnlineQuery)
    return;
  // The script's answer first: its evaluation may use the packet stream.
  const std::string state = Con::evaluate("onServerInfoQuery();");
  BitStream *stream = startPacket(GameInfoResponse, flags, key);
  writeText(stream, Con::getVariable("Server::GameType"), flags);
  writeText(stream, Con::getVariable("Server::MissionType"), flags);
  writeText(stream, Con::getVariable("Server::MissionName"), flags);
  stream->write(serverStatus());
  stream->write(U8(Con::getIntVariable("Server::PlayerCount")));
  stream->write(U8(Con::getIntVariable("Pref::Server::MaxPlayers")));
  stream->write(U8(Con::getIntVariable("Server::BotCount")));
  stream->write(U16(PlatformSystemInfo.processor.mhz));
  writeText(stream, Con::getVariable("Pref::Server::Info"), flags);
  // The state text gets what is left of one datagram.
  const U32 used = stream->getPosition() + 2;
  // The 2 in used is the length field writeLong puts first. At position 200 the text may take 1198
  // bytes, which makes 1400 in total; with no room left an empty text still goes out, so the field
  // is present.
  writeLong(stream, state.c_str(), used < AnswerSizeLimit ? AnswerSizeLimit - used : 0);
  sendPacket(address, stream);
}

void answerMasterInfo(const NetAddress *address, U8 flags, U32 key)
{
  char text[256];
  Net::addressToString(address, text);
  if (!isMaster(address)) {
    Con::printf("Ignored a master info request from %s: not a master server.", text);
    return;
  }
  Con::printf("Received info request from %s [%s].", "a master server", text);
  BitStream *stream = startPacket(GameMasterInfoResponse, flags, key);
  // Texts here are short ones whatever the flags say, unlike in the ping and info answers.
  writeShort(stream, Con::getVariable("Server::GameType"));
  writeShort(stream, Con::getVariable("Server::MissionType"));
  stream->write(U8(Con::getIntVariable("Pref::Server::MaxPlayers")));
  stream->write(U32(Con::getIntVariable("Pref::Server::RegionMask")));
  stream->write(U32(Version));
  stream->write(serverStatus());
  stream->write(U8(Con::getIntVariable("Server::BotCount")));
  stream->write(U32(PlatformSystemInfo.processor.mhz));
  const U8 players = U8(Con::getIntVariable("Server::PlayerCount"));
  stream->write(players);
  const char *list = Con::getVariable("Server::GuidList");
  // Writes exactly as many ids as the count byte before them announces. The list is separated by
  // tabs and padded with zeros: 3 players and "11\t22" give 11, 22, 0.
  for (U32 i = 0; i < players; ++i) {
    U32 id = 0;
    if (*list) {
      id = U32(dAtoi(list));
      while (*list && *list != '\t')
        list++;
      if (*list == '\t')
        list++;
    }
    stream->write(id);
  }
  sendPacket(address, stream);
}

void readGameTypes(const NetAddress *address, BitStream *stream)
{
  NetAddress asked;
  if (!getAskedMaster(&asked) || !Net::compareAddresses(&asked, address))
    return;
  Con::printf("Received game type list from the master server.");
  const char *clear[2] = {"onClearGameTypes", "onClearMissionTypes"};
  const char *add[2] = {"onAddGameType", "onAddMissionType"};
  for (U32 list = 0; list < 2; ++list) {
    U8 count = 0;
    // The count is read before the script list is cleared, so a packet that ends here leaves that
    // list as it was.
    if (!stream->read(&count))
      return;
    Con::executeFunctionV(1, clear[list]);
    char text[256];
    for (U32 i = 0; i < count && readShort(stream, text); ++i)
      Con::executeFunctionV(2, add[list], text);
  }
}

// ---- heartbeat -----------------------------------------------------------------------------

class HeartbeatEvent : public SimEvent {
public:
  explicit HeartbeatEvent(U32 sequence) : mSequence(sequence) {}
  void process(SimObject *) override;

private:
  U32 mSequence;
};

// Sends at once and posts the next step with the same number, so a chain keeps itself going until
// the global number changes.
void heartbeatStep(U32 sequence)
{
  if (sequence != gHeartbeatSequence)
    return;
  sendHeartbeat(0);
  Sim::postEvent(Sim::getRootGroup(), new HeartbeatEvent(sequence), Sim::getCurrentTime() + HeartbeatInterval);
}

void HeartbeatEvent::process(SimObject *) { heartbeatStep(mSequence); }

} // namespace

void DemoNetInterface::handleInfoPacket(const NetAddress *address, U8 packetType, BitStream *stream)
{
  U8 flags = 0;
  U32 key = 0;
  if (!stream->read(&flags) || !stream->read(&key))
    return;
  switch (packetType) {
  case GameTypesResponse:
    readGameTypes(address, stream);
    break;
  case MasterServerListResponse:
    handleServerListPacket(address, stream, key);
    break;
  case GamePingResponse:
    handlePingAnswer(address, stream, key);
    break;
  case GameInfoResponse:
    handleInfoAnswer(address, stream, key);
    break;
  case GameMasterInfoRequest:
    // The credit is spent before the master check, which also limits how often one host can cause
    // the refusal line in the log.
    if (mayAnswer(address, stream))
      answerMasterInfo(address, flags, key);
    break;
  case GamePingRequest:
    if (mayAnswer(address, stream))
      answerPing(address, flags, key);
    break;
  case GameInfoRequest:
    if (mayAnswer(address, stream))
      answerInfo(address, flags, key);
    break;
  default:
    break;
  }
}

namespace ServerQuery {

// Reads the preferences anew on each call, so changes take effect without a restart. Empty entries
// are skipped silently, malformed ones with an error.
Vector<MasterServerEntry> getMasterServerList()
{
  Vector<MasterServerEntry> list;
  for (U32 i = 0; i < 10; ++i) {
    char name[32];
    dSprintf(name, sizeof(name), "Pref::Master%d", i);
    const char *value = Con::getVariable(name);
    if (!value[0])
      continue;
    S32 region = 1;
    const char *colon = dStrchr(value, ':');
    if (value[0] >= '0' && value[0] <= '9')
      region = dAtoi(value);
    MasterServerEntry entry;
    if (region == 0 || !colon || !Net::stringToAddress(colon + 1, &entry.address)) {
      Con::errorf("Bad master server address: %s", value);
      continue;
    }
    entry.region = region;
    list.push_back(entry);
  }
  if (list.empty())
    Con::errorf("No master servers found");
  return list;
}

void sendHeartbeat(U8 flags)
{
  for (const MasterServerEntry &entry : getMasterServerList()) {
    char text[256];
    Net::addressToString(&entry.address, text);
    Con::printf("Sending heartbeat to master server [%s]", text);
    // The generation sits in the upper 16 bits of the key, so generation 3 gives 0x30000. A
    // heartbeat has no body.
    BitStream *stream = startPacket(GameHeartbeat, flags, getGeneration() << 16);
    sendPacket(&entry.address, stream);
  }
}

// Each host starts again with a full burst at its next request.
void resetAnswerLimits() { gCredits.clear(); }

} // namespace ServerQuery

void registerMasterServerAddress() { Con::addVariable("MasterServerAddress", TypeString, &gMasterServerAddress); }

// Raising the number first retires a chain already running: its pending event finds a different
// number and posts no successor, so repeated starts never leave two chains sending.
ConsoleFunction(startHeartbeat, void, 1, 1, "")
{
  gHeartbeatSequence++;
  heartbeatStep(gHeartbeatSequence);
}

// The pending event is not cancelled; it still fires once and then does nothing.
ConsoleFunction(stopHeartbeat, void, 1, 1, "") { gHeartbeatSequence++; }
