// Call frames: every call starts with no locals but its parameters, whatever
// an earlier call at the same depth left behind.
function leaves(%first)
{
  echo("entry: [" @ %first @ "] [" @ %later @ "] [" @ %unset @ "]");
  %later = "left behind";
}
leaves("a");
leaves();
leaves(12);

// A repeated parameter name holds the last argument given for it.
function repeated(%p, %p) { echo("repeated: [" @ %p @ "]"); }
repeated(1, 2);
repeated("only");
repeated("x", "y", "z");

// More locals than a short chain holds, then a call with few at that depth.
function many(%a)
{
  %l0 = %a; %l1 = 1; %l2 = 2; %l3 = 3; %l4 = 4; %l5 = 5;
  %l6 = 6; %l7 = 7; %l8 = 8; %l9 = 9; %l10 = 10; %l11 = 11;
  return %l0 + %l1 + %l2 + %l3 + %l4 + %l5 + %l6 + %l7 + %l8 + %l9 + %l10 + %l11;
}
function few(%a) { return "[" @ %a @ "][" @ %l3 @ "][" @ %l11 @ "]"; }
echo("many: " @ many(100));
echo("few: " @ few("f"));
echo("many again: " @ many(-66));

// eval inside a function reads and sets its locals; the next call sees none.
function evals(%v)
{
  eval("%w = %v * 2;");
  eval("%v = \"changed\";");
  return %w SPC %v;
}
function afterEval() { return "[" @ %w @ "][" @ %v @ "]"; }
echo("eval: " @ evals(4));
echo("after eval: " @ afterEval());

// Each level of a deep recursion keeps its own locals, many of them.
function levels(%n)
{
  %mine = %n; %k1 = %n + 1; %k2 = %n + 2; %k3 = %n + 3; %k4 = %n + 4;
  %k5 = %n + 5; %k6 = %n + 6; %k7 = %n + 7; %k8 = %n + 8; %k9 = %n + 9;
  if (%n > 0) {
    %below = levels(%n - 1);
    if (%below !$= ((%n - 1) @ "ok"))
      return "broken at " @ %n;
  }
  if (%k9 - %mine != 9 || %k1 != %n + 1)
    return "lost locals at " @ %n;
  return %mine @ "ok";
}
echo("levels: " @ levels(300));
echo("levels again: " @ levels(5));
echo("after levels: " @ few("g"));

// A method's %this is the object as the call named it: a name or an id,
// read as numbers like any text.
new ScriptObject(FrameProbe);
function FrameProbe::who(%this, %x) { return "[" @ %this @ "] " @ %this + 0 SPC %x; }
echo(FrameProbe.who(1));
%id = FrameProbe.getId();
echo("by id: " @ (%id.who(2) $= ("[" @ %id @ "] " @ %id SPC 2)));
echo(FrameProbe.who("Infinity"));

// Texts that start with a word read as 0, except the float words.
function numbers(%t) { return %t + 0 SPC %t * 1; }
echo(numbers("word") @ " | " @ numbers("_under") @ " | " @ numbers("inf") @ " | " @ numbers("nan"));
echo(numbers("Infinity") @ " | " @ numbers("Nope") @ " | " @ numbers("12abc") @ " | " @ numbers("-7"));
