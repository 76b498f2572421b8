// Language tables: the display texts of one part of the game in several
// languages, each a file of length-prefixed strings, asked for by number. A
// text missing from the current language falls back to the default one.
// Files load when their language becomes default or current and unload when
// it is neither.
#pragma once

#include <vector>

#include "console/sim/simBase.h"

class Stream;

class LangFile {
public:
  LangFile(const char *name = nullptr);
  virtual ~LangFile();
  LangFile(const LangFile &) = delete;
  LangFile &operator=(const LangFile &) = delete;

  // Reads every string of the file (replacing what was loaded); false when
  // the file cannot be opened.
  bool loadFile(const char *path);
  // Reads strings until the stream ends.
  void load(Stream &stream);
  void freeStrings();

  const char *getString(U32 n) const { return n < mStrings.size() ? mStrings[n] : nullptr; }
  U32 getStringCount() const { return U32(mStrings.size()); }
  bool isLoaded() const { return !mStrings.empty(); }
  const char *getName() const { return mName; }
  const char *getPath() const { return mPath; }
  void setPath(const char *path);

private:
  char *mName = nullptr;
  char *mPath = nullptr;
  std::vector<char *> mStrings;
};

class LangTable : public SimObject {
  typedef SimObject Parent;

public:
  LangTable() = default;
  ~LangTable() override;
  DECLARE_CONOBJECT(LangTable);

  // Adds a file-backed language; its index, or -1 when the file is unknown.
  S32 addLanguage(const char *path, const char *name = nullptr);
  // Takes over a language made elsewhere; its index.
  S32 addLanguage(LangFile *language);
  // The text of that number in the current language, else the default's.
  const char *getStringById(U32 n) const;
  void setDefaultLanguage(S32 index);
  void setCurrentLanguage(S32 index);
  S32 getDefaultLanguage() const { return mDefaultLanguage; }
  S32 getCurrentLanguage() const { return mCurrentLanguage; }
  S32 getNumLang() const { return S32(mLanguages.size()); }
  const LangFile *getLanguage(S32 index) const;

private:
  // Loads the language unless it is loaded; false when it cannot be.
  bool ensureLoaded(LangFile *language);

  std::vector<LangFile *> mLanguages;
  S32 mDefaultLanguage = -1;
  S32 mCurrentLanguage = -1;
};

// "I18N::" and the text with each run of characters that are not letters or
// digits made one "_", cut to size - 1; null (and an empty buffer) for a null
// text or a size of at most 9.
const char *buildLangVariableName(const char *text, char *buffer, U32 size);
// The table named by the variable of a module ("I18N::" + name), or null.
LangTable *getLangTableForName(const char *moduleName);
// The core table (null when none, or when it was deleted).
LangTable *getCoreLangTable();
void setCoreLangTable(LangTable *table);
