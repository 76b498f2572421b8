// Client of the orders over UDP: once the server's objects have come, its
// orders go through the command state tracker; each answer comes to
// onCmdResponse and sends the next order of the list.
enableWinConsole(true);
setNetPort(0);
kvgBuildObjectSystem();
kvgBuildMessageRouter();
kvgRegisterObjectMsgs();
kvgBuildObjectDatabase();
kvgBuildCommandSystem(false);
kvgStartCommandSystem();

// The ghost of the game object that stood at x when the server began (the
// connection holds its ghosts).
function ghostAt(%x)
{
   for (%i = 0; %i < ServerConnection.getCount(); %i++)
   {
      %g = ServerConnection.getObject(%i);
      if (%g.getClassName() $= "KVGameObj" && mAbs(getWord(%g.getPosition(), 0) - %x) < 0.01)
         return %g;
   }
   return 0;
}

function clientCmdKinds(%hut, %palace)
{
   $hut = %hut;
   $palace = %palace;
}

function GameConnection::onConnectionAccepted(%this) { echo("C: accepted"); }
// The ghost-always objects are all in before the control object, and the
// kinds' ids before either.
function GameConnection::initialControlSet(%this)
{
   $own1 = ghostAt(1);
   $own2 = ghostAt(2);
   $other = ghostAt(3);
   if (!$own1 || !$own2 || !$other || $hut $= "")
   {
      echo("C: ghosts missing");
      quit();
      return;
   }
   echo("C: ghosts");
   $step = 0;
   nextOrder();
}

function order(%command, %point, %kind, %objects)
{
   %list = new KVGameObjList();
   for (%i = 0; %i < getWordCount(%objects); %i++)
      %list.AddObject(getWord(%objects, %i));
   CmdStateTracker.setCommand(%command);
   CmdStateTracker.setLocTarget(%point);
   CmdStateTracker.setBuildKind(%kind);
   CmdStateTracker.setSelection(%list);
   CmdStateTracker.sendCmdRequest();
   CmdStateTracker.clearSelection();
   %list.delete();
}

function nextOrder()
{
   $step++;
   switch ($step)
   {
      case 1: order($CSC_MOVE, "20.25 30.5 0", 0, $own1 SPC $own2);
      case 2: order($CSC_MOVE, "60 60 0", 0, $other);
      case 3: order($CSC_MOVE, "70 70 0", 0, $own1 SPC $other);
      case 4: order($CSC_BUILD, "-50.75 12.5 0", $hut, "");
      case 5: order($CSC_BUILD, "80 -80 0", $palace, "");
      case 6: order($CSC_BUILD, "42 41 0", $hut, "");
      case 7: order($CSC_BUILD, "-50 15 0", $hut, "");
      // As team 2 the client commands neither team 1's settlers nor the
      // town's stock.
      case 8:
         commandToServer('Team', 2);
         order($CSC_BUILD, "100 100 0", $hut, "");
      case 9: order($CSC_MOVE, "5 5 0", 0, $own2);
      default:
         echo("C: own1 at " @ $own1.getPosition() @ ", other at " @ $other.getPosition());
         ServerConnection.delete("client done");
         quit();
   }
}

function CmdStateTracker::onCmdResponse(%this, %success)
{
   echo("C: answer " @ $step @ " " @ %success);
   nextOrder();
}

%c = new GameConnection(ServerConnection);
%c.setConnectArgs("player");
%c.connect("IP:127.0.0.1:" @ $Game::argv2);
schedule(90000, 0, quit);
