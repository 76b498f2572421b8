// The texts that appends of every kind build: constants, numbers, fields,
// array elements, the SPC/TAB/NL joins, and texts that two variables share.
// Tabs and new lines show through expandEscape.

// Numbers: integers, negatives, floats and results of arithmetic.
%s = "";
for (%i = 0; %i < 12; %i++)
   %s = %s @ %i @ ",";
echo(%s);
%s = "n";
%s = %s @ -0;
%s = %s @ -17;
%s = %s @ 2.5;
%s = %s @ (1 / 3);
%s = %s @ 1000000;
%s = %s @ (2000000 * 2);
%s = %s @ 1e10;
%s = %s @ (0.1 + 0.2);
%s = %s @ (7 % 3);
%s = %s @ (5 > 3);
%s = %s @ %undefinedLocal;
echo(%s);
%c = "";
for (%i = 0; %i < 5; %i++)
   %c = %c @ "," @ %i * 1.5;
echo(%c);

// Onto a number held as a number: the joined text, read back as numbers.
%n = 7;
%n = %n @ 5;
echo(%n SPC %n + 1 SPC %n * 2);
%f = 1.5;
%f = %f @ "25";
echo(%f SPC %f + 1);
%m = -3;
%m = %m @ %m;
echo(%m SPC %m + 0);
%e = 2;
%e = %e @ "e3";
echo(%e SPC %e + 0);
%x = "0x";
%x = %x @ 10;
echo(%x SPC %x + 0);

// The joins with a space, a tab and a new line, and mixed with "@".
%w = "a";
%w = %w SPC "b";
%w = %w SPC 3;
%w = %w TAB "c";
%w = %w TAB 4.25;
%w = %w NL "d";
%w = %w NL -1;
%w = %w @ "e" SPC "f" TAB "g" NL "h";
echo(expandEscape(%w));
echo(getWordCount(%w) SPC getFieldCount(%w) SPC getRecordCount(%w));
%list = "";
for (%i = 0; %i < 6; %i++)
   %list = %list SPC %i;
echo("[" @ %list @ "]" SPC getWordCount(%list));
%rows = "";
for (%i = 0; %i < 4; %i++)
   %rows = %rows NL %i TAB %i * %i;
echo(expandEscape(%rows) SPC getRecordCount(%rows));
%cols = "x";
for (%i = 0; %i < 4; %i++)
   %cols = %cols TAB "";
echo(expandEscape(%cols) SPC strlen(%cols));

// Globals, with their names in other cases.
$app = "g";
for (%i = 0; %i < 4; %i++)
   $app = $App @ %i;
$APP = $app SPC "end";
echo($app);

// Fields: onto a field, a field onto a variable, fields of two objects.
new ScriptObject(AppendBox) { text = "f"; count = 3; };
for (%i = 0; %i < 4; %i++)
   AppendBox.text = AppendBox.text @ %i;
AppendBox.text = AppendBox.text SPC AppendBox.count;
AppendBox.count = AppendBox.count @ AppendBox.count;
echo(AppendBox.text SPC "|" SPC AppendBox.count SPC AppendBox.count + 1);
%box = AppendBox;
%box.other = %box.other @ "new";
%box.other = %box.other TAB %box.text;
echo(expandEscape(AppendBox.other));
%s = "from fields:";
%s = %s SPC %box.count;
%s = %s @ AppendBox.text;
echo(%s);
new ScriptObject(AppendTwin) { text = "t"; };
AppendTwin.text = AppendBox.text @ "!";
AppendBox.text = AppendBox.text @ "?";
echo(AppendTwin.text SPC "/" SPC AppendBox.text);
%box.list = "";
for (%i = 0; %i < 5; %i++)
   %box.list = %box.list @ %i @ ";";
echo(%box.list SPC strlen(%box.list));
AppendBox.delete();
AppendTwin.delete();

