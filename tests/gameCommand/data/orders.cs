// The command system of both sides in the game over its local connection: a
// move order to a point reaches the server's listener and its answer comes
// back; an order nobody listens to is answered false, and so is one of an
// unknown command, which keeps the connection (run by ../runOrders.cmake).
enableWinConsole(true);
for (%i = 0; %i <= kvgXMLLoadCount(); %i++)
   kvgLoadXML();
// The input state machine waits, then selects once an order is sent.
function CmdWait::OnUpdate(%this) { return $ordered ? $CSWI_SELECT : $CSWI_WAIT; }
function CmdSelect::OnUpdate(%this) { return $CSSI_SELECT; }
kvgBuildObjectSystem();
kvgBuildMessageRouter();
new GameConnection(ServerConnection);
echo("O: connect [" @ ServerConnection.connectLocal() @ "]");
kvgBuildCommandSystem(true);
kvgBuildCommandSystem(false);
kvgStartCommandSystem();

function onMoveOrder(%target, %list, %connection)
{
   echo("O: move to " @ %target @ " for " @ %list.GetSize() @ " over " @ (%connection == LocalClientConnection.getId()));
   return 1;
}
CmdDispatcher.notifyOnCmdRequest($CSC_MOVE, onMoveOrder);

function order(%command)
{
   if (!isObject(Selection))
      new KVGameObjList(Selection);
   CmdStateTracker.clearCmdResponse();
   CmdStateTracker.setCommand(%command);
   CmdStateTracker.setLocTarget("10 20 0");
   CmdStateTracker.setSelection(Selection);
   CmdStateTracker.sendCmdRequest();
   $ordered = true;
}

function poll(%step, %tries)
{
   if (%tries > 500)
   {
      echo("O: no answer");
      quit();
      return;
   }
   if (!CmdStateTracker.cmdResponseReceived())
   {
      schedule(10, 0, poll, %step, %tries + 1);
      return;
   }
   echo("O: answer " @ %step @ " " @ CmdStateTracker.cmdRequestSuccess() @ " in state " @
        CmdStateTracker.isInState($CSS_SELECT));
   // Then a command id above the last one, refused with its answer, and a
   // move again over the same connection.
   %next = %step == 1 ? $CSC_ATTACK : (%step == 2 ? 15 : (%step == 3 ? $CSC_MOVE : ""));
   if (%next !$= "")
   {
      order(%next);
      schedule(10, 0, poll, %step + 1, 0);
      return;
   }
   echo("O: still connected " @ isObject(LocalClientConnection) @ isObject(ServerConnection));
   kvgShutdownCommandSystem();
   quit();
}
order($CSC_MOVE);
poll(1, 0);
