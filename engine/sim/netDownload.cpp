// File download over a connection: the client asks for the files it misses,
// the server streams each one in 63-byte guaranteed chunks with 32 in
// flight, and the client saves it and asks for the next.
//
// Names are checked on both ends: only relative names without "..", below
// one of the mod paths, of files the resource manager knows (server) or that
// do not exist yet (client); script and compiled script files (".cs",
// ".dso", ".gui", ".mis") only with $NetConnection::downloadScripts.
#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platform.h"
#include "sim/netConnection.h"

// Moves missing files from server to client as a dialogue of events. The client requests a batch
// of names, the server answers with a size message and chunks for the first file it can open, and
// each acknowledged chunk triggers the next. The client's list of missing files must stay in step
// with the server's answers, because chunks carry no name and belong to the first entry. When the
// list is empty, the client resumes loading the ghost-always objects that waited.
bool NetConnection::smFilesWereDownloaded = false;

namespace {

// The wire format depends on these values: a chunk length travels in 6 bits and a file count in 5,
// so 63 and 31 are the largest that fit.
enum { ChunkSize = 63, ChunksInFlight = 32, MaxRequestFiles = 31 };

bool hasScriptExtension(const char *name)
{
  const char *dot = dStrrchr(name, '.');
  if (!dot)
    return false;
  static const char *kScript[] = {".cs", ".dso", ".gui", ".mis"};
  for (const char *ext : kScript) {
    const U32 length = dStrlen(ext);
    // The comparison ignores case and the extension must end where the name ends: "a.CS" matches,
    // while "a.csv" has a 'v' after ".cs" and does not.
    if (!dStrnicmp(dot, ext, length) && (dot[length] == 0 || !dStricmp(dot + length, ".dso")))
      return true;
  }
  return false;
}

// Below one of the mod paths ("a;b;c"), as a plain relative name.
bool isBelowModPath(const char *name)
{
  if (!ResourceManager)
    return false;
  const char *paths = ResourceManager->getModPaths();
  while (*paths) {
    const char *end = paths;
    while (*end && *end != ';')
      end++;
    const U32 length = U32(end - paths);
    // The slash test stops "base2/a" from counting as below "base". Reading name[length] stays
    // inside the string because the first length characters have just matched. Empty entries, as
    // in "a;;b", are skipped.
    if (length && !dStrncmp(name, paths, length) && name[length] == '/')
      return true;
    paths = *end ? end + 1 : end;
  }
  return false;
}

} // namespace

// Used by both ends, by the server before it opens a file and by the client before it saves one.
// Null and empty names are refused first, so the later steps can read the string.
bool NetConnection::isTransferableName(const char *name)
{
  if (!name || !name[0] || name[0] == '/' || dStrchr(name, '\\') || dStrchr(name, ':'))
    return false;
  // No ".." component anywhere.
  for (const char *part = name; *part;) {
    const char *end = part;
    while (*end && *end != '/')
      end++;
    // Only a whole component of two dots is refused: "a/../b" fails here, "a/b..c" passes this
    // step.
    if (end - part == 2 && part[0] == '.' && part[1] == '.')
      return false;
    part = *end ? end + 1 : end;
  }
  if (!ResManager::isValidWriteFileName(name) || !isBelowModPath(name))
    return false;
  return !hasScriptExtension(name) || Con::getBoolVariable("NetConnection::downloadScripts");
}

// ---- client ------------------------------------------------------------------------------

void NetConnection::addMissingFile(const char *name) { mMissingFiles.push_back(name); }

void NetConnection::startNextFileDownload()
{
  const bool never = Con::getBoolVariable("NetConnection::neverDownloadFiles");
  // Files that have turned up since they were listed are dropped, but only from the front; the
  // loop stops at the first one still missing. With downloads switched off the whole list is
  // emptied, which leads straight to resuming.
  while (!mMissingFiles.empty() && (never || (ResourceManager && ResourceManager->find(mMissingFiles[0].c_str()))))
    mMissingFiles.erase(mMissingFiles.begin());
  if (mMissingFiles.empty()) {
    resumeAfterDownload();
    return;
  }
  FileDownloadRequestEvent *request = new FileDownloadRequestEvent;
  for (const std::string &name : mMissingFiles) {
    // Names beyond the batch stay in the list and go out with a later request. With 40 missing
    // files the first request carries 31.
    if (request->mFileCount == MaxRequestFiles)
      break;
    Con::printf("Sending request for file %s", name.c_str());
    dStrncpy(request->mFileNames[request->mFileCount], name.c_str(), 255);
    // dStrncpy adds no terminator when the name fills the limit, so the last byte is set by hand.
    request->mFileNames[request->mFileCount][255] = 0;
    request->mFileCount++;
  }
  postNetEvent(request);
}