// Array elements: onto an element, elements onto a variable, one element
// onto another.
for (%i = 0; %i < 3; %i++)
   %a[%i] = "e" @ %i;
for (%k = 0; %k < 3; %k++)
   for (%i = 0; %i < 3; %i++)
      %a[%i] = %a[%i] @ %k;
echo(%a[0] SPC %a[1] SPC %a[2] SPC %a0);
%a[0] = %a[0] @ %a[1];
%a[1] = %a[2] @ %a[1];
echo(%a[0] SPC %a[1] SPC %a[2]);
%joined = "";
for (%i = 0; %i < 3; %i++)
   %joined = %joined @ %a[%i] @ "|";
echo(%joined);
$grid[1, 2] = "cell";
$grid[1, 2] = $grid[1, 2] @ $grid[1, 2];
$grid[1, 2] = $grid[1, 2] SPC $grid1_2;
echo($grid[1, 2] SPC "[" @ $grid[2, 1] @ "]");
%num[0] = 4;
%num[0] = %num[0] @ 2;
echo(%num[0] + 1);

// Texts shared by two variables: one grows, the other keeps its text.
%s = "shared";
%t = %s;
%s = %s @ "+";
echo(%s SPC %t);
%t = %t @ "-";
echo(%s SPC %t);
%u = %s;
%u = %u @ %u;
%s = %s @ %s;
echo(%s SPC %u);
%v = %s @ "x";
echo(%s SPC %v);
%s = %v @ %s;
echo(%s SPC %v);
$sharedGlobal = %s;
%s = %s @ "local";
echo($sharedGlobal SPC %s);
%s = $sharedGlobal;
$sharedGlobal = $sharedGlobal @ "global";
echo($sharedGlobal SPC %s);
%p = "p";
%q = %p;
for (%i = 0; %i < 3; %i++) {
   %p = %p @ %i;
   %q = %q @ %p;
}
echo(%p SPC %q);

// The value of an append, and appends in a callee on its own copy.
echo("[" @ (%z = "z" @ 1) @ "]" SPC "[" @ (%z = %z @ 2) @ "]" SPC %z);
function appendTo(%text, %tail)
{
   %text = %text @ %tail;
   %text = %text SPC %tail;
   return %text;
}
%orig = "o";
echo(appendTo(%orig, 9) SPC %orig SPC appendTo(appendTo(%orig, "a"), "b"));
function appendField(%obj)
{
   %obj.log = %obj.log @ "+";
   return %obj.log;
}
new ScriptObject(AppendLog);
echo(appendField(AppendLog) @ appendField(AppendLog) @ appendField(AppendLog) SPC AppendLog.log);
AppendLog.delete();

// Long texts: the numbers read as 0 past 255 characters, and the joined text
// is exact at any length.
%d = "";
for (%i = 0; %i < 254; %i++)
   %d = %d @ "1";
%d = %d @ 2;
echo(strlen(%d) SPC (%d + 0 > 0));
%d = %d @ 3;
echo(strlen(%d) SPC %d + 0 SPC getSubStr(%d, 250, 10));
%big = "";
for (%i = 0; %i < 20000; %i++)
   %big = %big @ %i @ ",";
echo(strlen(%big) SPC getSubStr(%big, 0, 20) SPC getSubStr(%big, 108870, 20) SPC strpos(%big, "19999,"));
%copy = %big;
%big = %big @ "end";
echo(strlen(%copy) SPC strlen(%big) SPC getSubStr(%big, strlen(%big) - 10, 10));
%words = "";
for (%i = 0; %i < 3000; %i++)
   %words = %words SPC %i;
echo(strlen(%words) SPC getWordCount(%words) SPC getWord(%words, 2999) SPC getWord(%words, 0));
%lines = "";
for (%i = 0; %i < 3000; %i++)
   %lines = %lines NL %i TAB %i % 7;
echo(strlen(%lines) SPC getRecordCount(%lines) SPC expandEscape(getRecord(%lines, 2999)));
