// Calls made from the same site again and again: what a site found before
// gives way when functions are redefined, packages switch or the object is
// of another class; numbers passed to script functions read as their texts.
function Box::tag(%this) { return "box"; }
function Crate::tag(%this) { return "crate"; }
function Box::inner(%this) { return "box inner"; }
function Crate::inner(%this) { return "crate inner " @ Parent::inner(%this); }
function ScriptObject::inner(%this) { return "object inner"; }
%box = new ScriptObject() { class = "Box"; };
%crate = new ScriptObject() { class = "Crate"; };
%line = "";
for (%i = 0; %i < 4; %i++)
{
   %o = %i % 2 ? %crate : %box;
   %line = %line SPC %o.tag() @ "/" @ %o.inner();
}
echo("alternating:" @ %line);
function tagOf(%o) { return %o.tag(); }
echo("before " @ tagOf(%box));
function Box::tag(%this) { return "new box"; }
echo("redefined " @ tagOf(%box));
package Shout { function Box::tag(%this) { return "BOX " @ Parent::tag(%this); } };
activatePackage(Shout);
echo("package " @ tagOf(%box));
deactivatePackage(Shout);
echo("no package " @ tagOf(%box));
function ScriptObject::inner(%this) { return "object inner again"; }
echo("parent redefined " @ %crate.inner());

function show(%n, %m) { return "[" @ %n @ "|" @ %n + 0 @ "|" @ %n % 1000 @ "|" @ %m @ "]"; }
echo("numbers " @ show(999999, -999999) @ show(999999 + 1, -1000000) @ show(0 * -1, -0.0) @ show(2.5 - 0.5, 1 / 4));
echo("integers " @ show(2147483647 | 0, -2147483647 - 1 | 0) @ show(7 % 3, 1 << 31));
echo("big " @ show(123456789 * 10, 1e20) @ show(16777217 | 0, 0.1 + 0.2));
function twice(%n) { return %n * 2; }
function echoes(%n) { return %n; }
%x = 3;
for (%i = 0; %i < 3; %i++)
   %x = twice(%x);
echo("chained " @ %x SPC echoes(%x) SPC echoes(%x) + 1 SPC echoes(-0.0) SPC echoes(999999 + 1) + 1);
%y = echoes(2147483647 | 0);
echo("kept " @ %y SPC %y + 1 SPC (%y | 0) SPC echoes(%y) SPC strlen(echoes(%y)));
function global($g) { return $g + 1; }
echo("global " @ global(41) SPC $g);
echo("native " @ strlen(12345) SPC getWord(1 + 1 SPC 7, 1) SPC mFloor(2 + 3));
function pair(%a, %b) { return %a @ "," @ %b; }
trace(1);
echo("traced " @ pair(6 * 7, -0.0) @ " " @ pair(3, "x") @ " " @ strlen(2 * 50));
trace(0);
%k = 4 * 5;
switch$ (%k) { case "20": echo("switch$ on 20"); default: echo("switch$ missed"); }
echo("equal " @ (%k $= "20") SPC (twice(10) $= "20") SPC (twice(10) $= "20.0"));
function Box::count(%this, %n) { return %n + 1; }
%c = 0;
for (%i = 0; %i < 3; %i++)
   %c = %box.count(%c);
echo("counted " @ %c SPC %box.count(999999) SPC %box.count(-1));
function sw(%k) { switch$ (%k) { case "7": return "seven"; case "8" or "80": return "eight"; default: return "other"; } }
echo("switch$ numbers " @ sw(3 + 4) SPC sw(80) SPC sw(16 / 2) SPC sw(-7) SPC sw(123456 - 123449));
%j = 123456;
switch$ (%j) { case "123456": echo("switch$ on a big integer"); default: echo("switch$ missed a big integer"); }
