/*
 * Gathers the hook slots and seam names that static declarations register, and reports which slots
 * are still empty. Queries test each slot through its stored address when called, so a slot filled
 * after its declaration counts as set.
 */
#include "platform/hookList.h"

#include <algorithm>
#include <cstring>
#include <set>


namespace {

// A function-local static is built on first use, so a static initialiser in another file can
// declare slots however the files are ordered.
std::vector<HookList::Slot> &slots()
{
  static std::vector<HookList::Slot> list;
  return list;
}

std::set<std::string> &seamNames()
{
  static std::set<std::string> names;
  return names;
}

} // namespace

bool HookList::declare(std::initializer_list<Slot> declared)
{
  slots().insert(slots().end(), declared.begin(), declared.end());
  return true;
}

bool HookList::declareSeams(std::initializer_list<const char *> names)
{
  seamNames().insert(names.begin(), names.end());
  return true;
}

std::vector<std::string> HookList::seams() { return {seamNames().begin(), seamNames().end()}; }

std::vector<std::string> HookList::names()
{
  std::vector<std::string> names;
  for (const Slot &slot : slots())
    names.emplace_back(slot.name);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> HookList::unset()
{
  std::vector<std::string> names;
  std::set<std::string> declared;
  for (const Slot &slot : slots()) {
    declared.insert(slot.name);
    // Seams are skipped even when empty, but their names still entered declared above for the
    // check below.
    if (!seamNames().count(slot.name) && !slot.isSet(slot.address))
      names.emplace_back(slot.name);
  }
  // A seam that names no slot is a slip in its declaration.
  for (const std::string &seam : seamNames())
    if (!declared.count(seam))
      names.push_back(seam + "(not-a-slot)");
  std::sort(names.begin(), names.end());
  return names;
}
