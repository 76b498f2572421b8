// Integer operations on arithmetic of locals with a constant operand, and
// counted loops whose test reads the local their step stores.
function intOps(%a, %b)
{
  %t = ((%a + %b) & 255) @ " " @ ((%a - %b) | 3) @ " " @ ((%a * %b) ^ 5) @ " " @ ((%a / %b) % 7);
  %t = %t @ " " @ ((%a + %b) << 3) @ " " @ ((%a - %b) >> 1) @ " " @ ((%a + %b) % 0) @ " " @ ((%a - %b) & -1);
  %t = %t @ " " @ ((%a + 1.5) & 255) @ " " @ ((%a * 3) % 10) @ " " @ ((%b - 2) >> 2) @ " " @ ((%a / 4) | 0);
  %s = (%a * %b) & 65535;
  %u = (%b - 0.5) % 4;
  $numericJoinsGlobal = (%a + %b) ^ 1;
  %t = %t @ " | " @ %s @ " " @ %u @ " " @ $numericJoinsGlobal @ " " @ (((%a + %b) & 15) + 1);
  %v = %a & 255;
  %t = %t @ " | " @ %v @ " " @ (%a | 3) @ " " @ (%b ^ 5) @ " " @ (%a % 7) @ " " @ (%b % 0) @ " " @ (%a << 3);
  return %t @ " " @ (%a >> 65) @ " " @ (%undefinedLocal | 6) @ " " @ ($numericJoinsGlobal & 3) @ " " @ (%b % -1);
}
%pairs = "7 3" TAB "-7 3" TAB "2.75 -1.25" TAB "100000 70000" TAB "3e9 -3e9" TAB "0 0" TAB "12abc -2147483648";
for (%p = 0; %p < getFieldCount(%pairs); %p++)
  echo(intOps(getWord(getField(%pairs, %p), 0), getWord(getField(%pairs, %p), 1)));

// Float results stored as they are made (held as single-precision values).
function floatStores(%a, %b)
{
  %x = "text";
  %x = %a * %b;
  %y = %a - %b;
  %y = %y / 3;
  %z = %z + %a;
  $numericJoinsFloat = %a + %b;
  return %x SPC %y SPC %z SPC $numericJoinsFloat;
}
%pairs = "7 3" TAB "16777217 1" TAB "0.1 0.2" TAB "abc 2" TAB "1e30 1e30";
for (%p = 0; %p < getFieldCount(%pairs); %p++)
  echo(floatStores(getWord(getField(%pairs, %p), 0), getWord(getField(%pairs, %p), 1)));

// Each nest pushes depth operands first: the joined forms near a full
// integer or float stack end the run as the instructions they join would.
function nested(%depth, %op, %rightOperand, %inner)
{
  %e = %inner;
  for (%i = 0; %i < %depth; %i++)
    %e = "(" @ %e @ %op @ %rightOperand @ ")";
  return "%a = 5; %b = 6; return " @ %e @ ";";
}
// Tests and steps of a function called with the caller's operands pending.
function probe(%n)
{
  %r = 0;
  if (%n < 3)
    %r++;
  if (%r < %n)
    %r++;
  for (%i = 0; %i < %n; %i++)
    %r += %i;
  for (%j = 0; %j < 2; %j++)
    %r = (%r + %j) & 63;
  return %r;
}
for (%depth = 1020; %depth <= 1023; %depth++)
{
  echo("probe int " @ %depth @ " [" @ eval(nested(%depth, " | ", "8", "probe(2)")) @ "]");
  echo("probe float " @ %depth @ " [" @ eval(nested(%depth, " + ", "0.5", "probe(2)")) @ "]");
  echo("int " @ %depth @ " [" @ eval(nested(%depth, " | ", "1", "(%a + %b) & 3")) @ "]");
  echo("float " @ %depth @ " [" @ eval(nested(%depth, " + ", "0.5", "(%a + %b) & 3")) @ "]");
  echo("local int " @ %depth @ " [" @ eval(nested(%depth, " | ", "8", "%b & 3")) @ "]");
}

function steps(%n)
{
  %c = 0;
  for (%x = 0; %x < 1; %x += 0.1)
    %c++;
  %t = %c @ " " @ %x;
  for (%y = 0.3; %y <= 0.9; %y += 0.3)
    %t = %t @ " " @ %y;
  for (%i = 0; %i < %n; %i++)
    %t = %t @ " i" @ %i;
  for (%k = 1; %k < %n * 10; %k *= 3)
    %t = %t @ " k" @ %k;
  for (%d = %n; %d > 0; %d--)
    %t = %t @ " d" @ %d;
  %j = 0;
  for (%i = 0; %j < 3; %i += 2)
    %j++;
  %t = %t @ " i=" @ %i @ " j=" @ %j;
  for (%i = 0; %i < %undefinedBound; %i++)
    %t = %t @ " never";
  for (%f = 16777214; %f < 16777216.5; %f += 1.5)
    %t = %t @ " f" @ %f;
  for (%e = 1; %e > -1; %e -= 0.25)
    %t = %t @ " e" @ %e;
  for (%g = 0.1; %g < 3e10; %g += 1e10)
    %t = %t @ " g" @ %g;
  %m = 0;
  %w = 1.5;
  %q = "text";
  for (%i = 0; %i < 6; %i++)
  {
    %m = (%m + %i) & 7;
    %w = (%w * 3) % 1000;
    %q = %i ^ 1;
    %t = %t @ " " @ %m @ "," @ %w @ "," @ %q;
  }
  return %t;
}
echo(steps(3));
for ($numericJoinsI = 0; $numericJoinsI < 3; $numericJoinsI++)
  echo("global " @ $numericJoinsI);
// A whole local and a counter summed and masked: halves, past the 32-bit range.
function wholeSums()
{
  %s = 0;
  for (%i = 0; %i < 5; %i++)
    %s = (%s + %i) & 65535;
  %t = %s;
  for (%h = 0.5; %h < 3; %h++)
    %t = (%t + %h) & 255;
  %b = 2147483647;
  %c = %b;
  %g = 3000000000;
  for (%i = 0; %i < 2; %i++)
    %r = %r SPC ((%b + %c) & 65535) SPC ((%b + %i) | 0) SPC ((%g + %i) % 1000) SPC ((%c + %i) ^ 1);
  return %s SPC %t @ %r;
}
echo(wholeSums());
