// Language tables over language files written by the test: look-ups with
// fall-back, loading and unloading by role, module variables and the core
// table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "i18n/lang.h"
#include "support/consoleRecorder.h"

namespace {
// Scratch folder shared by the whole suite, given relative to the working directory. It is empty
// until LangEnvironment::SetUp names it after the process id, so runs side by side keep apart.
std::string gDir;

class LangEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    _StringTable::create();
    Con::init();
    gDir = "langtest_" + std::to_string(getpid());
    std::filesystem::create_directories(gDir);
  }
  void TearDown() override
  {
    Con::shutdown();
    std::filesystem::remove_all(gDir);
  }
};
// The comma expression registers the environment during static initialization, before the tests
// run, and yields true. googletest takes ownership of the object, so nothing here deletes it.
const bool gEnvironment = (::testing::AddGlobalTestEnvironment(new LangEnvironment), true);

struct LangTest : ::testing::Test {
  void SetUp() override
  {
    Sim::init();
    ResManager::create();
  }
  void TearDown() override
  {
    // The sim goes first, so the tables in its root group are deleted while the resource manager
    // still exists.
    Sim::shutdown();
    ResManager::destroy();
  }
  // Writes a language file of length-prefixed strings; its path.
  static std::string language(const char *name, const std::vector<std::string> &strings)
  {
    const std::string path = gDir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    // The length prefix is one byte, so a string can hold at most 255 bytes. "Hello" becomes a
    // byte 5 and five letters, and an empty string is a single zero byte.
    for (const std::string &s : strings)
      out << char(s.size()) << s;
    // Closing flushes the file, so it is complete on disk before the manager is given the folder.
    out.close();
    const char *paths[] = {gDir.c_str()};
    ResourceManager->setModPaths(1, paths);
    return path;
  }
  static LangTable *table(const char *name)
  {
    LangTable *t = new LangTable;
    t->assignName(name);
    EXPECT_TRUE(t->registerObject());
    Sim::getRootGroup()->addObject(t); // deleted with the sim
    return t;
  }
  static std::string call(SimObject *obj, std::vector<std::string> args)
  {
    // args starts with the method name and must not be empty. An empty slot goes in at index 1:
    // {"getString", "3"} becomes {"getString", "", "3"} with a count of 3. The insert can move the
    // strings, so their pointers are collected only afterwards.
    args.insert(args.begin() + 1, "");
    std::vector<const char *> argv;
    for (const std::string &a : args)
      argv.push_back(a.c_str());
    return Con::execute(obj, S32(argv.size()), argv.data());
  }
  int count(const std::string &line) const
  {
    // Counts whole lines that match exactly, from the start of the test or the last
    // console.clear().
    return int(std::count(console.lines().begin(), console.lines().end(), line));
  }
  ConsoleRecorder console;
};
} // namespace

TEST_F(LangTest, LookUpsFallBackToTheDefaultLanguage)
{
  const std::string english = language("en.lng", {"Hello", "Goodbye", "Wood", "Stone"});
  const std::string german = language("de.lng", {"Hallo", "Auf Wiedersehen", ""});
  LangTable *t = table("Texts");
  EXPECT_EQ(call(t, {"addLanguage", english, "English"}), "0");
  EXPECT_EQ(count("Language English [" + english + "] activated."), 1);
  EXPECT_EQ(call(t, {"addLanguage", german, "Deutsch"}), "1");
  // A file that cannot be found gives -1 and adds no entry, so the count below stays at 2.
  EXPECT_EQ(call(t, {"addLanguage", gDir + "/none.lng"}), "-1");
  EXPECT_EQ(call(t, {"getNumLang"}), "2");

  call(t, {"setCurrentLanguage", "1"});
  EXPECT_EQ(call(t, {"getCurrentLanguage"}), "1");
  // German holds numbers 0 to 2, so 3 falls back to "Stone" in English. Number 4 is in neither
  // language, which a script sees as an empty string and C++ as null.
  struct Case {
    const char *number, *text;
  } cases[] = {{"0", "Hallo"}, {"1", "Auf Wiedersehen"}, {"2", ""}, {"3", "Stone"}, {"4", ""}, {"-1", ""},
               {"-5", ""}};
  for (const Case &c : cases) {
    EXPECT_EQ(call(t, {"getString", c.number}), c.text) << c.number;
  }
  EXPECT_STREQ(t->getStringById(2), ""); // an empty text of its own, not a fall-back
  EXPECT_EQ(t->getStringById(4), nullptr);

  EXPECT_EQ(call(t, {"getLangName", "1"}), "Deutsch");
  EXPECT_EQ(call(t, {"getLangName", "-1"}), "");
  EXPECT_EQ(call(t, {"getLangName", "2"}), "");
}

