// Elements found by a whole index are the variables their joined names
// name: a[1], a["1"] and a1 are one variable, in any case of the name.
function same()
{
  %a[1] = "one";
  %s = %a["1"] SPC %a1 SPC %A[1] SPC %A1;
  %a1 = "changed";
  %s = %s SPC %a[1];
  %A["1"] = 5;
  %a[1]++;
  return %s SPC %a1 SPC %a[1] * 2;
}
echo(same());
// A frame used again at the same depth starts empty, and a recursion keeps
// one array per frame.
function fillOne(%i, %v) { %e[%i] = %v; return %e[%i]; }
function readOne(%i) { return "[" @ %e[%i] @ "]"; }
echo(fillOne(3, "x") SPC readOne(3) SPC fillOne(3, 7) SPC readOne(3));
function depth(%n)
{
  %d[0] = %n;
  if (%n > 0)
    %inner = depth(%n - 1);
  return %d[0] @ %inner;
}
echo(depth(3));
// A frame's elements stay its own while it grows past its first few.
function grow()
{
  %g[0] = "first";
  %s = %g[0];
  for (%i = 1; %i < 40; %i++)
    %g[%i] = %i;
  return %s SPC %g[0] SPC %g[39] SPC %g39;
}
echo(grow());
// Global elements removed, written and read again by name.
for (%i = 0; %i < 3; %i++)
  $el[%i] = %i * 3;
echo($el[1] SPC $el1 SPC $el["2"]);
deleteVariables("$el1");
echo("[" @ $el[1] @ "]" SPC $el[2]);
$el[1] = "back";
%x = $el[1] + 0;
export("$el*");
deleteVariables("$el*");
%s = "";
for (%i = 0; %i < 3; %i++)
  %s = %s @ "[" @ $el[%i] @ "]";
echo(%s);
// A function that returns nothing gives the joined name an element load or
// a number's store left.
function lastLoad(%i) { %a[%i] = 2; %x = %a[%i] * 2; return; }
function lastFloat(%i) { %a[%i] = 1.5 * 1; return; }
function lastInt(%i) { %a[%i] = 1 | 2; return; }
echo(lastLoad(6) SPC lastFloat(2) SPC lastInt(-4));
// Elements moved one place on keep each value's text and number: integers,
// floats, texts, an empty one.
function shift()
{
  %b[0] = 7 | 0;
  %b[1] = 2.5 * 1;
  %b[2] = "two words";
  %b[3] = "";
  %b[4] = "-0";
  for (%i = 4; %i >= 0; %i--)
    %b[%i + 1] = %b[%i];
  %s = "";
  for (%i = 0; %i < 6; %i++)
    %s = %s @ "[" @ %b[%i] @ "]";
  return %s SPC %b1 + 1 SPC %b2 * 2 SPC %b5 @ "|";
}
echo(shift());
