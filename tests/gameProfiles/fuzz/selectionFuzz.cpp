// Fuzz target over the selection file reader: the current index and the
// file's own path. The manager is set up once over a save root of this
// process with two profiles; each input is written as its selection file,
// read, and the current profile asked for as the menus ask.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "game/Profiles/playerProfile.h"
#include "game/Profiles/profileMan.h"
#include "game/Profiles/profileText.h"
#include "game/Utilities/DataStream.h"
#include "game/Utilities/GameApp.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLSettings.h"

namespace {

void discard(ConsoleLogEntry::Level, const char *) {}

// Errors and alerts go nowhere: no boxes while fuzzing.
class QuietApp : public KVG::GameApp {
public:
  QuietApp() : GameApp("game/xml", "") {}
  void Error(const KVG::KVString &) override {}
  void Alert(const KVG::KVString &) override {}
};

const char kSettings[] = "<application><profileman>"
                         "<maxprofiles>6</maxprofiles>"
                         "<profile_file_extension>prf</profile_file_extension>"
                         "<profile_version>3</profile_version>"
                         "<profile_dir_vista>/Profiles</profile_dir_vista>"
                         "<profile_dir_xp>/Profiles</profile_dir_xp>"
                         "<profile_data_file>profiles.dat</profile_data_file>"
                         "</profileman></application>";

std::filesystem::path gFolder;

void RemoveFolder()
{
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

KVG::ProfileMan *SetUp()
{
  _StringTable::create();
  Con::init();
  Con::setBoolVariable("Con::logBufferEnabled", false);
  Con::addConsumer(discard);
  QuietApp *app = new QuietApp;
  {
    KVG::XMLDocument document;
    KVG::DataStream *stream = KVG::OpenMemoryStream(kSettings, static_cast<S32>(sizeof(kSettings) - 1));
    document.Load("settings.xml", stream, app);
    stream->Close();
    app->GetSettings()->AddDocument(document);
  }

  gFolder = std::filesystem::absolute("fuzzSelection" + std::to_string(getpid()));
  const std::filesystem::path root = gFolder / "Saved Games";
  std::filesystem::create_directories(root);
  std::atexit(RemoveFolder);
  KVG::ProfileMan *manager = KVG::ProfileMan::GetSingleton();
  manager->SetSaveRootOverride(root.c_str());
  manager->LoadSettings();
  manager->CreateProfile(KVG::WideFromUTF8("Ann"), false);
  manager->CreateProfile(KVG::WideFromUTF8("Bob"), false);
  return manager;
}

} // namespace

// The script side the reader calls: no progress file, nothing to set up.
ConsoleFunction(kvgGetSaveProfilePath, const char *, 1, 1, "") { return ""; }
ConsoleFunction(initializeProfile, void, 1, 1, "") {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static KVG::ProfileMan *manager = SetUp();
  static const std::string path = KVG::UTF8FromWide(manager->GetSelectionFilePath()).CStr();

  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  manager->ReadSelection();
  if (const KVG::PlayerProfile *current = manager->GetCurrentProfile())
    (void)current->GetName().Length();
  const char *argv[] = {"kvgGetCurrentProfileName"};
  Con::executeFunction(1, argv);
  std::remove(path.c_str());
  return 0;
}
