// Appends onto texts past 255 characters, which grow in the variable: the
// joined text where it is read as a value, pieces that read the growing
// variable itself, fields, elements and comparisons, pieces with calls, and
// texts that stop or start being long.

function longText(%n)
{
   %t = "";
   for (%i = 0; %i < %n; %i++)
      %t = %t @ "ab";
   return %t;
}
%base = longText(150);
echo(strlen(%base));

// The value of the append: echoed, measured, compared and returned.
%s = %base;
echo(getSubStr(%s = %s @ "[" @ 1 @ "]", 296, 10));
echo(strlen(%s = %s SPC "x") SPC strlen(%s));
if ((%s = %s @ "y") !$= %base)
   echo("grown" SPC strlen(%s));
function lastAppend(%text)
{
   for (%i = 0; %i < 3; %i++)
      %text = %text @ %i;
}
echo(getSubStr(lastAppend(%base), 298, 10));
function appendOnly(%text) { %text = %text @ "!" @ "?"; }
echo(getSubStr(appendOnly(%base), 298, 5));
echo(getSubStr(eval("%e = longText(140); %e = %e @ \"end\" @ 7;"), 278, 10));

// Pieces that read the variable itself: its text from before the append.
%s = %base;
%s = %s @ "|" @ %s;
echo(strlen(%s) SPC getSubStr(%s, 298, 5));
%s = getSubStr(%base, 0, 260);
%s = %s @ strlen(%s) @ (%s $= %base) @ (%s $= getSubStr(%base, 0, 260));
echo(strlen(%s) SPC getSubStr(%s, 256, 10));

// Fields, elements, numbers and the SPC, TAB and NL joins as pieces.
new ScriptObject(LongBox) { tag = "box"; n = 4; };
%box = LongBox;
%arr[1] = "one";
%arr[2, 3] = "two three";
%s = %base;
for (%i = 1; %i < 3; %i++)
   %s = %s @ %box.tag SPC %box.n * %i TAB %arr[%i] NL -%i @ 0.5 @ (%i > 1) @ %arr[2, 3];
echo(strlen(%s) SPC expandEscape(getSubStr(%s, 300, 80)));
LongBox.long = %base;
LongBox.long = LongBox.long @ "field";
%box.long = %box.long @ %box.tag;
echo(strlen(LongBox.long) SPC getSubStr(LongBox.long, 298, 20));
%arr[0] = %base;
for (%i = 0; %i < 3; %i++)
   %arr[0] = %arr[0] @ %i;
echo(strlen(%arr[0]) SPC getSubStr(%arr[0], 298, 10));
LongBox.delete();
%s = %base;
%s = %s @ %box.tag @ "|" @ %box.n;
echo(getSubStr(%s, 298, 10));

// Pieces with calls, and a callee that appends to the same global.
function growGlobal(%tail)
{
   $longGlobal = $longGlobal @ %tail;
   return strlen($longGlobal);
}
$longGlobal = %base;
$longGlobal = $longGlobal @ "-" @ growGlobal("g") @ "-";
echo(strlen($longGlobal) SPC getSubStr($longGlobal, 298, 10));
%s = %base;
%s = %s @ getSubStr("abcdef", 1, 2) @ strlen(%s);
echo(getSubStr(%s, 298, 10));

// Texts that stop or start being long, and numbers read back.
%s = %base;
%s = 5;
%s = %s @ "6";
echo(%s SPC %s + 1);
%s = getSubStr(%base, 0, 255);
%s = %s @ "1";
%s = %s @ "2";
echo(strlen(%s) SPC %s + 0);
%s = "";
for (%i = 0; %i < 300; %i++)
   %s = %s @ "7";
echo(strlen(%s) SPC %s + 0 SPC getSubStr(%s, 295, 10));
%u = %base;
%v = %u;
%u = %u @ "u";
%v = %v @ "v";
echo(strlen(%u) SPC strlen(%v) SPC getSubStr(%u, 299, 1) SPC getSubStr(%v, 299, 1) SPC (%u $= %v));