void NetConnection::resumeAfterDownload()
{
  // The argument tells the loader whether at least one file was saved during this connection's
  // downloads.
  if (!mGhostAlwaysSaveList.empty())
    loadPendingGhostAlwaysObjects(mDownloadedFileCount != 0);
}

void NetConnection::handleDownloadMessage(U32 message, U32 sequence)
{
  if (message == SendNextDownloadRequest) {
    startNextFileDownload();
    return;
  }
  // The size of the file that follows. A client receives at most a few
  // megabytes this way; a larger claim is a damaged or hostile server.
  if (sequence > MaxDownloadSize) {
    setLastError("Invalid file size from server.");
    return;
  }
  // The size and position fields also serve the sending side, so one connection object can track
  // only one transfer at a time.
  mFileSize = sequence;
  mFilePosition = 0;
  mDownloadBuffer.assign(sequence, 0);
  mDownloading = true;
  // The server sends no chunk for an empty file, so the file is completed here; otherwise the
  // client would wait forever.
  if (sequence == 0)
    receiveChunk(nullptr, 0, true);
}

// Appends one chunk and, once the file is full, saves it and requests the next. A zero length
// without emptyFile means that the server could not open the file.
void NetConnection::receiveChunk(const U8 *bytes, U32 length, bool emptyFile)
{
  if (length == 0 && !emptyFile) {
    // The server has no such file: it is not fetched.
    mDownloadBuffer.clear();
    mDownloading = false;
    // No new request is sent from here: the server is still working through the names of the last
    // one and reports when none is left.
    if (!mMissingFiles.empty())
      mMissingFiles.erase(mMissingFiles.begin());
    return;
  }
  // A chunk is accepted only after a size message and only if it fits the buffer allocated for
  // that size, which keeps the copy below in bounds.
  if (!mDownloading || mMissingFiles.empty() || mFilePosition + length > mFileSize) {
    setLastError("Invalid file chunk from server.");
    return;
  }
  if (length)
    dMemcpy(mDownloadBuffer.data() + mFilePosition, bytes, length);
  mFilePosition += length;
  // A copy, because the entry is erased further down while the name is still needed.
  const std::string name = mMissingFiles[0];
  if (mFilePosition < mFileSize) {
    Con::executeFunctionV(4, "onFileChunkReceived", name.c_str(), Con::getIntArg(S32(mFilePosition)),
                          Con::getIntArg(S32(mFileSize)));
    return;
  }

  mDownloading = false;
  // Removed before the checks, so a refused file is not requested again.
  mMissingFiles.erase(mMissingFiles.begin());
  // Only names this end may save, and never over a file that is there.
  if (!isTransferableName(name.c_str()) || Platform::isFile(name.c_str()) ||
      (ResourceManager && ResourceManager->find(name.c_str()))) {
    Con::errorf("Refused to save the downloaded file %s.", name.c_str());
    mDownloadBuffer.clear();
    startNextFileDownload();
    return;
  }
  Con::printf("Saving file %s.", name.c_str());
  FileStream file;
  if (!ResourceManager || !ResourceManager->openFileForWrite(file, name.c_str())) {
    setLastError("Couldn't open file downloaded by server.");
    return;
  }
  file.write(mFileSize, mDownloadBuffer.data());
  if (!file.finish()) {
    setLastError("Couldn't write file downloaded by server.");
    return;
  }
  mDownloadedFileCount++;
  mDownloadBuffer.clear();
  startNextFileDownload();
}

// ---- server ------------------------------------------------------------------------------

