// Wildcard searches over the catalogue: every entry's joined name is offered
// to the matcher, in the order of the list of all entries.
#include "core/findMatch.h"
#include "core/resManager.h"
#include "platform/platform.h"

static constexpr U32 NameBufferSize = 1024;
static constexpr U32 MatchNamesSize = 16 * 1024;
static constexpr U32 MatchNamesLimit = 16379; // characters the names may take in all

// directory + "/" + name, or the name alone; false when it does not fit.
static bool joinName(char *out, U32 size, const ResourceObject *obj)
{
  S32 n = obj->path ? dSprintf(out, size, "%s/%s", obj->path, obj->name) : dSprintf(out, size, "%s", obj->name);
  return n >= 0 && static_cast<U32>(n) < size;
}

template <class Test>
ResourceObject *ResManager::findMatchWith(Test test, const char **fileName, ResourceObject *after)
{
  static char buffer[NameBufferSize];
  ResourceObject *walk = after ? after->nextResource : mResourceList.nextResource;
  for (; walk && walk != &mResourceList; walk = walk->nextResource) {
    if (joinName(buffer, sizeof(buffer), walk) && test(buffer)) {
      *fileName = buffer;
      return walk;
    }
  }
  return nullptr;
}

ResourceObject *ResManager::findMatch(const char *expression, const char **fileName, ResourceObject *after)
{
  auto test = [expression](const char *name) { return FindMatch::isMatch(expression, name, false); };
  return findMatchWith(test, fileName, after);
}

ResourceObject *ResManager::findMatchAny(const char *expressions, const char **fileName, ResourceObject *after)
{
  auto test = [expressions](const char *name) { return FindMatch::isMatchAny(expressions, name, false); };
  return findMatchWith(test, fileName, after);
}

S32 ResManager::findMatches(FindMatch *matcher)
{
  static char names[MatchNamesSize];
  U32 used = 0;
  for (ResourceObject *walk = mResourceList.nextResource; walk != &mResourceList; walk = walk->nextResource) {
    char name[NameBufferSize];
    if (!joinName(name, sizeof(name), walk))
      continue;
    U32 length = dStrlen(name) + 1;
    if (used + length > MatchNamesLimit)
      break;
    dMemcpy(names + used, name, length);
    if (matcher->findMatch(names + used))
      used += length; // a matched name keeps its place
  }
  return static_cast<S32>(matcher->numMatches());
}
