// Opens the telnet console and the debugger on the ports named by the second
// and third command-line words; the game then runs its frames until a remote
// client ends it.
enableWinConsole(true);
$Con::Prompt = "kv> ";
telnetSetParameters($Game::argv2, "full-pw", "read-pw");
dbgSetParameters($Game::argv3, "dbg-pw");
echo("R: listening");

function onExit()
{
   echo("R: exit");
}
