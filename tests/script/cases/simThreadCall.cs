// A call of a script function from another thread: the worker of a
// ThreadObject posts the call and waits; the main thread runs it when it
// advances the clock, not before.
function workerEntry()
{
   $entryRuns++;
   echo("  entry runs at " @ getSimTime() @ ", inside an advance: " @ $advancing);
   return "ignored";
}

%worker = new ThreadObject(Worker);
Worker.setEntryMethod("workerEntry");
Worker.setSleep(1);
kvscriptAdvanceTime(500);
Worker.start();

// Event number 1 is the worker's call: nothing else has been posted.
for (%spins = 0; !isEventPending(1) && %spins < 50000000; %spins++)
   %idle = 1;
echo("call queued: " @ isEventPending(1) SPC "ran before the advance: " @ ($entryRuns + 0));
$advancing = 1;
kvscriptAdvanceTime(0);
$advancing = 0;
echo("after the advance: queued " @ isEventPending(1) SPC "runs " @ $entryRuns);
Worker.delete();
