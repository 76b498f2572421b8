// Elements of tables that hash their names (more than a few variables):
// whole, negative, fractional, text and joined indexes of one name, globals
// and locals, found again by the plain name and listed by their texts.
function many(%n)
{
  for (%i = -2; %i < %n; %i++)
    %a[%i] = %i * 3;
  %a["5"] = %a["5"] @ "+text";
  %a[1.5] = "half";
  %a["01"] = "zero one";
  %a[2, 3] = "two three";
  %a[-0] = %a[-0] @ "+minus";
  %i = 12;
  %s = %a5 SPC %a[5] SPC %a["-1"] SPC %a["-2"] SPC %a[%i - 11] SPC %a1 SPC %a01 SPC %a[0 + 1.5];
  return %s SPC %a2_3 SPC %a[2 @ "_" @ 3] SPC %a0 SPC %a12 SPC %a[%n - 1] SPC %A7 SPC %a[%i + 0.25] @ "|";
}
echo(many(20));
// A name written in another case elsewhere is the name the element gets.
function neverRun() { return $ELTEXT4 @ $elText[9]; }
for (%i = 0; %i < 12; %i++)
  $elText[%i] = %i @ "x";
$elText[-3] = "minus";
$elText[4] = $elText[4] @ "!";
echo($elText4 SPC $ELTEXT4 SPC $eltext[-3] SPC $elText["-3"] SPC $elText[11]);
export("$elText1*");
export("$eltext4");
export("$ELTEXT-*");
// Removed by name and made again by index; an undefined one warns by the
// name's text.
deleteVariables("$elText1*");
$elText[10] = "again";
export("$elText1*");
$Con::warnUndefinedVariables = true;
%x = $elText[1] @ $ELtext[11] @ $elText[4];
$Con::warnUndefinedVariables = false;
echo("[" @ %x @ "]");
// Made again by a name of another case after its removal: the first
// spelling stays.
deleteVariables("$elText5");
eval("$ELTEXT5 = \"five\";");
export("$elText5");
// Locals of a deep frame and its caller, each its own.
function inner(%n)
{
  for (%i = 0; %i < %n; %i++)
    %b[%i] = "in" @ %i;
  return %b[3] SPC %b3 SPC %b[%n - 1];
}
function outer()
{
  for (%i = 0; %i < 10; %i++)
    %b[%i] = "out" @ %i;
  %s = inner(15);
  return %s SPC %b[3] SPC %b9 SPC "[" @ %b[12] @ "]";
}
echo(outer());
echo(outer());
