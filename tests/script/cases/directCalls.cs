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

// Method calls on a named object, then on a renamed and a replaced one.
for (%i = 0; %i < 2; %i++)
  echo(Counter.add(%i));
Counter.setName("Renamed");
echo(Counter.add(5));
new ScriptObject(Counter);
echo(Counter.add(6));
%c = Counter.getId();
echo("by id " @ (%c.add(1) $= Counter.add(1)));
function Other::add(%this, %v) { return "other " @ %v; }
new ScriptObject(Counter) { class = "Other"; };
echo(Counter.add(7));

// Trace shows each call's arguments.
trace(1);
echo(show(%n, Name, %f + 1));
trace(0);
echo(show(%n, Name, %f + 1));
