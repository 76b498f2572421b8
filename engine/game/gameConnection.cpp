// The game connection: handshake, callbacks, removal, the data-block
// hand-over, the lag icon and the black-out fade.
#include "game/gameConnection.h"

#include "console/core/console.h"
#include "console/core/consoleInternal.h"
#include "console/core/consoleTypes.h"
#include "console/sim/simDatablock.h"
#include "core/bitStream.h"
#include "core/resManager.h"
#include "game/gameBase.h"
#include "game/fx/fxCommon.h"
#include "game/gameConnectionEvents.h"
#include "game/missionArea.h"
#include "game/shapeBase.h"
#include "platform/platform.h"
#include "platform/platformNet.h"

IMPLEMENT_CONOBJECT(GameConnection);

// Milliseconds since the last delivered packet beyond which updateLagIcon reports lag; scripts set
// it through the preference bound in consoleInit.
S32 GameConnection::smLagThreshold = 0;
bool (*GameConnection::smControlReady)(ShapeBase *control) = nullptr;
// Optional extra test used by isVitalGhostAlways; while null it adds no objects.
bool (*GameConnection::smVitalGhost)(NetObject *object) = nullptr;

namespace {

const char *const kGameString = "Ombrel Game Engine Demo";
// Set when a connection this side started is established. It is a raw pointer, so both onRemove
// and the destructor clear it when it names the connection going away.
GameConnection *gServerConnection = nullptr;
bool gSpecialFog = false;

// The copy includes the terminating zero and belongs to the caller, who releases it with dFree.
// The text must not be null.
char *copyText(const char *text)
{
  const U32 size = dStrlen(text) + 1;
  char *copy = static_cast<char *>(dMalloc(size));
  dMemcpy(copy, text, size);
  return copy;
}

// Writing through a volatile pointer keeps the compiler from dropping the zeroing as useless work
// before the free. The caller's pointer is nulled as well, so a second call does nothing.
void freeSecret(char *&text)
{
  if (!text)
    return;
  // The password leaves no copy behind in freed memory.
  volatile char *walk = text;
  while (*walk)
    *walk++ = 0;
  dFree(text);
  text = nullptr;
}

} // namespace

void GameConnection::consoleInit()
{
  Con::addVariable("Pref::Net::LagThreshold", TypeS32, &smLagThreshold);
  Con::addVariable("specialFog", TypeBool, &gSpecialFog);
}

GameConnection::GameConnection() { mProtocolVersion = CurrentProtocolVersion; }

GameConnection::~GameConnection()
{
  if (gServerConnection == this)
    gServerConnection = nullptr;
  clearConnectArgs();
  freeSecret(mJoinPassword);
}

GameConnection *GameConnection::getConnectionToServer() { return gServerConnection; }

void GameConnection::setConnectionToServer(GameConnection *connection) { gServerConnection = connection; }

GameConnection *GameConnection::getLocalClientConnection()
{
  // Gives null when there is no local client connection or when it is not a GameConnection.
  return dynamic_cast<GameConnection *>(NetConnection::getLocalClientConnection());
}

void GameConnection::clearConnectArgs()
{
  for (U32 i = 0; i < mConnectArgc; ++i) {
    dFree(mConnectArgv[i]);
    mConnectArgv[i] = nullptr;
  }
  mConnectArgc = 0;
}

// The old copy is wiped and freed before the new one is made, so the argument must not point into
// the stored password.
void GameConnection::setJoinPassword(const char *password)
{
  freeSecret(mJoinPassword);
  mJoinPassword = copyText(password);
}

// Arguments past MaxConnectArgs are dropped silently here, while readConnectRequest refuses a
// request that announces too many. The old strings are freed first, so argv must not point at
// them.
void GameConnection::setConnectArgs(U32 argc, const char **argv)
{
  clearConnectArgs();
  if (argc > MaxConnectArgs)
    argc = MaxConnectArgs;
  for (U32 i = 0; i < argc; ++i)
    mConnectArgv[i] = copyText(argv[i]);
  mConnectArgc = argc;
}

