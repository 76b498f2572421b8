// A task list with a malformed graph, and a state that answers in its
// vertex's namespace (run by runKvgame.cmake, case "task-rows", in a game
// folder whose game/xml holds tasks/tasks.xml). Every row prints "R: ...".
enableWinConsole(true);
for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
   kvgLoadXML();
KVGBuildTaskManager(true);
KVGBuildTaskManager(false);
KVGBuildTaskBuilder();
TaskBuilder.buildTaskList("tasks");
KVGActivateTask(RowAfter);
echo("R: running after the broken graph " @ KVGIsTaskRunning(RowAfter));

function TaskVertexState::OnEnter(%this) { $R::log = $R::log @ "enter:" @ %this.getName() @ " "; }
function row_x::OnEnter(%this) { $R::log = $R::log @ "own-enter "; Parent::OnEnter(%this); }
function row_x::OnUpdate(%this, %dt) { $R::log = $R::log @ "own-update "; }
KVGActivateTask(RowLoop);
echo("R: loop running " @ KVGIsTaskRunning(RowLoop));
TaskModifier.strMarkVertex(RowLoop, row_x, $TSV_AVAIL);
$R::start = $Sim::Time;
// Waits for the state's first update; a bound of a minute of game time.
function watch()
{
   if (strstr($R::log, "own-update") >= 0 || $Sim::Time - $R::start > 60)
   {
      echo("R: log " @ getWords($R::log, 0, 2));
      echo("R: done");
      quit();
      return;
   }
   schedule(10, 0, watch);
}
watch();
