// Script functions of the task manager.
#include <cstdio>

#include "console/builtins/builtinSupport.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/Task/graphDB.h"
#include "game/Task/taskListener.h"
#include "game/Task/taskManager.h"
#include "game/Task/taskVertexState.h"
#include "game/Utilities/XMLSettings.h"
#include "game/Utilities/kvStringTable.h"
#include "platform/platform.h"

using namespace KVG;

namespace {

TaskManager *Tasks() { return TaskManager::GetSingleton(); }

// Looks the path up in the settings and treats each child of the element found there as one task
// entry. The text of the entry's "name" child is hashed to the task id and paused or unpaused.
// Entries without a name are skipped, and missing settings or an unknown path change nothing.
void PauseList(const char *path, bool pause)
{
  if (!gXMLSettings)
    return;
  const XMLElement *list = gXMLSettings->FindElement(path);
  if (!list)
    return;
  for (S32 i = 0; i < list->GetChildCount(); i++)
    if (const XMLElement *name = list->GetChildAt(i)->FindChild("name"))
      Tasks()->PauseTask(HashString(name->GetText().CStr()), pause);
}

} // namespace

ConsoleFunction(KVGBuildTaskManager, void, 2, 2, "") { Tasks()->Build(dAtob(argv[1])); }
ConsoleFunction(KVGShutdownTaskManager, void, 1, 1, "") { Tasks()->Shutdown(); }
ConsoleFunction(KVGClearGeneralTasks, void, 1, 1, "") { Tasks()->ClearGeneralTasks(); }
// argc counts the function name too, so argc > 2 means that the optional flag was given. Left out,
// it is passed as false and argv[2] is not read.
ConsoleFunction(KVGActivateTask, void, 2, 3, "") { Tasks()->ActivateKVTask(HashString(argv[1]), argc > 2 && dAtob(argv[2])); }
ConsoleFunction(KVGDeactivateTask, void, 2, 2, "") { Tasks()->ScheduleDeactivation(HashString(argv[1])); }
ConsoleFunction(KVGCompleteTask, void, 2, 2, "") { Tasks()->CompleteTask(HashString(argv[1])); }
ConsoleFunction(KVGIsTaskComplete, bool, 2, 2, "") { return Tasks()->IsTaskComplete(HashString(argv[1])); }
ConsoleFunction(KVGIsTaskRunning, bool, 2, 2, "") { return Tasks()->IsTaskRunning(HashString(argv[1])); }
ConsoleFunction(KVGPauseTask, void, 2, 2, "") { Tasks()->PauseTask(HashString(argv[1]), true); }
ConsoleFunction(KVGUnPauseTask, void, 2, 2, "") { Tasks()->PauseTask(HashString(argv[1]), false); }
ConsoleFunction(KVGPauseTaskList, void, 2, 2, "") { PauseList(argv[1], true); }
ConsoleFunction(KVGUnPauseTaskList, void, 2, 2, "") { PauseList(argv[1], false); }

ConsoleFunction(KVGGetTaskId, const char *, 2, 2, "")
{
  // 16 bytes hold the longest signed 32-bit text, "-2147483648", which takes 11 characters and a
  // terminator.
  char *buffer = Con::getReturnBuffer(16);
  // The hash is printed as a signed number: 0xFFFFFFFF becomes "-1". KVGGetTaskStringKey reads
  // this form back, because it casts the parsed integer to U32 again.
  std::snprintf(buffer, 16, "%d", static_cast<int>(static_cast<S32>(HashString(argv[1]))));
  return buffer;
}

ConsoleFunction(KVGGetTaskVertexId, S32, 2, 2, "")
{
  // The cast gives null for an object of another class as well as for a name that finds nothing,
  // so both answer 0.
  TaskVertexState *state = dynamic_cast<TaskVertexState *>(Sim::findObject(argv[1]));
  return state ? static_cast<S32>(state->getId()) : 0;
}

ConsoleFunction(KVGAddTaskStr, void, 3, 3, "")
{
  KVStringTable *table = Tasks()->GetStringTable();
  // Without a string table the call does nothing and gives no warning. The warning is for a
  // refused insert and shows the text, not the name it was to go under.
  if (table && !table->Insert(argv[1], argv[2]))
    Con::warnf("Unable to add string to task string table: %s", argv[2]);
}

ConsoleFunction(KVGRemoveTaskStr, void, 2, 2, "")
{
  if (KVStringTable *table = Tasks()->GetStringTable())
    table->RemoveByName(argv[1]);
}

ConsoleFunction(KVGGetTaskStringKey, const char *, 2, 2, "")
{
  const char *name = "";
  KVStringTable *table = Tasks()->GetStringTable();
  // The argument is the numeric key, not a name. A missing table and an unknown key both give the
  // empty string.
  if (!table || !table->GetKeyName(static_cast<U32>(dAtoi(argv[1])), name))
    return "";
  return Con::returnText(name);
}

ConsoleFunction(KVGGetTaskString, const char *, 2, 2, "")
{
  const char *text = "";
  KVStringTable *table = Tasks()->GetStringTable();
  if (!table || !table->GetTextByName(argv[1], text))
    return "";
  return Con::returnText(text);
}

ConsoleFunction(ShowActiveTasks, void, 1, 2, "")
{
  GraphDB *general = Tasks()->GetGeneralDB();
  if (!general)
    return;
  // The second database is printed only when the general one returned true and the script passed a
  // true flag. The argument count is tested before argv[1] is read, since the flag may be left
  // out.
  if (general->PrintGraphs(false) && argc > 1 && dAtob(argv[1]) && Tasks()->GetSecondDB())
    Tasks()->GetSecondDB()->PrintGraphs(true);
}

ConsoleFunction(ShowActiveVertices, void, 2, 2, "")
{
  GraphDB *general = Tasks()->GetGeneralDB();
  U32 id = HashString(argv[1]);
  // As in ShowActiveTasks, a false result from the general database ends the output before the
  // second one is asked.
  if (general && general->PrintVertices(id, true) && Tasks()->GetSecondDB())
    Tasks()->GetSecondDB()->PrintVertices(id, true);
}

ConsoleFunction(PopQueuedDialogMessage, void, 1, 1, "")
{
  if (TaskListener *listener = Tasks()->GetListener())
    listener->PopQueuedDialogMessages();
}