// The text is cut to fit the buffer. onRemove later sends it to the peer and passes it to the
// script's onDrop, so it has to be set before the connection is deleted.
void GameConnection::setDisconnectReason(const char *reason)
{
  dStrncpy(mDisconnectReason, reason, sizeof(mDisconnectReason) - 1);
  mDisconnectReason[sizeof(mDisconnectReason) - 1] = 0;
}

// ---- handshake ----------------------------------------------------------------------------

void GameConnection::writeConnectRequest(BitStream *stream)
{
  // The order of the fields is the contract with readConnectRequest. A missing password still goes
  // out as an empty string, so the argument count after it is read from the right place.
  Parent::writeConnectRequest(stream);
  stream->writeString(kGameString);
  stream->write(U32(CurrentProtocolVersion));
  stream->write(U32(MinRequiredProtocolVersion));
  stream->writeString(mJoinPassword ? mJoinPassword : "");
  stream->write(mConnectArgc);
  for (U32 i = 0; i < mConnectArgc; ++i)
    stream->writeString(mConnectArgv[i]);
}

// Runs the checks in stream order; the first failure leaves its code in errorString and refuses
// the request. What passes is stored in the connection, and the script handler decides last.
bool GameConnection::readConnectRequest(BitStream *stream, const char **errorString)
{
  if (!Parent::readConnectRequest(stream, errorString))
    return false;

  char gameString[256];
  U32 currentProtocol = 0, minProtocol = 0;
  stream->readString(gameString);
  stream->read(&currentProtocol);
  stream->read(&minProtocol);
  // Tested before the comparison, so a request cut short is reported as invalid and not as another
  // game.
  if (stream->getErrorFlag()) {
    *errorString = "CHR_INVALID";
    return false;
  }
  if (dStrcmp(gameString, kGameString) != 0) {
    *errorString = "CHR_GAME";
    return false;
  }
  // Each side tells its own version and the oldest it accepts. If this side has 12 and accepts 10,
  // a peer with 11 that accepts 9 passes, a peer with 9 is too old, and one that accepts only 13
  // or later is too new.
  if (currentProtocol < MinRequiredProtocolVersion) {
    *errorString = "CHR_PROTOCOL_LESS";
    return false;
  }
  if (minProtocol > CurrentProtocolVersion) {
    *errorString = "CHR_PROTOCOL_GREATER";
    return false;
  }
  mProtocolVersion = CurrentProtocolVersion;

  char joinPassword[256];
  stream->readString(joinPassword);
  const char *serverPassword = Con::getVariable("Pref::Server::Password");
  // With no server password set, whatever the client sent is accepted.
  const bool passwordOk = !serverPassword[0] || dStrcmp(serverPassword, joinPassword) == 0;
  dMemset(joinPassword, 0, sizeof(joinPassword));
  if (!passwordOk) {
    *errorString = "CHR_PASSWORD";
    return false;
  }

  U32 argc = 0;
  stream->read(&argc);
  // The count comes from the peer and must be bounded before the loop, because the buffers below
  // hold MaxConnectArgs strings.
  if (stream->getErrorFlag() || argc > MaxConnectArgs) {
    *errorString = "CR_INVALID_ARGS";
    return false;
  }
  char argBuffers[MaxConnectArgs][256];
  const char *args[MaxConnectArgs + 1];
  for (U32 i = 0; i < argc; ++i) {
    stream->readString(argBuffers[i]);
    args[i + 1] = argBuffers[i];
  }
  // The count may be good and the strings still cut short, so the stream is tested again before
  // they are stored.
  if (stream->getErrorFlag()) {
    *errorString = "CR_INVALID_ARGS";
    return false;
  }
  // Stored before the script is asked: the handler's arguments below point at these copies, and
  // onConnectionEstablished passes them on to onConnect.
  setConnectArgs(argc, args + 1);

  // Peers from the network are accepted only by a script that checks them.
  const bool hasHandler =
      mNameSpace && mNameSpace->lookup(StringTable->insert("onConnectRequest")) != nullptr;
  if (isNetworkConnection() && !hasHandler) {
    *errorString = "CR_SERVERNOTREADY";
    return false;
  }
  // Only a connection that is not from the network gets this far without a handler, and it is
  // accepted.
  if (!hasHandler)
    return true;

  char address[256];
  Net::addressToString(getNetAddress(), address);
  const char *argv[MaxConnectArgs + 3];
  argv[0] = "onConnectRequest";
  // Script arguments start at slot 2, after the method name and the slot for the object; two
  // connect arguments therefore make a count of five.
  argv[2] = address;
  for (U32 i = 0; i < argc; ++i)
    argv[i + 3] = mConnectArgv[i];
  const char *result = Con::execute(this, S32(argc + 3), argv);
  if (result && result[0]) {
    // Static because errorString is used after this function returns. The next refusal overwrites
    // it, so the caller has to use it before then.
    static char reason[256];
    dStrncpy(reason, result, sizeof(reason) - 1);
    reason[sizeof(reason) - 1] = 0;
    *errorString = reason;
    return false;
  }
  return true;
}

