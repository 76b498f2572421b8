/*
 * Builds a task vertex from XML and answers queries about it. The data is a two-level multimap:
 * function type to function instance, and inside an instance info tag to text. ReadXML fills it
 * through AddFunction; the queries reach an entry by type and index, then by tag and tag index,
 * with FindFunction and FindInfo doing the walk. The map pointer can be null when its allocation
 * fails, so code that uses it tests for that first.
 */
#include "game/Task/taskVertex.h"

#include <new>

#include "console/core/console.h"
#include "game/Utilities/GameApp.h"
#include "game/Utilities/XMLElement.h"

namespace KVG {

namespace {

void AlertBadContent(const char *what, const KVString &vertex, const XMLElement *element)
{
  KVString text = KVString(what) + "\nVertex name: " + vertex + "\nLine: " + KVString() + element->GetLine();
  if (gGameApp)
    gGameApp->Alert(text);
  else
    Con::errorf("%s", text.CStr());
}

} // namespace

TaskVertex::TaskVertex() : mCount(1), mFunctions(new (std::nothrow) FunctionMap) {}

// The map belongs to one vertex, so a copy gets a map of its own and later changes to either do
// not show in the other.
TaskVertex::TaskVertex(const TaskVertex &other)
    : mName(other.mName), mCount(other.mCount),
      mFunctions(other.mFunctions ? new (std::nothrow) FunctionMap(*other.mFunctions) : nullptr)
{
}

TaskVertex &TaskVertex::operator=(const TaskVertex &other)
{
  if (this != &other) {
    mName = other.mName;
    mCount = other.mCount;
    mFunctions.reset(other.mFunctions ? new (std::nothrow) FunctionMap(*other.mFunctions) : nullptr);
  }
  return *this;
}

TaskVertex::~TaskVertex() = default;

TaskVertex::Function *TaskVertex::AddFunction(S32 type)
{
  if (!mFunctions)
    return nullptr;
  // Equal keys keep their insertion order in a multimap, which gives the numbering within a type.
  // The pointer stays valid while further functions are added, as map nodes do not move.
  return &mFunctions->emplace(type, Function())->second;
}

// Absent elements leave the current name or count alone, and functions are added to those already
// there, so reading twice into one vertex doubles its functions.
void TaskVertex::ReadXML(const XMLElement *element)
{
  if (const XMLElement *name = element->FindChild("name"))
    mName = name->GetText();
  if (const XMLElement *count = element->FindChild("count"))
    mCount = count->GetInt();
  const XMLElement *list = element->FindChild("function_list");
  if (!list)
    return;
  for (S32 i = 0; i < list->GetChildCount(); i++) {
    const XMLElement *functionElement = list->GetChildAt(i);
    S32 type = StringToFunctionType(functionElement->GetName().CStr());
    if (type < 0) {
      AlertBadContent("Vertex function type specified is invalid", mName, functionElement);
      continue;
    }
    Function *function = AddFunction(type);
    if (!function)
      return;
    for (S32 j = 0; j < functionElement->GetChildCount(); j++) {
      const XMLElement *info = functionElement->GetChildAt(j);
      S32 tag = StringToInfoTag(info->GetName().CStr());
      if (tag < 0) {
        AlertBadContent("Vertex info pair tag specified is invalid", mName, info);
        continue;
      }
      KVString text = info->GetText();
      // The same text twice under one tag is stored once, while different texts stay side by side:
      // bldgtype farm, farm, mill leaves farm and mill.
      bool present = false;
      auto range = function->equal_range(tag);
      for (auto it = range.first; it != range.second; ++it)
        if (it->second == text)
          present = true;
      if (!present)
        function->emplace(tag, text);
    }
  }
}

bool TaskVertex::GetFunctionTypes(FunctionTypeList &list) const
{
  list.Clear();
  if (!mFunctions)
    return false;
  // upper_bound jumps past the entries with the same key, so a vertex with two creates and one
  // zone, keys 1, 1, 3, lists 1 and 3.
  for (auto it = mFunctions->begin(); it != mFunctions->end(); it = mFunctions->upper_bound(it->first))
    list.Add(static_cast<eTaskSysFunctions>(it->first));
  return true;
}

bool TaskVertex::HasFunctionType(S32 type) const { return mFunctions && mFunctions->count(type) != 0; }

S32 TaskVertex::GetFunctionCount(S32 type) const
{
  return mFunctions ? static_cast<S32>(mFunctions->count(type)) : 0;
}

const TaskVertex::Function *TaskVertex::FindFunction(S32 type, S32 index) const
{
  if (!mFunctions || index < 0)
    return nullptr;
  auto range = mFunctions->equal_range(type);
  // index counts down to the wanted entry: with two creates, index 1 drops to 0 at the second one,
  // while index 2 runs off the range and gives null.
  for (auto it = range.first; it != range.second; ++it, --index)
    if (index == 0)
      return &it->second;
  return nullptr;
}

bool TaskVertex::GetInfoTags(S32 type, S32 index, InfoTypeList &list) const
{
  list.Clear();
  const Function *function = FindFunction(type, index);
  if (!function)
    return false;
  for (auto it = function->begin(); it != function->end(); it = function->upper_bound(it->first))
    list.Add(static_cast<eTaskSysInfoTags>(it->first));
  return true;
}

S32 TaskVertex::GetInfoCount(S32 type, S32 index, S32 tag) const
{
  const Function *function = FindFunction(type, index);
  return function ? static_cast<S32>(function->count(tag)) : 0;
}

const KVString *TaskVertex::FindInfo(S32 type, S32 index, S32 tag, S32 tagIndex) const
{
  const Function *function = FindFunction(type, index);
  if (!function || tagIndex < 0)
    return nullptr;
  auto range = function->equal_range(tag);
  for (auto it = range.first; it != range.second; ++it, --tagIndex)
    if (tagIndex == 0)
      return &it->second;
  return nullptr;
}

bool TaskVertex::GetInfoValue(S32 type, S32 index, S32 tag, S32 tagIndex, KVString &out) const
{
  out.Clear();
  const KVString *value = FindInfo(type, index, tag, tagIndex);
  if (!value)
    return false;
  out = *value;
  return true;
}

} // namespace KVG