TEST_F(LangTest, LanguagesLoadOnlyWhileTheyHaveARole)
{
  const std::string a = language("a.lng", {"A0"});
  const std::string b = language("b.lng", {"B0", "B1"});
  const std::string c = language("c.lng", {"C0"});
  LangTable *t = table("Roles");
  t->addLanguage(a.c_str(), "A");
  t->addLanguage(b.c_str(), "B");
  t->addLanguage(c.c_str(), "C");
  // The first language added is loaded at once; later ones are only listed until they get a role.
  EXPECT_TRUE(t->getLanguage(0)->isLoaded());
  EXPECT_FALSE(t->getLanguage(1)->isLoaded());

  console.clear();
  t->setCurrentLanguage(1);
  EXPECT_TRUE(t->getLanguage(1)->isLoaded());
  EXPECT_TRUE(t->getLanguage(0)->isLoaded()); // still the default
  EXPECT_EQ(count("Language A [" + a + "] deactivated."), 0);
  // B was only the current language, so moving on to C unloads it, while A stays loaded as the
  // default.
  t->setCurrentLanguage(2);
  EXPECT_FALSE(t->getLanguage(1)->isLoaded());
  EXPECT_EQ(count("Language B [" + b + "] deactivated."), 1);
  t->setDefaultLanguage(2);
  EXPECT_FALSE(t->getLanguage(0)->isLoaded());
  // Both roles on one language: a missing number finds nothing.
  EXPECT_EQ(t->getStringById(1), nullptr);
  console.clear();
  // Choosing the current language again still logs its activation, but deactivates nothing.
  t->setCurrentLanguage(2);
  EXPECT_EQ(count("Language C [" + c + "] activated."), 1);
  EXPECT_EQ(console.lines().size(), 1u);
  t->setCurrentLanguage(7); // outside the list: nothing
  EXPECT_EQ(t->getCurrentLanguage(), 2);
}

TEST_F(LangTest, ModuleVariablesAndTheCoreTable)
{
  // Each run of characters unfit for a name becomes one underscore. The size covers the 6
  // characters of "I18N::" and the terminator: 10 leaves room for 3 letters, so "abcdef" is cut to
  // "abc", while 9 is refused.
  struct Case {
    const char *text;
    U32 size;
    const char *name; // null for none
  } cases[] = {{"main menu!", 256, "I18N::main_menu_"}, {"a::b", 256, "I18N::a_b"}, {"abc", 9, nullptr},
               {"abcdef", 10, "I18N::abc"}, {nullptr, 256, nullptr}, {"--x", 256, "I18N::_x"}};
  for (const Case &c : cases) {
    char buffer[256];
    const char *name = buildLangVariableName(c.text, buffer, c.size);
    if (c.name) {
      EXPECT_STREQ(name, c.name) << c.text;
    } else {
      EXPECT_EQ(name, nullptr);
    }
  }

  LangTable *t = table("Gui");
  // The variable holds the table's id, and the look-up builds the same variable name from "main
  // menu!" to find it.
  Con::setIntVariable("I18N::main_menu_", S32(t->getId()));
  EXPECT_EQ(getLangTableForName("main menu!"), t);
  EXPECT_EQ(getLangTableForName("other"), nullptr);

  const char *set[] = {"setCoreLangTable", "Gui"};
  Con::executeFunction(2, set);
  const char *get[] = {"getCoreLangTable"};
  EXPECT_EQ(std::string(Con::executeFunction(1, get)), std::to_string(t->getId()));
  const char *bad[] = {"setCoreLangTable", "Nothing"};
  // A name that finds no table logs an error and keeps the core table set before.
  Con::executeFunction(2, bad);
  EXPECT_EQ(count("setCoreLangTable - Unable to find LanTable 'Nothing'"), 1);
  EXPECT_EQ(getCoreLangTable(), t);
  // Deleting the core table leaves no dangling reference.
  t->deleteObject();
  EXPECT_EQ(getCoreLangTable(), nullptr);
  EXPECT_EQ(std::string(Con::executeFunction(1, get)), "0");
}
