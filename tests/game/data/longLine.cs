// A listener of the game takes a connection from the game itself, whose peer
// sends a line of more than 65,536 bytes: that connection is closed and says
// so once. A second connection then stays open, and quit() ends the game
// with it, the listener and the closed one's peer still there.
enableWinConsole(true);
$accepted = 0;
$lines = 0;
new TCPObject(Listener);
Listener.listen($Game::argv2);
new TCPObject(Sender);
Sender.connect("127.0.0.1:" @ $Game::argv2);

function Listener::onConnectRequest(%this, %address, %socket)
{
   $accepted++;
   if ($accepted == 1)
      new TCPObject(Conn, %socket);
   else
   {
      new TCPObject(Kept, %socket);
      echo("L: kept open");
      schedule(100, 0, "finish");
   }
}
function Conn::onLine(%this, %line)
{
   $lines++;
   echo("L: line " @ getSubStr(%line, 0, 16));
}
function Conn::onDisconnect(%this)
{
   echo("L: closed after " @ $lines @ " lines");
   new TCPObject(Idle);
   Idle.connect("127.0.0.1:" @ $Game::argv2);
}
function Sender::onConnected(%this)
{
   %long = "x";
   for (%i = 0; %i < 17; %i++)
      %long = %long @ %long;
   %this.send("first\n");
   %this.send(%long);
   %this.send(%long);
   %this.send(%long @ "\n");
}
function Sender::onConnectFailed(%this)
{
   echo("L: no connection");
   quit();
}
function finish()
{
   echo("L: quitting");
   quit();
}
