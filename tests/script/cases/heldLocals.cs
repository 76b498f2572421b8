// A call's frame holds its parameters and slotted locals without names until
// something reads it by name; each way of reading by name sees them as the
// slots left them, and what it writes by name the slots read after.

// eval's shared frame: a parameter and a local written by slot, read and
// written by name, then read by slot again.
function evalHeld(%p, %q)
{
  %p = %p + 1;
  %l = %q @ "!";
  eval("%p = %p * 10; %m = %l @ %q;");
  return %p SPC %l SPC %m SPC %q;
}
for (%i = 0; %i < 2; %i++)
  echo("eval " @ evalHeld(%i, "q" @ %i));

// A local the body has not made yet reads as none by slot, then eval makes
// it and the slot finds it.
function lateLocal(%a)
{
  %before = "[" @ %late @ "]";
  eval("%late = %a + 1;");
  return %before SPC %late;
}
echo("late " @ lateLocal(4) SPC lateLocal(8));

// Array elements built by name in a frame whose parameter was written by slot.
function elements(%n, %base)
{
  %n = %n * 2;
  for (%i = 0; %i < %n; %i++)
    %e[%i] = %base + %i;
  return %n SPC %e[0] SPC %e[%n - 1] SPC %e0 SPC %base;
}
echo("elements " @ elements(2, 100) SPC elements(3, 7));

// A native writes a local by name (nextToken's token) over a parameter and
// beside a slotted local.
function tokens(%text, %tok)
{
  %tok = "old";
  %kept = "kept";
  %text = nextToken(%text, "tok", " ");
  return %tok @ "|" @ %text @ "|" @ %kept;
}
echo("tokens " @ tokens("a b c", "x") SPC tokens("one", ""));

// The stack read by name from inside held calls, and the callers' held
// parameters read after it by slot.
function deep(%d) { if (%d > 0) return deep(%d - 1) @ %d; backtrace(); return "<"; }
echo("deep " @ deep(2));

// Calls at the same depth after frames held, named and hashed there: each
// starts with its parameters only.
function many(%a)
{
  for (%i = 0; %i < 10; %i++)
    eval("%v" @ %i @ " = %a + %i;");
  return %v9;
}
function few(%a, %b) { %c = %a @ %b; return "[" @ %v9 @ "][" @ %i @ "]" @ %c; }
echo("depth " @ few(1, 2) SPC many(5) SPC few(3, 4) SPC many(6) SPC few("x", "y"));