bool NetConnection::startSendingFile(const char *fileName)
{
  if (!fileName || !fileName[0] || Con::getBoolVariable("NetConnection::neverUploadFiles")) {
    postConnectionMessage(SendNextDownloadRequest, 0, 0);
    return false;
  }
  // An upload still open is closed first, since its stream pointer is about to be replaced.
  closeUploadStream();
  // The name is checked before the resource manager is asked, so a refused name gets the same
  // answer as an unknown file.
  ResourceObject *known = isTransferableName(fileName) && ResourceManager ? ResourceManager->find(fileName) : nullptr;
  Stream *stream = known ? ResourceManager->openStream(fileName) : nullptr;
  if (!stream) {
    Con::printf("No such file '%s'.", fileName);
    postNetEvent(new FileChunkEvent(nullptr, 0));
    return false;
  }
  Con::printf("Sending file '%s'.", fileName);
  mUploadStream = stream;
  mFileSize = stream->getStreamSize();
  mFilePosition = 0;
  postConnectionMessage(FileDownloadSizeMessage, mFileSize, 0);
  // Fills the window with up to 32 * 63 = 2016 bytes. For a 150-byte file the calls send 63, 63
  // and 24 bytes, the fourth closes the stream and the rest return at once.
  for (U32 i = 0; i < ChunksInFlight; ++i)
    sendNextChunk();
  return true;
}

void NetConnection::sendNextChunk()
{
  if (!mUploadStream)
    return;
  if (mFilePosition >= mFileSize) {
    closeUploadStream();
    return;
  }
  U8 bytes[ChunkSize];
  const U32 left = mFileSize - mFilePosition;
  const U32 length = left < U32(ChunkSize) ? left : U32(ChunkSize);
  if (!mUploadStream->read(length, bytes)) {
    closeUploadStream();
    return;
  }
  mFilePosition += length;
  postNetEvent(new FileChunkEvent(bytes, length));
}

void NetConnection::closeUploadStream()
{
  if (mUploadStream && ResourceManager)
    ResourceManager->closeStream(mUploadStream);
  // Cleared so that further calls, such as those from late acknowledgements, find nothing to send
  // or close.
  mUploadStream = nullptr;
}

// ---- events ------------------------------------------------------------------------------

IMPLEMENT_CO_CLIENTEVENT_V1(FileDownloadRequestEvent);
IMPLEMENT_CO_SERVEREVENT_V1(FileChunkEvent);

void FileDownloadRequestEvent::pack(NetConnection *, BitStream *stream)
{
  stream->writeInt(S32(mFileCount), 5);
  for (U32 i = 0; i < mFileCount; ++i)
    stream->writeString(mFileNames[i]);
}

void FileDownloadRequestEvent::unpack(NetConnection *, BitStream *stream)
{
  mFileCount = U32(stream->readInt(5));
  if (mFileCount > MaxFiles) {
    NetConnection::setLastError("Invalid packet.");
    // A zero count leaves process() no names to read.
    mFileCount = 0;
    return;
  }
  for (U32 i = 0; i < mFileCount; ++i)
    stream->readString(mFileNames[i]);
}

void FileDownloadRequestEvent::process(NetConnection *connection)
{
  // Stops at the first file that opens; the client asks again for the others after saving it. If
  // none opens, the message below makes the client continue with its remaining names.
  for (U32 i = 0; i < mFileCount; ++i)
    if (connection->startSendingFile(mFileNames[i]))
      return;
  connection->postConnectionMessage(NetConnection::SendNextDownloadRequest, 0, 0);
}

FileChunkEvent::FileChunkEvent(const U8 *bytes, U32 length) : mLength(length)
{
  if (length)
    dMemcpy(mData, bytes, length);
}

void FileChunkEvent::pack(NetConnection *, BitStream *stream)
{
  stream->writeInt(S32(mLength), 6);
  for (U32 i = 0; i < mLength; ++i)
    stream->writeInt(mData[i], 8);
}

void FileChunkEvent::unpack(NetConnection *, BitStream *stream)
{
  mLength = U32(stream->readInt(6));
  for (U32 i = 0; i < mLength; ++i)
    mData[i] = U8(stream->readInt(8));
}

void FileChunkEvent::process(NetConnection *connection) { connection->receiveChunk(mData, mLength, false); }

void FileChunkEvent::notifyDelivered(NetConnection *connection, bool delivered)
{
  // One delivered chunk releases one new chunk, which keeps the number in flight constant until
  // the file ends.
  if (delivered && connection && !connection->isRemoved())
    connection->sendNextChunk();
}
