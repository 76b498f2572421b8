// A variable joined with a constant and stored back into itself: its text,
// its numbers and the value of the whole assignment.
%s = "1";
for (%i = 0; %i < 3; %i++)
   %s = %s @ "2";
echo(%s SPC "plus one " @ %s + 1);
%t = (%s = %s @ "5") @ "|";
echo(%t SPC %s);
$g = "a";
$g = $g @ "b";
$g = $g @ "c";
echo($g);
%n = 7;
%n = %n @ "0";
echo(%n + 1);
function grow(%x)
{
   %x = %x @ "!";
}
echo("[" @ grow("hey") @ "]");
%long = "";
for (%i = 0; %i < 300; %i++)
   %long = %long @ "9";
echo(strlen(%long) SPC "as number " @ %long + 0);
%part = "";
for (%i = 0; %i < 255; %i++)
   %part = %part @ "1";
echo(strlen(%part) SPC "as number " @ (%part $= "" ? 0 : (%part + 0 > 0)));
