rem Functions, locals and globals, argument counts, namespaces.
function add(%a, %b) return %a + %b end
echo(add(2, 3))
echo("extra arguments ignored: " @ add(1, 2, 3))
echo("missing ones read as empty: [" @ add(1) @ "]")
function show(%x, %y) echo("x=[" @ %x @ "] y=[" @ %y @ "]") end
show("only")
function noReturn() %unused = 1 end
echo("no return: [" @ noReturn() @ "]")
function early(%v)

  if %v then
    return "early" end
  return "late"
end
echo(early(1) SPC early(0))
sub fact(%n)

  if %n <= 1 then
    return 1 end
  return %n * fact(%n - 1)
end
echo("10! = " @ fact(10))
$counter = 0
function bump() $counter++ end
bump()
bump()
echo("global counter " @ $counter)
%local = "outer"
function shadow() %local = "inner" return %local end
echo(shadow() SPC %local)
function Geometry::area(%w, %h) return %w * %h end
echo("Geometry::area = " @ Geometry::area(3, 4))
function Geometry::describe() return "area " @ Geometry::area(2, 5) end
echo(Geometry::describe())
function add(%a, %b) return "redefined " @ %a @ %b end
echo(add(1, 2))
function globalParam($gp) return "set" end
globalParam("through a parameter")
echo($gp)
missing(1, 2);
Geometry::missing();
