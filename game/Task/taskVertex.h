// KVG::TaskVertex: one step of a task graph as read from the task XML:
//
//   <vertex><name>build_farm</name><count>2</count>
//     <function_list><create><bldgtype>farm</bldgtype></create></function_list>
//   </vertex>
//
// Function words and info-tag words go through the scripts
// (StringToFunctionType, StringToInfoTag); unknown ones are reported by an
// alert naming the vertex and the XML line, and skipped. Functions of one
// type keep their document order and are numbered within the type from 0;
// so are the values of one tag within a function.
#pragma once

#include <map>
#include <memory>

#include "game/Task/taskTypes.h"
#include "game/Utilities/graph.h"
#include "src/kvg/KVString.h"

namespace KVG {

class XMLElement;

class TaskVertex {
public:
  typedef std::multimap<S32, KVString> Function;
  typedef std::multimap<S32, Function> FunctionMap;

  TaskVertex();
  TaskVertex(const TaskVertex &other);
  TaskVertex &operator=(const TaskVertex &other);
  virtual ~TaskVertex();

  void ReadXML(const XMLElement *element);

  const KVString &GetName() const { return mName; }
  void SetName(const KVString &name) { mName = name; }
  S32 GetCount() const { return mCount; }
  void SetCount(S32 count) { mCount = count; }
  FunctionMap *GetFunctionMap() const { return mFunctions.get(); }
  // Adds an instance of the type; null without a function map.
  Function *AddFunction(S32 type);

  bool GetFunctionTypes(FunctionTypeList &list) const;
  bool HasFunctionType(S32 type) const;
  S32 GetFunctionCount(S32 type) const;
  const Function *FindFunction(S32 type, S32 index) const;
  bool GetInfoTags(S32 type, S32 index, InfoTypeList &list) const;
  S32 GetInfoCount(S32 type, S32 index, S32 tag) const;
  const KVString *FindInfo(S32 type, S32 index, S32 tag, S32 tagIndex) const;
  bool GetInfoValue(S32 type, S32 index, S32 tag, S32 tagIndex, KVString &out) const;

private:
  KVString mName;
  S32 mCount;
  std::unique_ptr<FunctionMap> mFunctions;
};

typedef Graph<TaskVertex, DefBundle> TaskGraph;
template <> inline const char *GraphVertexClassName<TaskVertex>() { return "KVG::TaskVertex"; }

} // namespace KVG
