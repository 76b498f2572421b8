// Array elements named by integer and text indexes, objects named by ids,
// and switch$ tests that compare one value after another.
function fill(%n)
{
  for (%i = 0; %i < %n; %i++)
    %a[%i] = %i * 10;
  %a[-2] = "minus two";
  %a["007"] = "bond";
  %a["-0"] = "minus zero";
  %a[1234567890] = "ten digits";
  %a[%n + 0.5] = "half";
  %k = 3;
  %a[%k & 1]++;
  %a[%k] += 7;
  return %a[0] SPC %a[1] SPC %a[2] SPC %a[3] SPC %a[7] SPC %a["7"] SPC %a["07"] SPC %a["007"] SPC %a[-2]
         SPC %a["-2"] SPC %a[-0] SPC %a["-0"] SPC %a[1234567890] SPC %a[%n @ ".5"] SPC %a0 SPC %a3;
}
echo(fill(4));
// Indexes in locals of each kind: texts, integers, floats, a global.
function byLocal()
{
  %list = "007 7 -0 0 -3 1.5 ab 1234567890";
  for (%w = 0; %w < getWordCount(%list); %w++)
  {
    %t = getWord(%list, %w);
    %a[%t] = "t" @ %w;
  }
  %n = 7 | 0;
  %f = 0 * -1;
  %h = 3 / 2;
  %z = %n - 7;
  $gi = "ab";
  %a[%n] = %a[%n] @ "+int";
  %a[$gi] = %a[$gi] @ "+global";
  %s = %a[%f] SPC %a[%h] SPC %a[%z] SPC %a["0"] SPC %a[%n] SPC %a["ab"] SPC %a[%undefined] @ "|";
  %a[%undefined] = "empty";
  %a[%h] = %a[%h] @ "+half";
  %a[$Con::warnUndefinedVariables] = %a[$Con::warnUndefinedVariables] @ "+bound";
  %a[%z + 8] = %n * 3;
  %s = %s SPC %a[1.5] SPC %a[0] SPC %a[8] @ "/" @ (%a[8] + 1);
  return %s SPC %a[""] SPC %a["007"] SPC %a[1234567890] SPC %a[-3];
}
echo(byLocal());
// Integers stored in elements read back as their texts and numbers; a
// function that returns nothing gives the last text it made.
function intElements(%n)
{
  %a[%n] = %n | 4;
  $g[%n] = %n | 8;
  %a[%n]++;
  %b = %a[%n];
  %b = %b @ "x";
  return %a[%n] SPC %a[%n] + 0.5 SPC %b SPC $g[%n] SPC $g[%n] * 2;
}
function lastText(%i) { %a[%i] = 3 | 0; return; }
function fieldText(%o) { %x = %o.count + 1; return; }
echo(intElements(1) SPC intElements(-3) SPC lastText(4) SPC lastText(-0.5) SPC fieldText(-7));
$g[5] = "five";
$g[-1] = "minus one";
%i = 5;
echo($g[%i] SPC $g5 SPC $g[%i - 6] SPC $g["-1"] SPC $g[" 5"] @ "|");
%last = %a[%i] = "joined";
echo(%last SPC %a5 SPC %a[2 + 3]);

// Objects by id: a number, a text of digits, leading zeros, paths.
new ScriptObject(Holder) { count = 1; };
%id = Holder.getId();
%num = %id + 0;
%num.count = %num.count + 1;
("00" @ %id).count = ("00" @ %id).count + 1;
%text = %id @ "";
echo(%text.count SPC Holder.count SPC (%id - 0).count SPC "[" @ (-1).count @ "]" SPC "[" @ (99999999999).count @ "]");
// Fields through locals holding the object as an integer, a text, a float.
function touch(%int, %text)
{
  %float = %int * 1;
  %int.a = 5;
  %text.a = %text.a + 0.25;
  %float.a = %float.a @ "!";
  %chain = %int.b = %int.a SPC %text.name;
  %missing.a = 1;
  return %chain SPC %float.a SPC %int.b SPC "[" @ %missing.a @ %undefined.a @ "]" SPC %text.getName();
}
echo(touch(%id | 0, Holder));
$holder = Holder;
echo($holder.a SPC $holder.name);
Holder.delete();
echo("[" @ %num.count @ "]" SPC isObject(%num));

// switch$ over a value made by reading only: compared once per test.
%name[0] = "apple";
%name[1] = "Pear";
%name[2] = "plum";
%name[3] = "fig";
%seen = "";
for (%i = 0; %i < 6; %i++)
{
  switch$ (%name[%i & 3] @ "")
  {
    case "apple":
      %seen = %seen @ "A";
    case "pear" or "plum" or "PLUM":
      %seen = %seen @ "P";
    case "fig":
      %seen = %seen @ "F";
    default:
      %seen = %seen @ "-";
  }
}
echo(%seen);
// A value with a call is made again for every test.
$made = 0;
function made(%v) { $made++; return %v; }
switch$ (made("c"))
{
  case "a" or "b":
    echo("ab");
  case "c":
    echo("c after " @ $made @ " makings");
}
// An undefined value warns at every making while warnings are on.
$Con::warnUndefinedVariables = true;
switch$ (%nothing)
{
  case "x":
    echo("x");
  case "y" or "z":
    echo("yz");
  default:
    echo("none");
}
$Con::warnUndefinedVariables = false;
// Elements read as numbers by a local index, and stored at a local with a
// constant: whole, half, a million, below zero, minus zero, a text, undefined.
function numberIndexes()
{
  for (%i = 0; %i < 4; %i++)
    %a[%i] = %i * 2.5;
  %s = "";
  for (%i = 0; %i < 4; %i++)
    %s = %s @ (%a[%i] > 2) @ (%a[%i] + 1) @ ",";
  %h = 0.5;
  %m = 999999;
  %n = -1;
  %t = "2";
  %z = 0 * -1;
  %a[%h + 1] = "half";
  %a[%m + 1] = "million";
  %a[%n - 1] = "minus two";
  %a[%z - 0] = "minus zero";
  %a[%t + 1] = "from text";
  %a[%undefined + 1] = "undefined";
  %a[%n + 1] = %a[%n + 1] @ "+zero";
  return %s SPC %a[1.5] SPC %a["1e+06"] SPC %a[-2] SPC %a["-0"] SPC %a3 SPC %a1 SPC %a0 SPC (%a[%h] + 0) SPC
         (%a[%q] * 1);
}
echo(numberIndexes());
