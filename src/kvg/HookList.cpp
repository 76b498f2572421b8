#include "src/kvg/HookList.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"

namespace KVG {

namespace {

std::vector<HookList::Slot> &slots()
{
  static std::vector<HookList::Slot> list;
  return list;
}

std::set<std::string> &seams()
{
  static std::set<std::string> names;
  return names;
}

} // namespace

bool HookList::Declare(std::initializer_list<Slot> declared)
{
  slots().insert(slots().end(), declared.begin(), declared.end());
  return true;
}

bool HookList::DeclareSeams(std::initializer_list<const char *> names)
{
  seams().insert(names.begin(), names.end());
  return true;
}

std::vector<std::string> HookList::Seams() { return {seams().begin(), seams().end()}; }

std::vector<std::string> HookList::Names()
{
  std::vector<std::string> names;
  for (const Slot &slot : slots())
    names.emplace_back(slot.name);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> HookList::Unset()
{
  std::vector<std::string> names;
  std::set<std::string> declared;
  for (const Slot &slot : slots()) {
    declared.insert(slot.name);
    if (!seams().count(slot.name) && !slot.isSet(slot.address))
      names.emplace_back(slot.name);
  }
  // A seam that names no slot is a slip in its declaration.
  for (const std::string &seam : seams())
    if (!declared.count(seam))
      names.push_back(seam + "(not-a-slot)");
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace KVG

namespace {

const char *joined(const std::vector<std::string> &names)
{
  std::string text;
  for (const std::string &name : names)
    text += (text.empty() ? "" : " ") + name;
  char *result = Con::getReturnBuffer(U32(text.size() + 1));
  std::memcpy(result, text.c_str(), text.size() + 1);
  return result;
}

} // namespace

ConsoleFunction(kvgUnsetHooks, const char *, 1, 1, "kvgUnsetHooks() - the hook slots still empty")
{
  return joined(KVG::HookList::Unset());
}

ConsoleFunction(kvgHookSeams, const char *, 1, 1, "kvgHookSeams() - the hook slots that may stay empty")
{
  return joined(KVG::HookList::Seams());
}

ConsoleFunction(kvgHookCount, S32, 1, 1, "kvgHookCount() - the hook slots declared")
{
  return S32(KVG::HookList::Names().size());
}
