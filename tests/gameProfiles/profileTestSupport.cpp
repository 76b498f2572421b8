/*
 * Registers console functions that log their own names in one shared record and return the results
 * set there, and builds and removes the disk folder each SaveRootTest runs in. SetUp clears that
 * record, moves the process into a new folder and points the profile manager singleton at it;
 * TearDown undoes this in reverse. The byte helpers compose and read files without the manager, so
 * a test can check its reading and writing independently.
 */
#include "profileTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/Profiles/profileMan.h"
#include "game/Utilities/DataStream.h"
#include "game/Utilities/XMLDocument.h"
#include "game/Utilities/XMLSettings.h"
#include "platform/platformFile.h"

namespace {

class ConsoleEnvironment : public ::testing::Environment {
public:
  void SetUp() override { Con::init(); }
  void TearDown() override { Con::shutdown(); }
};
// Registered during static initialization, so the console is up before the first test runs; the
// test framework owns and deletes the environment.
const ::testing::Environment *gEnvironment = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

ScriptCallbacks gScripts;

} // namespace

ScriptCallbacks &Scripts() { return gScripts; }

// The script side of the profile and save code.
ConsoleFunction(kvgGetSaveProfilePath, const char *, 1, 1, "")
{
  gScripts.calls.push_back("kvgGetSaveProfilePath");
  // The text goes into a console return buffer, with one byte more than its length for the
  // terminator: an empty path asks for 1 byte.
  char *result = Con::getReturnBuffer(static_cast<U32>(gScripts.saveProfilePath.size() + 1));
  dStrcpy(result, gScripts.saveProfilePath.c_str());
  return result;
}
ConsoleFunction(checkForSandbox, void, 1, 1, "") { gScripts.calls.push_back("checkForSandbox"); }
ConsoleFunction(initializeProfile, void, 1, 1, "") { gScripts.calls.push_back("initializeProfile"); }
ConsoleFunction(InitializeMapSystems, void, 1, 1, "") { gScripts.calls.push_back("InitializeMapSystems"); }
ConsoleFunction(SaveDisasterManager, bool, 1, 1, "")
{
  gScripts.calls.push_back("SaveDisasterManager");
  return gScripts.disasterSaveResult;
}
ConsoleFunction(LoadDisasterManager, bool, 1, 1, "")
{
  gScripts.calls.push_back("LoadDisasterManager");
  return gScripts.disasterLoadResult;
}

std::string ProfileSettings(int maxProfiles, const std::string &extra)
{
  return "<application><profileman>"
         "<maxprofiles>" + std::to_string(maxProfiles) + "</maxprofiles>"
         "<profile_file_extension>prf</profile_file_extension>"
         "<profile_version>3</profile_version>"
         "<profile_dir_vista>/Profiles</profile_dir_vista>"
         "<profile_dir_xp>/OldProfiles</profile_dir_xp>"
         "<profile_data_file>profiles.dat</profile_data_file>" +
         extra + "</profileman></application>";
}

void SaveRootTest::SetUp()
{
  gScripts = ScriptCallbacks();
  mPrevious = fs::current_path();
  // Below the game folder, where the game's file functions may write.
  std::string pattern = (fs::path(Platform::getCurrentDirectory()) / "kvprofiles_XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated copy
  // of the pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  ASSERT_NE(mkdtemp(buffer.data()), nullptr);
  mFolder = buffer.data();
  fs::current_path(mFolder);
  fs::create_directories(root());
  app = new QuietApp;
  KVG::ProfileMan::GetSingleton()->SetSaveRootOverride(root().c_str());
}

void SaveRootTest::TearDown()
{
  // The manager is a singleton that outlives the test: profiles or a root left in it would carry
  // over into the next one.
  KVG::ProfileMan *manager = KVG::ProfileMan::GetSingleton();
  manager->FreeProfiles();
  manager->SetSaveRootOverride("");
  delete app;
  app = nullptr;
  // Step out before deleting, or the process would be left in a removed working directory.
  fs::current_path(mPrevious);
  std::error_code ignored;
  fs::remove_all(mFolder, ignored);
}

void SaveRootTest::AddSettings(const std::string &xml)
{
  auto document = std::make_unique<KVG::XMLDocument>();
  KVG::DataStream *stream = KVG::OpenMemoryStream(xml.data(), static_cast<S32>(xml.size()));
  document->Load("settings.xml", stream, app);
  stream->Close();
  ASSERT_TRUE(app->GetSettings()->AddDocument(*document));
}

bool SaveRootTest::LoadProfiles() { return KVG::ProfileMan::GetSingleton()->LoadSettings(); }

std::string Call(std::vector<std::string> args)
{
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  return Con::executeFunction(static_cast<S32>(argv.size()), argv.data());
}

std::string ReadBytes(const fs::path &path)
{
  // A file that can't be opened yields an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteBytes(const fs::path &path, const std::string &bytes)
{
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

void PutInt(std::string &out, S32 value)
{
  // Shifting the unsigned value keeps negatives well defined: -1 gives FF FF FF FF, and 258 gives
  // 02 01 00 00.
  U32 v = static_cast<U32>(value);
  for (int i = 0; i < 4; i++)
    out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutWide(std::string &out, const std::u16string &text)
{
  // The count is in 16-bit units and includes the terminator: "Ann" writes 4, then eight bytes.
  PutInt(out, static_cast<S32>(text.size() + 1));
  for (char16_t c : text + u'\0') {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
}

std::string ProfileFileBytes(S32 version, const std::u16string &name, S32 lastSlot,
                             const std::vector<std::string> &slotNames, const std::string &unlocks)
{
  std::string out;
  PutInt(out, version);
  PutWide(out, name);
  PutInt(out, lastSlot);
  // Ten slots are written whatever the number of names; further names are dropped. An unnamed slot
  // takes two zero bytes, so the single name "A" makes 3 + 9 * 2 = 21 bytes.
  for (size_t slot = 0; slot < 10; slot++) {
    out += '\0'; // sandbox flag
    if (slot < slotNames.size())
      out += slotNames[slot];
    out += '\0';
  }
  out += unlocks;
  return out;
}
