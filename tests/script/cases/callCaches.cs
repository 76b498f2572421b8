// Calls made again after what a call keeps from the last one changed: each
// row runs one case function, whose calls run often enough to keep their
// callee, its level's record and a method's object from before.
function leaf(%x) { return "leaf " @ %x; }
function twig(%x) { return "twig " @ %x; }

// A function redefined while it is on the stack: its next call, one level
// deeper, runs the new body; the old one goes on where it was.
function down(%n)
{
  if (%n == 2)
    eval("function down(%n) { return \"new \" @ %n; }");
  if (%n <= 0)
    return "end";
  return %n SPC down(%n - 1);
}
function redefinedInside() { return down(4) @ " / " @ down(3); }

// One level entered by two callees in turn, and one of them redefined in
// another block between the calls.
function alternating()
{
  %r = "";
  for (%i = 0; %i < 4; %i++) {
    %r = %r @ (%i % 2 ? twig(%i) : leaf(%i)) @ ",";
    if (%i == 1)
      eval("function twig(%x) { return \"twig2 \" @ %x; }");
  }
  return %r;
}

// A package switched between calls from one site, and by the callee itself.
function greet(%n) { return "plain " @ %n; }
package Loud {
  function greet(%n) { return "LOUD " @ %n @ " (" @ Parent::greet(%n) @ ")"; }
};
function switcher(%n)
{
  if (%n == 1)
    activatePackage(Loud);
  if (%n == 3)
    deactivatePackage(Loud);
  return "switched " @ %n;
}
function packageSwitches()
{
  %r = "";
  for (%i = 0; %i < 5; %i++)
    %r = %r @ switcher(%i) @ ": " @ greet(%i) @ "; ";
  return %r;
}

// A method whose object deletes itself (one of a class whose objects change
// no namespace as they go): the next call from the site finds no object;
// one that makes a new object of that name in another class sends the next
// call to the new class.
function SimObject::hit(%this, %v)
{
  if (%v == 3)
    %this.delete();
  return "hit " @ %v;
}
function Fire::burn(%this, %v)
{
  if (%v < 3)
    return "fire " @ %v;
  %this.delete();
  new ScriptObject(Phoenix) { class = "Ash"; };
  return "burn " @ %v;
}
function Ash::burn(%this, %v) { return "ash " @ %v; }
function deletedObjects()
{
  new SimObject(Doomed);
  %r = "";
  for (%i = 0; %i < 5; %i++)
    %r = %r @ "[" @ Doomed.hit(%i) @ "]";
  new ScriptObject(Phoenix) { class = "Fire"; };
  for (%i = 0; %i < 5; %i++)
    %r = %r @ "[" @ Phoenix.burn(%i) @ "]";
  Phoenix.delete();
  return %r;
}

// A method redefined by the method itself, and a namespace function added
// below the one the site found (a nearer definition wins from then on).
function Shape::area(%this, %v)
{
  if (%v == 3)
    eval("function Shape::area(%this, %v) { return \"area2 \" @ %v; }");
  return "area " @ %v;
}
function Shape::name(%this, %v) { return "shape " @ %v; }
function methodRedefinitions()
{
  new ScriptObject(Square) { class = "Shape"; };
  %r = "";
  for (%i = 0; %i < 6; %i++) {
    %r = %r @ Square.area(%i) @ ", " @ Square.name(%i) @ "; ";
    if (%i == 3)
      eval("function Square::name(%this, %v) { return \"square \" @ %v; }");
  }
  Square.delete();
  return %r;
}

// Two objects swapping a name between calls from one site, after its first
// call and after two calls of one object (a SimObject's name links no
// namespace): each call finds the object the name names then, and %this
// keeps its text after the method deletes its object.
function SimObject::who(%this, %v)
{
  if (%v == 4)
    %this.delete();
  return %this SPC (isObject(%this) ? %this.tag : "gone") SPC %v;
}
function renamedObjects()
{
  %first = new SimObject(Alpha) { tag = "first"; };
  %second = new SimObject(Other) { tag = "second"; };
  %r = "";
  for (%i = 0; %i < 5; %i++) {
    %r = %r @ "[" @ Alpha.who(%i) @ "]";
    if (%i == 0) {
      %first.setName("Beta");
      %second.setName("Alpha");
    } else if (%i == 2) {
      %second.setName("Other");
      %first.setName("Alpha");
    }
  }
  %r = %r @ " " @ isObject(%first) SPC Other.tag;
  %second.delete();
  return %r;
}

// Two functions calling each other to the nesting limit: the call past it
// is refused once, and every level below it still returns.
function ping(%n) { return 1 + pong(%n + 1); }
function pong(%n) { return 1 + ping(%n + 1); }
function depthLimit() { return "levels " @ ping(0); }

// A method that changes its %this (to a text of the same length, a number,
// an append, by name through eval, a float) and two objects of names of one
// length called in turn: each call binds its object's name again.
function Mark::note(%this, %v)
{
  %seen = %this;
  if (%v == 1)
    %this = "Mork";
  else if (%v == 2)
    %this = 7;
  else if (%v == 3)
    %this = %this @ "x";
  else if (%v == 4)
    eval("%this = \"Murk\";");
  else if (%v == 5)
    %this = 1.5;
  return %seen @ ">" @ %this;
}
function thisRewritten()
{
  new ScriptObject(Mark);
  new ScriptObject(Mork) { class = "Mark"; };
  %r = "";
  for (%i = 0; %i < 7; %i++)
    %r = %r @ Mark.note(%i) @ " " @ Mark.note(0) @ " ";
  for (%i = 0; %i < 4; %i++)
    %r = %r @ (%i % 2 ? Mork.note(%i) : Mark.note(%i)) @ " ";
  Mark.delete();
  Mork.delete();
  return %r;
}

$case[0] = "redefinedInside";
$case[1] = "alternating";
$case[2] = "packageSwitches";
$case[3] = "deletedObjects";
$case[4] = "methodRedefinitions";
$case[5] = "depthLimit";
$case[6] = "renamedObjects";
$case[7] = "thisRewritten";
for (%c = 0; $case[%c] !$= ""; %c++)
  echo($case[%c] @ ": " @ call($case[%c]));
