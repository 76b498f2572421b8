/*
 * Finds data files by name, loose copies before archive entries, and feeds them to the document
 * cache and the settings tree. The constructor mounts the archives and then makes the load queue,
 * which LoadNextXML works through one entry per call. A null queue means that no load is in
 * progress, and the progress getters then give 0.
 */
#include "game/Utilities/GameApp.h"

#include <algorithm>
#include <vector>

#include "game/Utilities/DataFolder.h"
#include "game/Utilities/DataKey.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLLoadQueue.h"
#include "game/Utilities/XMLSettings.h"
#include "platform/platform.h"
#include "platform/platformAlert.h"
#include "platform/platformAssert.h"
#include "src/kvg/Random.h"

namespace KVG {

GameApp *gGameApp = nullptr;

S32 GetWindowsMajorVersion() { return 6; }

namespace {

// Linux paths take "/" only; the game's names may carry either separator.
KVString ForwardSlashes(const KVString &name) { return name.Replace('\\', '/'); }

} // namespace

GameApp::GameApp(const KVString &dataFolder, const KVString &key)
    : mExecutableFolder(CurrentFolder()), mArchives(mExecutableFolder), mDocuments(32, 32), mSettings(nullptr),
      mLoadQueue(nullptr)
{
  gGameApp = this;
  SeedStdRandom(Platform::getTime());

  std::vector<KVString> archives;
  FindArchives(archives);
  // Order settles conflicts: a.data mounts before b.data, so an entry held by both comes from
  // b.data. An archive that fails is reported and the others still mount.
  for (const KVString &name : archives)
    if (mArchives.Mount(name) != kStuffMounted)
      Error(KVString("cannot open stuff file ") + name);

  mSettings = new XMLSettings(this);
  // LoadNextXML joins entry paths straight onto this, so "game/xml" becomes "game/xml/".
  mDataFolder = dataFolder.EndsWith("/") ? dataFolder : dataFolder + "/";
  mKey = key;
  mLoadQueue = new XMLLoadQueue(mExecutableFolder, mDataFolder, &mArchives);
}

GameApp::~GameApp()
{
  while (mDocuments.GetCount()) {
    XMLDocument *document = static_cast<XMLDocument *>(mDocuments.First());
    mDocuments.RemoveValue(document);
    delete document;
  }
  delete mLoadQueue;
  mLoadQueue = nullptr;
  delete mSettings;
  if (gGameApp == this)
    gGameApp = nullptr;
}

void GameApp::FindArchives(std::vector<KVString> &names) const
{
  names.clear();
  std::vector<FolderItem> items;
  ListFolder(mExecutableFolder, items);
  for (const FolderItem &item : items) {
    // Matched without regard to case, as the Windows file search does.
    const KVString &n = item.name;
    // "A.DATA" has six characters and matches; a file named just ".data" has five and is left out.
    if (!item.isFolder && n.Length() > 5 && n.Substring(n.Length() - 5).ToLower() == ".data")
      names.push_back(n);
  }
  // ListFolder sorts by bytes (KVString::Compare), the order archives mount in.
}

void GameApp::Error(const KVString &text)
{
  dPrintf("%s\n", text.CStr());
  Platform::alertOk("Error", text.CStr());
  OnFatalError();
}

void GameApp::Alert(const KVString &text)
{
  dPrintf("%s\n", text.CStr());
  Platform::alertOk("Alert", text.CStr());
}

DataStream *GameApp::OpenFile(const KVString &name) const
{
  KVString path = ForwardSlashes(name);
  if (DataStream *stream = OpenLooseFileStream(mExecutableFolder + path))
    return stream;
  // Archive entries are stored under lower-cased names, while the loose lookup above keeps the
  // caller's case.
  return mArchives.OpenEntry(path.ToLower());
}

DataStream *GameApp::OpenFileKeyed(const KVString &name, const KVString &key) const
{
  KVString path = ForwardSlashes(name);
  if (DataStream *stream = OpenLooseFileStream(mExecutableFolder + path))
    return OpenKeyedStream(stream, key);
  // The name is not lower-cased here, so it must already be in lower case to match an entry.
  return mArchives.OpenEntryKeyed(path, key);
}

XMLDocument *GameApp::GetDocument(const KVString &name, const KVString &key)
{
  // Only the name is looked up: a cached document comes back whatever key is passed.
  if (XMLDocument *cached = static_cast<XMLDocument *>(mDocuments.Find(name.CStr())))
    return cached;
  DataStream *stream = key.Length() ? OpenFileKeyed(name, key) : OpenFile(name);
  if (!stream) {
    Alert(KVString("file [") + name + "] not found!");
    return nullptr;
  }
  XMLDocument *document = new XMLDocument;
  document->Load(name, stream, this);
  stream->Close();
  mDocuments.Insert(name.CStr(), document);
  return document;
}

void GameApp::FreeDocument(XMLDocument *document)
{
  AssertFatal(document, "xmlf");
  if (!document)
    return;
  // Out of the cache before the delete, or a later GetDocument would return a freed document.
  mDocuments.RemoveValue(document);
  delete document;
}

void GameApp::LoadNextXML()
{
  if (!mLoadQueue)
    return;
  // Folder entries use up a call without loading anything. With three entries, calls one to three
  // take them and the fourth ends the load, so extends are resolved only once the whole queue has
  // been handed out.
  if (const XMLLoadQueue::Entry *entry = mLoadQueue->Next()) {
    if (!entry->isFolder)
      mSettings->LoadFile(mDataFolder + entry->path, entry->fromArchive ? GetDataKey() : KVString());
    return;
  }
  delete mLoadQueue;
  mLoadQueue = nullptr;
  mSettings->ResolveExtends(mSettings->GetRoot());
}

S32 GameApp::GetXMLLoadIndex() const { return mLoadQueue ? mLoadQueue->GetHandedOut() : 0; }

S32 GameApp::GetXMLLoadCount() const { return mLoadQueue ? mLoadQueue->GetCount() : 0; }

void GameApp::RescanArchives()
{
  std::vector<KVString> archives;
  FindArchives(archives);
  // Mounting an archive again would let its entries replace those of archives mounted after it. A
  // newly found one mounts last, so its entries win even when its name sorts first.
  for (const KVString &name : archives)
    if (!mArchives.IsMounted(name) && mArchives.Mount(name) != kStuffMounted)
      Error(KVString("cannot open stuff file ") + name);
}

KVString GameApp::GetDataKey() const { return GetDataKeySetting(mKey); }

} // namespace KVG