void GameConnection::writeConnectAccept(BitStream *stream)
{
  Parent::writeConnectAccept(stream);
  stream->write(mProtocolVersion);
}

bool GameConnection::readConnectAccept(BitStream *stream, const char **errorString)
{
  if (!Parent::readConnectAccept(stream, errorString))
    return false;
  U32 protocol = 0;
  stream->read(&protocol);
  // Stricter than the check of the request: the version has to be equal, not merely within a
  // range.
  if (stream->getErrorFlag() || protocol != CurrentProtocolVersion) {
    *errorString = "CHR_PROTOCOL";
    return false;
  }
  mProtocolVersion = protocol;
  return true;
}

void GameConnection::onConnectionEstablished(bool isInitiator)
{
  // The side that started the connection is the client: it receives ghosts and sends none, and the
  // other side does the reverse. The global pointer is set before the callback, so the script can
  // already reach the server connection through it.
  if (isInitiator) {
    enableGhostSend(false);
    enableGhostReceive(true);
    setSendingEvents(true);
    setTranslatesStrings(true);
    setIsConnectionToServer();
    gServerConnection = this;
    Con::printf("Connection established %d", getId());
    Con::executeMethodV(this, 1, "onConnectionAccepted");
    return;
  }
  enableGhostSend(true);
  enableGhostReceive(false);
  setSendingEvents(true);
  setTranslatesStrings(true);
  // Joins the client group before onConnect runs, so a script walking the group there finds the
  // new client.
  Sim::getClientGroup()->addObject(this);

  const char *argv[MaxConnectArgs + 2];
  argv[0] = "onConnect";
  for (U32 i = 0; i < mConnectArgc; ++i)
    argv[i + 2] = mConnectArgv[i];
  Con::execute(this, S32(mConnectArgc + 2), argv);
}

void GameConnection::onConnectRequestTimedOut() { Con::executeMethodV(this, 1, "onConnectRequestTimedOut"); }

void GameConnection::onConnectRequestRejected(const char *reason)
{
  Con::executeMethodV(this, 2, "onConnectRequestRejected", reason);
}

void GameConnection::onConnectRejected(const char *reason) { onConnectRequestRejected(reason); }

void GameConnection::onConnectionTimedOut()
{
  if (isConnectionToServer()) {
    Con::printf("Connection to server timed out");
    Con::executeMethodV(this, 1, "onConnectionTimedOut");
  } else {
    Con::printf("Client %d timed out.", getId());
    // On the server the reason is only noted here; onRemove hands it to onDrop once the connection
    // is deleted.
    setDisconnectReason("TimedOut");
  }
}

void GameConnection::onConnectionDropped(const char *reason)
{
  if (isConnectionToServer()) {
    Con::printf("Connection with server lost.");
    Con::executeMethodV(this, 2, "onConnectionDropped", reason);
  } else {
    Con::printf("Client %d disconnected.", getId());
    setDisconnectReason(reason);
  }
}

void GameConnection::onConnectionError(const char *errorString)
{
  // The text lives in the shared error buffer, which the script may reuse.
  char text[256];
  dStrncpy(text, errorString, sizeof(text) - 1);
  text[sizeof(text) - 1] = 0;
  if (isConnectionToServer()) {
    Con::printf("Connection error: %s.", text);
    Con::executeMethodV(this, 2, "onConnectionError", text);
  } else {
    Con::printf("Client %d packet error: %s.", getId(), text);
    setDisconnectReason("Packet Error.");
  }
  // Must stay last, since the connection may be gone afterwards. The reason was stored above
  // because the removal uses it.
  deleteObject();
}

