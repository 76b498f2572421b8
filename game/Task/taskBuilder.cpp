/*
 * Turns the children of an XML element into task graphs and adds them to the graph manager by
 * name. The builder keeps the hash of each added name and deletes those graphs itself, in
 * DeleteGraphs or on destruction. A graph that fails to build or is refused by the manager is
 * deleted at once.
 */
#include "game/Task/taskBuilder.h"

#include "console/core/consoleRegistration.h"
#include "game/Task/taskManager.h"
#include "game/Task/taskVertex.h"
#include "game/Utilities/GameApp.h"
#include "game/Utilities/XMLSettings.h"
#include "game/Utilities/exceptionHandler.h"
#include "game/Utilities/graphBuilder.h"
#include "game/Utilities/graphManager.h"
#include "game/Utilities/kvStringTable.h"

namespace KVG {

IMPLEMENT_CONOBJECT(TaskBuilder);

TaskBuilder::~TaskBuilder() { DeleteGraphs(); }

void TaskBuilder::BuildTaskList(const XMLElement *element)
{
  if (!element)
    return;
  // The list ends at a task that does not build; the console says which.
  S32 i = 0;
  // The index lives outside the try block so the handler can report it; it counts from 0, so 3 is
  // the fourth child.
  try {
    for (; i < element->GetChildCount(); i++)
      BuildTask(element->GetChildAt(i));
  } catch (Exception *e) {
    Con::errorf("TaskBuilder: task graph %d of the task list does not build (%s); the list ends there.", i,
                e->GetInnermostMessage().CStr());
    ExceptionHandler::GetSingleton()->InterpretException(
        NewWrappedException("KVG::TaskBuilder::BuildTaskList", __FILE__, e));
  }
}

void TaskBuilder::BuildTask(const XMLElement *element)
{
  if (!element)
    return;
  TaskGraph *graph = nullptr;
  try {
    graph = new TaskGraph(0);
    GraphBuilder builder;
    builder.BuildGraph(element, graph);
  } catch (Exception *e) {
    // The partly built graph is freed before the exception goes on to BuildTaskList, which ends
    // the list there.
    delete graph;
    KVG_RETHROW("KVG::TaskBuilder::BuildTask", e);
  }
  // A refused graph raises no exception, so the list continues with the next task.
  if (!GraphManager::GetSingleton()->AddGraph(graph->GetName().CStr(), graph)) {
    Con::printf("Unable to add task graph to graph manager. Task Name: %s", graph->GetName().CStr());
    delete graph;
    return;
  }
  mGraphIds.insert(HashString(graph->GetName().CStr()));
}

void TaskBuilder::DeleteGraphs()
{
  GraphManager *manager = GraphManager::GetSingleton();
  for (U32 id : mGraphIds)
    if (GraphBase *graph = manager->GetGraph(id)) {
      // Removed from the manager before deletion, so the manager is not left with a dangling
      // pointer. A graph it no longer has is skipped.
      manager->RemoveGraph(id, graph);
      delete graph;
    }
  mGraphIds.clear();
}

} // namespace KVG

using namespace KVG;

ConsoleFunction(KVGBuildTaskBuilder, void, 1, 1, "") { TaskManager::GetSingleton()->BuildBuilder(); }

ConsoleFunction(KVGShutdownTaskBuilder, void, 1, 1, "") { TaskManager::GetSingleton()->ShutdownBuilder(); }

ConsoleMethod(TaskBuilder, buildTaskList, void, 3, 3, "")
{
  if (!gXMLSettings)
    return;
  if (const XMLElement *element = gXMLSettings->GetElement(argv[2]))
    object->BuildTaskList(element);
}
