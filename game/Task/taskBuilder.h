// KVG::TaskBuilder (script class "TaskBuilder"): builds the task graphs of
// a settings list, registers each with the graph manager under its name
// and owns the ones it registered: deleting the builder unregisters and
// deletes them, so the same list can be built again.
#pragma once

#include <set>

#include "console/sim/simBase.h"

namespace KVG {

class XMLElement;

class TaskBuilder : public SimObject {
  typedef SimObject Parent;

public:
  TaskBuilder() = default;
  ~TaskBuilder() override;
  DECLARE_CONOBJECT(TaskBuilder);

  // Every child a task; the first error ends the list and goes to the
  // exception handler.
  void BuildTaskList(const XMLElement *element);
  // Throws the graph builder's errors, wrapped.
  void BuildTask(const XMLElement *element);
  void DeleteGraphs();
  const std::set<U32> &GetGraphIds() const { return mGraphIds; }

private:
  std::set<U32> mGraphIds;
};

} // namespace KVG
