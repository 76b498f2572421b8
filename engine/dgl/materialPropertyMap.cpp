/*
 * Turns the words of a script call into one entry of a vector and finds entries again by name.
 * addMaterialMapping looks up the map object and passes its arguments on; addMapping finds or
 * appends the entry and parses each property by its prefix. Names are compared without regard to
 * case in a linear search, which addMapping uses as well, so a name has one entry at most.
 */
#include "dgl/materialPropertyMap.h"

#include "console/core/consoleRegistration.h"
#include "console/sim/simBase.h"
#include "core/stringTable.h"
#include "math/mMathFn.h"
#include "platform/platform.h"

IMPLEMENT_CONOBJECT(MaterialPropertyMap);

namespace {

// Longest word of a "color:" property.
constexpr U32 c_maxWord = 255;

const char *skipBlanks(const char *text)
{
  while (*text == ' ' || *text == '\t')
    text++;
  return text;
}

// The text after a property's prefix when arg starts with it (case-sensitive).
const char *afterPrefix(const char *arg, const char *prefix)
{
  const dsize_t n = dStrlen(prefix);
  return dStrncmp(arg, prefix, n) == 0 ? arg + n : nullptr;
}

// Copies the word at text (up to a space, a tab or the end, cut to
// c_maxWord characters); returns the text after it.
const char *readWord(const char *text, char word[c_maxWord + 1])
{
  U32 n = 0;
  while (*text && *text != ' ' && *text != '\t') {
    if (n < c_maxWord)
      word[n++] = *text;
    // Characters past the limit are skipped rather than stored, so the next word still starts in
    // the right place.
    text++;
  }
  word[n] = 0;
  return text;
}

void parseColors(const char *text, ColorF colors[2])
{
  // Missing words count as 0. "0.2 0.3 0.4 1 0.5" gives both colours the same red, green and blue,
  // with alpha 1 in the first and 0.5 in the second.
  F32 values[5] = {};
  text = skipBlanks(text);
  for (F32 &value : values) {
    char word[c_maxWord + 1];
    text = skipBlanks(readWord(text, word));
    value = word[0] ? F32(dAtof(word)) : 0.0f;
  }
  colors[0] = ColorF(values[0], values[1], values[2], values[3]);
  colors[1] = ColorF(values[0], values[1], values[2], values[4]);
}

} // namespace

MaterialPropertyMap::MaterialPropertyMap() = default;
MaterialPropertyMap::~MaterialPropertyMap() = default;

const MaterialPropertyMap::MaterialPropertyEntry *MaterialPropertyMap::getMapEntry(const char *name) const
{
  const S32 index = getIndexFromName(name);
  // The pointer leads into the vector, so adding another mapping may make it stale.
  return index < 0 ? nullptr : &mEntries[U32(index)];
}

S32 MaterialPropertyMap::getIndexFromName(const char *name) const
{
  if (!name)
    return -1;
  for (S32 i = 0; i < mEntries.size(); i++) {
    if (dStricmp(mEntries[U32(i)].name, name) == 0)
      return i;
  }
  return -1;
}

bool MaterialPropertyMap::addMapping(S32 argc, const char **argv)
{
  if (argc < 1 || !argv[0])
    return true;
  const StringTableEntry name = StringTable->insert(argv[0]);
  MaterialPropertyEntry *entry;
  const S32 index = getIndexFromName(name);
  if (index >= 0) {
    Con::warnf("Warning, overwriting material properties for: %s", name);
    entry = &mEntries[U32(index)];
  } else {
    entry = &mEntries.push_back(MaterialPropertyEntry());
  }
  entry->name = name;
  // Only the two map names are reset; the factor, sound and colours of an existing entry stay
  // until an argument sets them.
  entry->detailMapName = nullptr;
  entry->environMapName = nullptr;

  for (S32 i = 1; i < argc; i++) {
    const char *arg = argv[i];
    const char *rest;
    if ((rest = afterPrefix(arg, "detail:")) != nullptr) {
      entry->detailMapName = StringTable->insert(skipBlanks(rest));
    } else if ((rest = afterPrefix(arg, "environment:")) != nullptr) {
      rest = skipBlanks(rest);
      // For "environment: chrome 0.25" the name is "chrome" and the factor 0.25; without a space
      // the whole rest is the name.
      const char *space = dStrchr(rest, ' ');
      if (space) {
        entry->environMapName = StringTable->insertn(rest, S32(getMin(U32(space - rest), 255u)));
        entry->environFactor = F32(dAtof(space + 1));
      } else {
        entry->environMapName = StringTable->insert(rest);
        entry->environFactor = 0.0f;
      }
    } else if ((rest = afterPrefix(arg, "color:")) != nullptr) {
      parseColors(rest, entry->colors);
    } else if ((rest = afterPrefix(arg, "sound:")) != nullptr) {
      char word[c_maxWord + 1];
      readWord(skipBlanks(rest), word);
      entry->sound = dAtoi(word);
    } else if (arg[0]) {
      Con::warnf("Warning, misunderstood material parameter: %s in materialEntry %s", arg, name);
    }
  }
  return true;
}

ConsoleFunction(addMaterialMapping, bool, 2, 99, "")
{
  MaterialPropertyMap *map = nullptr;
  if (!Sim::findObject("MaterialPropertyMap", map)) {
    Con::errorf("Error, cannot find the global material map object");
    return false;
  }
  // The first argument is the function's own name; dropping it puts the material name at argv[0].
  return map->addMapping(argc - 1, argv + 1);
}
