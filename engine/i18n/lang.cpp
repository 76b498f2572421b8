// Language tables: files, tables, the module variables and the script
// interface.
#include "i18n/lang.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "platform/platform.h"

// Keeps the texts of several languages and picks one by number. addLanguage stores a language, and
// the two setters load it on demand and free the one it replaces unless that still has the other
// role. getStringById then asks the current language and after it the default one. The module
// functions find a table through a console variable that holds its object id. Texts are owned by
// their LangFile, so a pointer to one lasts only until that file is freed or reloaded.
IMPLEMENT_CONOBJECT(LangTable);

namespace {
char *copyString(const char *text)
{
  if (!text)
    return nullptr;
  char *copy = new char[dStrlen(text) + 1];
  dStrcpy(copy, text);
  return copy;
}

// Cleared by itself when the table is deleted.
SimObjectPtr<LangTable> gCoreTable;

bool isAlphaNumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

const char *orEmpty(const char *text) { return text ? text : ""; }
} // namespace

// ---- LangFile ----

LangFile::LangFile(const char *name) : mName(copyString(name)) {}

LangFile::~LangFile()
{
  freeStrings();
  delete[] mName;
  delete[] mPath;
}

void LangFile::setPath(const char *path)
{
  delete[] mPath;
  mPath = copyString(path);
}

void LangFile::freeStrings()
{
  for (char *s : mStrings)
    delete[] s;
  mStrings.clear();
}

// Each string is a length byte and that many characters, and its position in the file is its
// number. The bytes 2, 'H', 'i', 0 give "Hi" as string 0 and an empty string 1, which keeps later
// numbers in step. A string cut off by the end of the stream is dropped.
void LangFile::load(Stream &stream)
{
  freeStrings();
  for (;;) {
    U8 length = 0;
    if (!stream.read(&length))
      break;
    // The longest string, 255 characters, still leaves room for the terminator.
    char text[256];
    if (length > 0 && !stream.read(length, text))
      break;
    text[length] = 0;
    mStrings.push_back(copyString(text));
  }
}

bool LangFile::loadFile(const char *path)
{
  Stream *stream = ResourceManager && path ? ResourceManager->openStream(path) : nullptr;
  if (!stream)
    return false;
  load(*stream);
  ResourceManager->closeStream(stream);
  return true;
}

// ---- LangTable ----

LangTable::~LangTable()
{
  for (LangFile *language : mLanguages)
    delete language;
}

S32 LangTable::addLanguage(LangFile *language)
{
  // Stored first, because the setters below accept only an index inside the list.
  mLanguages.push_back(language);
  const S32 index = S32(mLanguages.size()) - 1;
  // The first language that loads takes both roles. If it fails to load, the roles stay at -1 and
  // the next language added is tried.
  if (mDefaultLanguage == -1)
    setDefaultLanguage(index);
  if (mCurrentLanguage == -1)
    setCurrentLanguage(index);
  return index;
}

S32 LangTable::addLanguage(const char *path, const char *name)
{
  // Only checks that the file is known; its strings are read when the language gets a role.
  if (!ResourceManager || !path || !ResourceManager->find(path))
    return -1;
  LangFile *language = new LangFile(name);
  language->setPath(path);
  return addLanguage(language);
}

const LangFile *LangTable::getLanguage(S32 index) const
{
  return index >= 0 && index < S32(mLanguages.size()) ? mLanguages[index] : nullptr;
}

// A language counts as loaded once it has at least one string. One without a path can't be read
// here, so it has to bring its strings along.
bool LangTable::ensureLoaded(LangFile *language)
{
  if (language->isLoaded())
    return true;
  return language->getPath() && language->loadFile(language->getPath());
}

const char *LangTable::getStringById(U32 n) const
{
  // The number -1 stands for no text; a script passing -1 ends up here through the unsigned cast.
  if (n == U32(-1))
    return nullptr;
  if (mCurrentLanguage >= 0) {
    if (const char *text = mLanguages[mCurrentLanguage]->getString(n))
      return text;
  }
  if (mDefaultLanguage >= 0 && mDefaultLanguage != mCurrentLanguage)
    return mLanguages[mDefaultLanguage]->getString(n);
  return nullptr;
}

void LangTable::setDefaultLanguage(S32 index)
{
  if (index < 0 || index >= S32(mLanguages.size()))
    return;
  // The new language is loaded before the old one is freed, so a failed load leaves the old
  // default in place.
  if (!ensureLoaded(mLanguages[index]))
    return;
  // With default 0 and current 1, choosing 2 frees 0; had 0 also been current, it would stay.
  // Languages without a path are kept too, as nothing could reload them.
  if (mDefaultLanguage >= 0 && mDefaultLanguage != index && mDefaultLanguage != mCurrentLanguage) {
    LangFile *previous = mLanguages[mDefaultLanguage];
    if (previous->getPath() && previous->isLoaded())
      previous->freeStrings();
  }
  mDefaultLanguage = index;
}

