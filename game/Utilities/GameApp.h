// KVG::GameApp: the game's data layer. It mounts the data archives ("*.data"
// beside the executable), opens data files loose from disk or from an
// archive, descrambles archived XML with the data key (DataKey.h), caches
// parsed documents, and loads every file of the data folder into the global
// settings tree one file per script call (`kvgLoadXML`), so that the scripts
// can show progress. It is also the error sink of the data code: Error and
// Alert print and show message boxes.
//
// The folder it works in is the current folder at construction: the entry
// point makes the executable's folder current, so that is where the
// archives and the loose data are. Names lower-cased below serve as keys
// only; loose files are opened by the name given, and a name not found as
// written is looked up without regard to case.
#pragma once

#include <vector>

#include "game/Utilities/DataStream.h"
#include "game/Utilities/ErrorHandler.h"
#include "game/Utilities/StuffFile.h"
#include "src/kvg/Hashtable.h"
#include "src/kvg/KVString.h"

namespace KVG {

class XMLDocument;
class XMLLoadQueue;
class XMLSettings;

class GameApp : public ErrorHandler {
public:
  GameApp(const KVString &dataFolder, const KVString &key);
  ~GameApp() override;
  GameApp(const GameApp &) = delete;
  GameApp &operator=(const GameApp &) = delete;

  // Prints the text and a newline, shows it in a box captioned "Error", then
  // calls OnFatalError.
  void Error(const KVString &text) override;
  // Prints the text and a newline and shows it in a box captioned "Alert".
  void Alert(const KVString &text) override;
  void OnFatalError() override {}

  // A loose file (either separator, any case) or else the archive entry of
  // the lower-cased name; null when neither exists.
  DataStream *OpenFile(const KVString &name) const;
  // A keyed stream over a loose file, or else over the archive entry named
  // exactly so ("\" taken as "/"): callers pass lower-case names.
  DataStream *OpenFileKeyed(const KVString &name, const KVString &key) const;

  // The parsed document of a data file (cached under the name as given), or
  // null after the alert "file [name] not found!". Keyed unless the key is empty.
  XMLDocument *GetDocument(const KVString &name, const KVString &key);
  XMLDocument *GetDocumentPlain(const KVString &name) { return GetDocument(name, KVString()); }
  // Takes the document out of the cache and deletes it.
  void FreeDocument(XMLDocument *document);

  // One step of the settings load: the next file of the queue, or, once all
  // are handed out, the end of the load and the "_extends" resolution.
  void LoadNextXML();
  // The number of queue entries handed out; 0 when no load is in progress.
  S32 GetXMLLoadIndex() const;
  // The number of queue entries (folders included); 0 when no load is in progress.
  S32 GetXMLLoadCount() const;
  // Mounts the archives that appeared since start-up.
  void RescanArchives();

  // The key the settings load reads archived documents with: the script
  // variable of DataKey.h when set, else the key given at construction.
  KVString GetDataKey() const;
  const KVString &GetDataFolder() const { return mDataFolder; }
  const KVString &GetExecutableFolder() const { return mExecutableFolder; }
  const StuffFileSet &GetArchives() const { return mArchives; }
  XMLSettings *GetSettings() const { return mSettings; }
  bool IsLoading() const { return mLoadQueue != nullptr; }

private:
  // The "*.data" files of the folder in byte order.
  void FindArchives(std::vector<KVString> &names) const;

  KVString mDataFolder;
  KVString mKey;
  KVString mExecutableFolder;
  StuffFileSet mArchives;
  // Name as the caller gave it to the parsed document.
  Hashtable mDocuments;
  XMLSettings *mSettings;
  XMLLoadQueue *mLoadQueue;
};

// The one application, set by its constructor and cleared by its destructor.
extern GameApp *gGameApp;

// The major version of the Windows the game stands on, or -1 when unknown.
// Linux takes the place of a current Windows (the profile code's "Saved
// Games" branch), so this gives 6.
S32 GetWindowsMajorVersion();

} // namespace KVG