// ---- removal ------------------------------------------------------------------------------

void GameConnection::onRemove()
{
  // The peer is told and onDrop runs while the control object is still attached, so the script can
  // still get at the client's player.
  if (isNetworkConnection() && isEstablished())
    sendDisconnectPacket(mDisconnectReason);
  // A request that was refused never connected: nothing to drop.
  if (!isConnectionToServer() && isEstablished())
    Con::executeMethodV(this, 2, "onDrop", mDisconnectReason);
  // The object can outlive the connection and holds a plain pointer to it, which has to be cleared
  // here.
  if (mControlObject)
    mControlObject->setControllingClient(nullptr);
  if (gServerConnection == this)
    gServerConnection = nullptr;
  Parent::onRemove();
}

void GameConnection::onDeleteNotify(SimObject *object)
{
  // Drops the selection when the selected object itself is being deleted, before the parent class
  // handles the notice.
  if (object == static_cast<SimObject *>(mSelectedObject.getObject()))
    setSelectedObject(nullptr);
  Parent::onDeleteNotify(object);
}

// ---- packets delivered and lost -----------------------------------------------------------

void GameConnection::onPacketDelivered(PacketNotifyRecord *note)
{
  // updateLagIcon measures lag from this time.
  mLastPacketTime = Sim::getCurrentTime();
  Parent::onPacketDelivered(note);
}

void GameConnection::onPacketDropped(PacketNotifyRecord *note)
{
  Parent::onPacketDropped(note);
  // A value of -1 marks a packet that carried no FOV. If one that did is lost, the flag is raised
  // again so the client does not stay at the old FOV.
  if (static_cast<GamePacketNotify *>(note)->cameraFov != -1)
    mUpdateCameraFov = true;
}

// ---- data blocks --------------------------------------------------------------------------

void GameConnection::transmitDataBlocks(S32 sequence)
{
  // The number identifies this hand-over; handleConnectionMessage ignores an answer that bears
  // another one.
  mDataBlockSequence = U32(sequence);
  // Only blocks with a higher modified key are handed over: with key 5, blocks at 4 and 5 are
  // skipped and one at 7 goes. The copy stays fixed while the local path raises the member, so a
  // block at 7 does not hide a later one at 6.
  const S32 key = mMaxDataBlockModifiedKey;
  SimDataBlockGroup *group = Sim::getDataBlockGroup();

  // A client in another process gets the blocks as events; it answers with
  // the downloaded message, which runs onDataBlocksDone.
  if (isNetworkConnection()) {
    const U32 total = U32(group->size());
    U32 index = 0;
    for (SimObject *member : *group) {
      SimDataBlock *block = dynamic_cast<SimDataBlock *>(member);
      if (block && key < S32(block->getModifiedKey()))
        postNetEvent(new SimDataBlockEvent(block, index, total, mDataBlockSequence));
      // Counts skipped members too, so the index is a position within the total and not a count of
      // the events sent.
      index++;
    }
    postConnectionMessage(DataBlocksDone, mDataBlockSequence, 0);
    return;
  }

  // A stream that grows with the block: no block is too large to hand over.
  InfiniteBitStream stream;
  for (SimObject *member : *group) {
    SimDataBlock *block = dynamic_cast<SimDataBlock *>(member);
    if (!block)
      continue;
    const S32 blockKey = S32(block->getModifiedKey());
    if (key < blockKey) {
      stream.reset();
      // A local client shares the block objects with the server, so each block is packed and
      // unpacked into itself, then preloaded as a client block. A failed preload is only logged
      // and the hand-over goes on.
      block->packData(&stream);
      stream.setPosition(0);
      block->unpackData(&stream);
      char errorBuffer[256] = {};
      if (!block->preload(false, errorBuffer))
        Con::errorf("Failed to preload data block %s during transmission", block->getName() ? block->getName() : "");
    }
    if (blockKey > mMaxDataBlockModifiedKey)
      mMaxDataBlockModifiedKey = blockKey;
  }
  char text[16];
  dSprintf(text, sizeof(text), "%d", sequence);
  Con::executeMethodV(this, 2, "OnDataBlocksDone", text);
}

