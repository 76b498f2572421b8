// Records a journal ("record <file>") or plays one back ("play <file>"). The
// lines it prints depend on the time events of the run, and the lines typed
// into the console window reach it as console events: played back, the run
// prints the same.
enableWinConsole(true);
if ($Game::argv2 $= "record")
   saveJournal($Game::argv3);
else
   playJournal($Game::argv3);

function tick(%n)
{
   echo("T: tick " @ %n @ " sim " @ getSimTime() @ " clock " @ $Sim::Time);
   if (%n < 15)
      schedule(10, 0, tick, %n + 1);
   else
      quit();
}
// Scaled, the sim time of a frame is its real time times 1.5, truncated: how
// the real time fell into frames shows in the clock at each tick.
$timeScale = 1.5;

// The first frame carries the whole start-up time (up to 1024 ms, so up to
// 1536 ms of sim time): the ticks begin after it.
schedule(1600, 0, tick, 0);
