// Timed events: schedule, cancel and the event queries under a clock that
// only kvscriptAdvanceTime moves.
function note(%tag)
{
   echo("  ran " @ %tag @ " at " @ getSimTime());
}

echo("clock at start: " @ getSimTime());
%late = schedule(300, 0, note, "late");
%a = schedule(100, 0, note, "a");
%b = schedule(100, 0, note, "b");
%c = schedule(100, 0, note, "c");
echo("numbers rise: " @ (%a > %late) @ (%b == %a + 1) @ (%c == %b + 1));
echo("pending " @ isEventPending(%a) SPC "left " @ getEventTimeLeft(%late) SPC "duration " @ getScheduleDuration(%late));
kvscriptAdvanceTime(99);
echo("at 99 nothing ran; since start " @ getTimeSinceStart(%late) SPC "left " @ getEventTimeLeft(%late));
kvscriptAdvanceTime(1);
echo("after 100: a pending " @ isEventPending(%a) SPC "late pending " @ isEventPending(%late));
cancel(%late);
echo("cancelled: pending " @ isEventPending(%late) SPC "left " @ getEventTimeLeft(%late) SPC "duration " @ getScheduleDuration(%late));
cancel(%late);
cancel(999999);
kvscriptAdvanceTime(1000);
echo("clock " @ getSimTime());

// An event posted from an event for a time the running advance reaches runs
// in the same advance; one for the past runs at the next advance.
function chain(%n)
{
   note("chain " @ %n);
   if (%n < 3)
      schedule(10, 0, chain, %n + 1);
}
schedule(10, 0, chain, 1);
kvscriptAdvanceTime(25);
echo("advanced to " @ getSimTime());
kvscriptAdvanceTime(100);
%past = schedule(-500, 0, note, "past");
echo("past pending " @ isEventPending(%past));
kvscriptAdvanceTime(0);
echo("past pending after an advance " @ isEventPending(%past));

// Destinations: "0" and unknown objects; a method on an object.
echo("unknown object: " @ schedule(10, NoSuchObject, note, "never"));
echo("object 0: " @ (schedule(10, "0", note, "root") > 0));
%obj = new ScriptObject(Alarm) { class = "AlarmClass"; };
function AlarmClass::ring(%this, %what)
{
   echo("  " @ %this.getName() @ " rings " @ %what @ " at " @ getSimTime() @ ", this is the object: " @ (%this == Alarm.getId()));
}
%ring = Alarm.schedule(50, ring, "loudly");
%viaObject = schedule(60, Alarm, note, "through the alarm");
kvscriptAdvanceTime(60);

// Deleting the destination cancels its events.
%r1 = Alarm.schedule(50, ring, "never");
%r2 = schedule(50, Alarm, note, "never");
Alarm.delete();
echo("after delete: pending " @ isEventPending(%r1) @ isEventPending(%r2));
kvscriptAdvanceTime(100);
echo("clock " @ getSimTime());
