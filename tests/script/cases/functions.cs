// Functions, locals and globals, argument counts, namespaces.
function add(%a, %b) { return %a + %b; }
echo(add(2, 3));
echo("extra arguments ignored: " @ add(1, 2, 3));
echo("missing ones read as empty: [" @ add(1) @ "]");
function show(%x, %y) { echo("x=[" @ %x @ "] y=[" @ %y @ "]"); }
show("only");
function noReturn() { %unused = 1; }
echo("no return: [" @ noReturn() @ "]");
function early(%v)
{
  if (%v)
    return "early";
  return "late";
}
echo(early(1) SPC early(0));
function fact(%n)
{
  if (%n <= 1)
    return 1;
  return %n * fact(%n - 1);
}
echo("10! = " @ fact(10));
$counter = 0;
function bump() { $counter++; }
bump();
bump();
echo("global counter " @ $counter);
%local = "outer";
function shadow() { %local = "inner"; return %local; }
echo(shadow() SPC %local);
function Geometry::area(%w, %h) { return %w * %h; }
echo("Geometry::area = " @ Geometry::area(3, 4));
function Geometry::describe() { return "area " @ Geometry::area(2, 5); }
echo(Geometry::describe());
function add(%a, %b) { return "redefined " @ %a @ %b; }
echo(add(1, 2));
function globalParam($gp) { return "set"; }
globalParam("through a parameter");
echo($gp);
missing(1, 2);
Geometry::missing();
