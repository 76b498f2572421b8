// Calls whose arguments are all plain pushes (locals, names, texts, a local
// with a constant): each argument reaches the callee as its push would leave
// it, whatever the callee and however often the call runs.
function show(%a, %b, %c) { return "[" @ %a @ "|" @ %b @ "|" @ %c @ "]"; }
function Counter::add(%this, %v) { return %this @ ":" @ (%v + 1); }
new ScriptObject(Counter);

// Loop counters become floats; globals too; each pass gives its own texts.
for (%i = 0; %i < 3; %i++)
  echo("local " @ show(%i, %i + 0.5, %i - 1));
for ($i = 0; $i < 3; $i++)
  echo("global " @ show($i, $i * 2, "t"));
%s = "text"; %n = 7; %f = 0.25; %h = 0.5; %m = -1;
echo("kinds " @ show(%s, %n, %f));
echo("numbers " @ show(%f + 1, %h - 0.5, %m * 0));
echo("names " @ show(Name, "quoted", %s));
// A bound variable's text, made where the call writes.
echo("bound " @ show($Con::printLevel, $Con::printLevel, %s));
// Fewer and more arguments than parameters.
echo("fewer " @ show(%n) @ show(%n, %s));
echo("more " @ show(1, 2, 3, %n, %s));
// A name seen before assignment warns once per push, in order.
$Con::warnUndefinedVariables = 1;
echo("unset " @ show(%unsetA, %n, %unsetB));
$Con::warnUndefinedVariables = 0;

// The same call redefined between runs takes the new function.
function again(%x) { return "old " @ %x; }
for (%i = 0; %i < 4; %i++) {
  echo(again(%i));
  if (%i == 1)
    eval("function again(%x) { return \"new \" @ %x; }");
}

// Parameters that are not plain: a global, a repeated name.
function toGlobal($g, %b) { return $g @ "/" @ %b; }
function repeated(%a, %a) { return %a; }
for (%i = 0; %i < 2; %i++)
  echo("not plain " @ toGlobal(%i, %s) SPC $g SPC repeated(%i, %s));

// Method calls on a named object, then on a renamed and a replaced one;
// each site runs often enough to know its object by its name.
function methods(%tag)
{
  %r = %tag;
  for (%i = 0; %i < 4; %i++)
    %r = %r SPC Counter.add(%i);
  return %r;
}
echo(methods("named"));
Counter.setName("Renamed");
echo(methods("renamed"));
new ScriptObject(Counter);
echo(methods("new"));
%c = Counter.getId();
echo("by id " @ (%c.add(1) $= (%c @ ":2")));
function Other::add(%this, %v) { return "other " @ %v; }
new ScriptObject(Counter) { class = "Other"; };
echo(methods("other"));
Counter.delete();
echo(methods("back"));

// Locals past the slotted ones, made where this run keeps no note of them
// (by eval), are found by name in the caller's frame while the callee's
// parameters are bound, also where the callee is the caller.
function deep(%n)
{
  %l1 = 1; %l2 = 2; %l3 = 3; %l4 = 4; %l5 = 5; %l6 = 6; %l7 = 7; %l8 = 8; %l9 = 9; %l10 = 10;
  %l11 = 11; %l12 = 12; %l13 = 13; %l14 = 14; %l15 = 15; %l16 = 16; %l17 = 17; %l18 = 18; %l19 = 19; %l20 = 20;
  %l21 = 21; %l22 = 22; %l23 = 23; %l24 = 24; %l25 = 25; %l26 = 26; %l27 = 27; %l28 = 28; %l29 = 29; %l30 = 30;
  eval("%past = %n - 1; %text = \"at \" @ %n;");
  if (%n <= 0)
    return %text;
  return %text @ ", " @ deep(%past) @ " " @ show(%past, %text, %l30);
}
echo(deep(2));

// Trace shows each call's arguments.
trace(1);
echo(show(%n, Name, %f + 1));
trace(0);
echo(show(%n, Name, %f + 1));

// A parameter's entry, reused by call after call at one depth, takes each
// argument as its push gives it: a number after a text, the text it held
// before a number, a float's text, a name, a constant text; its number is
// the argument's.
function kind(%p, %q) { return %p @ "|" @ strlen(%p) @ "|" @ %p * 2 @ "|" @ %q; }
%t = "abc";
%g = 1.5;
for (%i = 0; %i < 2; %i++)
  echo("kinds " @ kind(%t, %i) SPC kind(%i, %t) SPC kind(%t, %g) SPC kind(%g, %i + 0.25) SPC
       kind(%i + 0.25, Counter) SPC kind(Counter, %i) SPC kind(%i - 1, "lit") SPC kind("lit", %t) SPC kind(%t));

// A first argument one off a local holding an integer, at the bounds of the
// texts written as digits: past them it is the float's text.
function edgeHigh() { return 1000000 - 1; }
function edgeLow() { return 1 - 1000000; }
%hi = edgeHigh();
%lo = edgeLow();
for (%i = 0; %i < 2; %i++)
  echo("edges " @ show(%hi + 1, %hi, %hi - 1) SPC show(%lo - 1, %lo, %lo + 1) SPC show(%hi - 1) SPC show(%lo + 1));

// A callee that returns no value gives the empty text, also where its
// argument's text was made by a bound variable.
function nothing(%a) { return; }
for (%i = 0; %i < 3; %i++)
  echo("nothing [" @ nothing($Con::printLevel) @ "][" @ nothing(%i) @ "]");
