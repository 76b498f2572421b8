// Arrays filled by whole indexes in tables that hash their names: every way
// an element is found, changed, listed, removed and made again, by index, by
// its plain name in any letter case, by a joined index, through eval and by
// the console's patterns.
function neverRun() { return $DENSEB7 @ $denseC[3]; }

// Globals: filled in order, then read every way.
for (%i = 0; %i < 40; %i++)
  $denseA[%i] = %i * 3;
$denseA[5] = $denseA[5] @ "+text";
$denseA[6]++;
$denseA[7] += 0.5;
$denseA["8"] = "eight";
$denseA[9.0] = "nine";
$denseA[1, 0] = "one zero";
%s = $denseA5 SPC $DENSEA6 SPC $denseA[7] SPC $densea8 SPC $denseA9 SPC $denseA1[2] SPC $denseA[3 @ 9];
echo(%s SPC $denseA[40] @ "|" @ $denseA1_0 SPC $denseA["07"] @ "|" @ $denseA[-1] @ "|");
eval("$denseA11 = \"by eval\";");
echo($denseA[11] SPC getSubStr($denseA12, 0, 2));
export("$denseA1*");
export("$DENSEA3?");
export("$denseA[2]");

// A name interned in another case before the elements: they take it.
for (%i = 0; %i < 12; %i++)
  $denseB[%i] = "b" @ %i;
export("$denseB7");
export("$denseb1*");

// Elements made by name before and beyond the ones made by index.
$denseD5 = "by name";
$denseD23 = "far";
for (%i = 0; %i < 30; %i++)
  $denseD[%i] = $denseD[%i] @ "<" @ %i;
echo($denseD[4] SPC $denseD[5] SPC $denseD[6] SPC $denseD23 SPC $denseD[29]);
export("$denseD2*");

// Removed and made again, by index and by name; reads of removed ones warn
// by their names' texts.
deleteVariables("$denseA2*");
deleteVariables("$DENSEA30");
$denseA[21] = "again";
$DENSEA22 = "named again";
export("$densea2*");
export("$densea3*");
$Con::warnUndefinedVariables = true;
%x = $denseA[20] @ $DenseA[30] @ $denseA25 @ $denseA[40] @ $denseA[31];
$Con::warnUndefinedVariables = false;
echo("[" @ %x @ "]");
deleteVariables("$denseA3*");
$DENSEA35 = "spelled";
export("$denseA35");
$denseA[36] = "indexed";
export("$DENSEA36");

// Locals: a function's array, read by name, through the joined index, in
// nested calls and recursion, each frame its own.
function fill(%n, %depth)
{
  for (%i = 0; %i < %n; %i++)
    %v[%i] = %depth @ ":" @ %i;
  %v[2] = %v2 @ "!";
  %V3 = "up";
  %t = %v[1] SPC %v2 SPC %v[3] SPC %v1[0] SPC %v[%n - 1] SPC "[" @ %v[%n] @ "]";
  if (%depth > 0)
    %t = %t SPC "(" @ fill(%n + 5, %depth - 1) @ ")";
  return %t SPC %v[0] SPC %v12;
}
echo(fill(14, 2));
echo(fill(14, 0));
function big(%n)
{
  for (%i = 0; %i < %n; %i++)
    %w[%i] = %i * 2;
  for (%i = 0; %i < %n; %i += 1000)
    %s = %s + %w[%i];
  return %s SPC %w4999 SPC %w[%n - 1];
}
echo(big(5000));
echo(big(5000));
// A float counter and a string counter index the same elements.
function counters()
{
  for (%i = 0; %i < 20; %i++)
    %f[%i] = "f" @ %i;
  %k = 0.0;
  for (%j = 0; %j < 3; %j++) {
    %k = %k + 1;
    %out = %out SPC %f[%k];
  }
  %t = "1" @ "5";
  return %out SPC %f[%t] SPC %f["1" @ 6] SPC %f[%t @ ""];
}
echo(counters());
// Made through a joined index in the places of removed ones and at the end,
// in the spelling of the joined name.
for (%i = 0; %i < 20; %i++)
  $denseE[%i] = "e" @ %i;
deleteVariables("$denseE1?");
$DENSEE1[2] = "joined";
$denseE1[3] = "joined low";
$denseE[20] = "end";
$DenseE2[1] = "joined end";
echo($denseE12 SPC $denseE[13] SPC $denseE[14] @ "|" SPC $denseE21 SPC $denseE[20]);
export("$denseE1*");
export("$densee2*");
// More arrays in one frame than the dense part keeps.
function manyArrays()
{
  for (%j = 0; %j < 12; %j++) {
    %a[%j] = %j; %b[%j] = %j; %c[%j] = %j; %d[%j] = %j; %e[%j] = %j;
    %f[%j] = %j; %g[%j] = %j; %h[%j] = %j; %k[%j] = %j; %l[%j] = %j;
  }
  %l[2] = %l2 + 100;
  %K3 = %k[3] + 200;
  return %a11 + %b[10] + %c9 + %d[8] + %e7 + %f[6] + %g5 + %h[4] + %k3 + %l[2] SPC %l11 SPC %k[11];
}
echo(manyArrays());
