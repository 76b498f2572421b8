// Whenever something reads the frames by name (eval, a backtrace), deep or
// shallow in direct calls, each caller's parameters and locals are there as
// the call bound them, and the stack lists every frame.
function pair(%a, %b) { return %a @ "/" @ %b; }

// eval in the callee reads and writes its parameters and a local.
function evalParams(%a, %b)
{
  %c = %a + 1;
  eval("%b = %b @ \"+\" @ %c; %d = %a * 2;");
  return %b SPC %d;
}
for (%i = 0; %i < 3; %i++)
  echo("eval " @ evalParams(%i, "b" @ %i));

// The stack read from inside nested direct calls, and after a frame between
// was made by eval.
function outer(%x) { return middle(%x, %x + 1); }
function middle(%p, %q) { if (%p) eval("%r = %q;"); return inner(%q); }
function inner(%v) { backtrace(); return %v; }
echo("stack " @ outer(0) SPC outer(1));

// Recursion where every call reads its frame by name on the way down or up.
function countDown(%n, %tag)
{
  if (%n <= 0)
    return %tag;
  if (%n % 2)
    eval("%tag = %tag @ \"<\" @ %n;");
  %rest = countDown(%n - 1, %tag);
  eval("%tag = %rest @ \">\" @ %n;");
  return %tag;
}
echo("recursion " @ countDown(5, "t"));

// Many locals by name (the frame's table hashed) and local array elements,
// call after call at the same depth, then that depth reused by other calls.
function manyLocals(%a, %b)
{
  for (%i = 0; %i < 12; %i++)
    eval("%v" @ %i @ " = %a + %i;");
  %e[%b] = %v11;
  %e[%b + 1] = %e[%b] + %b;
  return %v0 SPC %v11 SPC %e[%b + 1] SPC %a SPC %b;
}
for (%i = 0; %i < 3; %i++)
  echo("many " @ manyLocals(%i, %i * 10) SPC pair(%i, "x"));

// A parameter given by eval a text, then a number, then read by the caller.
function retype(%p) { eval("%p = \"word\";"); %p = %p @ "s"; eval("%p = 5;"); return %p + 1; }
echo("retype " @ retype(1) SPC retype("t") SPC pair(2, 3));

// Locals a direct call's callee made, in any order and past the eight a chained
// table holds, are its entries when it is read; one not yet made is none.
function locals(%a, %b)
{
  if (%a > 1)
    %late = "late" @ %a;
  %l1 = %a + 1; %l2 = %b; %l3 = %l1 * 2; %l4 = %l3 - %a; %l5 = "five"; %l6 = %l5 @ %l4;
  %l7 = 7; %l8 = 8;
  eval("%seen = %l1 SPC %l2 SPC %l6 SPC %l8 SPC \"[\" @ %late @ \"]\"; %l7 = %l7 + 1;");
  return %seen SPC %l7 SPC pair(%late, %l2);
}
for (%i = 0; %i < 3; %i++)
  echo("locals " @ locals(%i, "b" @ %i) SPC locals(%i + 1, %i));

// A local read before it is made warns, in a direct call as in any.
function unsetLocal(%a) { %r = %a @ %unset; %unset = 1; return %r @ %unset; }
$Con::warnUndefinedVariables = 1;
echo("unset " @ unsetLocal(4) SPC unsetLocal(5));
$Con::warnUndefinedVariables = 0;

// Local array elements made in direct calls, level after level: each
// frame finds its own, before and after the calls it makes.
function fill(%n)
{
  %arr[0] = %n;
  %arr[%n + 1] = %n * 2;
  %r = %n > 0 ? fill(%n - 1) : "end";
  return %arr[0] @ ":" @ %arr[%n + 1] @ ":" @ %arr[1] SPC %r;
}
echo("elements " @ fill(3));