void GameConnection::addDataBlockToLoad(SimDataBlock *block)
{
  mDataBlockLoadList.push_back({block, false});
  // A list that was already filled is waiting for a download, and resumeAfterDownload will carry
  // on with it; only the first entry has to start the loading.
  if (mDataBlockLoadList.size() == 1)
    loadDataBlocks(true);
}

void GameConnection::loadDataBlocks(bool hadNewFiles) { loadNextDataBlock(hadNewFiles); }

// A block that fails to preload while files are missing starts a download
// pass; the pass ends in resumeAfterDownload, which comes back here with
// hadNewFiles telling whether it saved any. A failure with nothing missing,
// or after a pass that saved nothing, ends the connection with its reason.
bool GameConnection::loadNextDataBlock(bool hadNewFiles)
{
  while (mDataBlockLoadList.size()) {
    // After a pass that saved nothing the log is not restarted and anyMissing below is false, so
    // the same files are not asked for again without end.
    if (hadNewFiles && ResourceManager) {
      // Switching the log off empties it.
      ResourceManager->setMissingFileLogging(false);
      ResourceManager->setMissingFileLogging(true);
    }
    // Taken as a copy because the entry may be erased while its block is still needed.
    const PendingDataBlock pending = mDataBlockLoadList.front();
    SimDataBlock *block = pending.block;
    // An entry with neither a block nor the end mark has nothing left to load. The end mark itself
    // has a null block and is handled next.
    if (!pending.sequenceEnd && !block) {
      mDataBlockLoadList.erase(mDataBlockLoadList.begin());
      continue;
    }
    if (!block) {
      mDataBlockLoadList.erase(mDataBlockLoadList.begin());
      // The end mark is reached only after the blocks queued before it are done, so this answer
      // tells the server that the whole sequence is loaded.
      postConnectionMessage(DataBlocksDownloadDone, mDataBlockSequence, 0);
      if (ResourceManager)
        ResourceManager->setMissingFileLogging(false);
      return true;
    }
    char errorBuffer[256] = {};
    smFilesWereDownloaded = hadNewFiles;
    const bool loaded = block->preload(false, errorBuffer);
    smFilesWereDownloaded = false;
    if (loaded) {
      if (ResourceManager)
        ResourceManager->setMissingFileLogging(false);
      mDataBlockLoadList.erase(mDataBlockLoadList.begin());
      // The next block starts with a fresh log and may have a download pass of its own, whatever
      // happened to this one.
      hadNewFiles = true;
      continue;
    }

    char reason[256];
    dStrncpy(reason, errorBuffer[0] ? errorBuffer : "Invalid packet.", sizeof(reason) - 1);
    reason[sizeof(reason) - 1] = 0;
    Vector<char *> missing;
    const bool anyMissing = hadNewFiles && ResourceManager && ResourceManager->getMissingFileList(missing);
    if (ResourceManager)
      ResourceManager->setMissingFileLogging(false);
    if (!anyMissing) {
      // After a pass that saved nothing the reason is the one that started it.
      setLastError("%s", !hadNewFiles && mSavedDownloadError[0] ? mSavedDownloadError : reason);
      return false;
    }
    dStrncpy(mSavedDownloadError, reason, sizeof(mSavedDownloadError) - 1);
    mSavedDownloadError[sizeof(mSavedDownloadError) - 1] = 0;
    // The failure is not final yet, so the network error is cleared. The block stays at the front
    // of the list and is tried again after the pass.
    clearNetLastError();
    mDownloadedFileCount = 0;
    mMissingFiles.clear();
    for (char *name : missing) {
      mMissingFiles.push_back(name);
      dFree(name);
    }
    startNextFileDownload();
    // True here means that a download is under way, not that the list is done.
    return true;
  }
  return true;
}

void GameConnection::resumeAfterDownload()
{
  if (mDataBlockLoadList.size()) {
    // The count is set to zero when a pass starts, so anything else means that this pass saved
    // files.
    loadNextDataBlock(mDownloadedFileCount != 0);
    // Blocks still waiting (another pass, or an error): ghosts wait too.
    if (mDataBlockLoadList.size())
      return;
  }
  Parent::resumeAfterDownload();
}