void LangTable::setCurrentLanguage(S32 index)
{
  if (index < 0 || index >= S32(mLanguages.size()))
    return;
  LangFile *language = mLanguages[index];
  if (!ensureLoaded(language))
    return;
  Con::printf("Language %s [%s] activated.", orEmpty(language->getName()), orEmpty(language->getPath()));
  // A previous language that is still the default stays loaded for the fallback, and no
  // deactivation is printed for it.
  if (mCurrentLanguage >= 0 && mCurrentLanguage != index && mCurrentLanguage != mDefaultLanguage) {
    LangFile *previous = mLanguages[mCurrentLanguage];
    if (previous->getPath() && previous->isLoaded())
      previous->freeStrings();
    Con::printf("Language %s [%s] deactivated.", orEmpty(previous->getName()), orEmpty(previous->getPath()));
  }
  mCurrentLanguage = index;
}

// ---- module variables and the core table ----

const char *buildLangVariableName(const char *text, char *buffer, U32 size)
{
  if (buffer && size > 0)
    buffer[0] = 0;
  if (!text || !buffer || size <= 9)
    return nullptr;
  dStrcpy(buffer, "I18N::");
  U32 length = 6;
  // Stops one short of size to leave room for the terminator: a size of 10 keeps three characters
  // after the prefix.
  for (const char *p = text; *p && length < size - 1; ++p) {
    if (isAlphaNumeric(*p)) {
      buffer[length++] = *p;
    } else if (buffer[length - 1] != '_') {
      buffer[length++] = '_';
    }
  }
  buffer[length] = 0;
  return buffer;
}

LangTable *getLangTableForName(const char *moduleName)
{
  char name[256];
  if (!buildLangVariableName(moduleName, name, sizeof(name)))
    return nullptr;
  const char *value = Con::getVariable(name);
  // An unset variable, or one whose value does not start with a number, gives id 0 and so no
  // table.
  const S32 id = value && value[0] ? dAtoi(value) : 0;
  LangTable *table = nullptr;
  if (id != 0)
    Sim::findObject(SimObjectId(id), table);
  return table;
}

LangTable *getCoreLangTable() { return gCoreTable; }
void setCoreLangTable(LangTable *table) { gCoreTable = table; }

// ---- script interface ----

ConsoleFunction(getCoreLangTable, S32, 1, 1, "")
{
  LangTable *table = getCoreLangTable();
  return table ? S32(table->getId()) : 0;
}

ConsoleFunction(setCoreLangTable, void, 2, 2, "")
{
  // The cast also turns away an object of another class; the core table then stays as it was.
  LangTable *table = dynamic_cast<LangTable *>(Sim::findObject(argv[1]));
  if (!table) {
    Con::errorf("setCoreLangTable - Unable to find LanTable '%s'", argv[1]);
    return;
  }
  setCoreLangTable(table);
}

ConsoleMethod(LangTable, addLanguage, S32, 3, 4, "")
{
  char path[1024];
  if (!Con::expandScriptFilename(path, sizeof(path), argv[2]))
    return -1;
  return object->addLanguage(path, argc == 4 ? argv[3] : nullptr);
}

ConsoleMethod(LangTable, getString, const char *, 3, 3, "")
{
  const char *text = object->getStringById(U32(dAtoi(argv[2])));
  if (!text)
    return "";
  // The script gets a copy, so a later language switch can't free the text under it.
  char *ret = Con::getReturnBuffer(dStrlen(text) + 1);
  dStrcpy(ret, text);
  return ret;
}

ConsoleMethod(LangTable, setDefaultLanguage, void, 3, 3, "") { object->setDefaultLanguage(dAtoi(argv[2])); }
ConsoleMethod(LangTable, setCurrentLanguage, void, 3, 3, "") { object->setCurrentLanguage(dAtoi(argv[2])); }
ConsoleMethod(LangTable, getCurrentLanguage, S32, 2, 2, "") { return object->getCurrentLanguage(); }

ConsoleMethod(LangTable, getLangName, const char *, 3, 3, "")
{
  const LangFile *language = object->getLanguage(dAtoi(argv[2]));
  return language && language->getName() ? language->getName() : "";
}

ConsoleMethod(LangTable, getNumLang, S32, 2, 2, "") { return object->getNumLang(); }