void GameConnection::handleConnectionMessage(U32 message, U32 sequence, U32 ghostCount)
{
  if (isConnectionToServer()) {
    if (message == DataBlocksDone) {
      // The end mark queues behind the blocks that still wait. If the list was empty, nothing is
      // running that would reach the mark, so loading is started here.
      mDataBlockLoadList.push_back({nullptr, true});
      mDataBlockSequence = sequence;
      if (mDataBlockLoadList.size() == 1)
        loadDataBlocks(true);
    }
  } else if (message == DataBlocksDownloadDone && sequence == mDataBlockSequence) {
    // The server's side of the exchange: the client has loaded the current sequence, and the
    // script may go on. An answer to an earlier sequence does not get here.
    char text[16];
    dSprintf(text, sizeof(text), "%u", sequence);
    Con::executeMethodV(this, 2, "onDataBlocksDone", text);
  }
  Parent::handleConnectionMessage(message, sequence, ghostCount);
}

// ---- lag icon and black-out ---------------------------------------------------------------

void GameConnection::updateLagIcon()
{
  // With a threshold of 400, a last packet at 10000 and the time now 10450, the gap of 450 counts
  // as lag. mLagging limits the script call to the moments when the state changes.
  if (S32(Sim::getCurrentTime() - mLastPacketTime) > smLagThreshold) {
    if (!mLagging) {
      mLagging = true;
      Con::executeMethodV(this, 2, "setLagIcon", "true");
    }
  } else if (mLagging) {
    mLagging = false;
    Con::executeMethodV(this, 2, "setLagIcon", "false");
  }
}

void GameConnection::setBlackOut(bool fadeToBlack, S32 timeMs)
{
  mFadeToBlack = fadeToBlack;
  mBlackOutStartTimeMS = S32(Sim::getCurrentTime());
  mBlackOutTimeMS = timeMs;
  // Without a duration the end value applies at once.
  if (timeMs < 1)
    mBlackOut = fadeToBlack ? 1.0f : 0.0f;
}

F32 GameConnection::getBlackOut()
{
  const S32 now = S32(Sim::getCurrentTime());
  // Linear fade: started at 1000 for 500 ms, at 1200 the part is 0.4, which gives 0.4 toward black
  // and 0.6 on the way back. A zero duration goes to the other branch, so it is never divided by.
  if (now < mBlackOutStartTimeMS + mBlackOutTimeMS) {
    const F32 part = F32(now - mBlackOutStartTimeMS) / F32(mBlackOutTimeMS);
    mBlackOut = mFadeToBlack ? part : 1.0f - part;
  } else {
    mBlackOut = mFadeToBlack ? 1.0f : 0.0f;
  }
  return mBlackOut;
}

// ---- past the ghost limit ----

bool GameConnection::isVitalGhostAlways(NetObject *object)
{
  // Vital are the client's own control and camera objects, the mission area, environment and
  // terrain objects, and whatever the optional hook adds.
  if (object == static_cast<NetObject *>(mControlObject) || object == static_cast<NetObject *>(mCameraObject))
    return true;
  if (dynamic_cast<MissionArea *>(object))
    return true;
  if (const SceneObject *scene = dynamic_cast<SceneObject *>(object))
    if (scene->getTypeMask() & (FxTypes::EnvironmentObjectType | FxTypes::TerrainObjectType))
      return true;
  return smVitalGhost && smVitalGhost(object);
}

void GameConnection::onGhostAlwaysLeftOut(U32 wanted, const std::vector<NetObject *> &leftOut)
{
  Namespace *ns = getNamespace();
  // Without a script handler nothing is reported. Otherwise it gets the wanted and the ghosted
  // count: 1200 wanted with 50 left out gives 1200 and 1150.
  if (!ns || !ns->lookup(StringTable->insert("onGhostLimit")))
    return;
  char wantedText[16], ghostedText[16];
  dSprintf(wantedText, sizeof(wantedText), "%u", wanted);
  dSprintf(ghostedText, sizeof(ghostedText), "%u", wanted - U32(leftOut.size()));
  Con::executeMethodV(this, 3, "onGhostLimit", wantedText, ghostedText);
}
