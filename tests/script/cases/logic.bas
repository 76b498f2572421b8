rem && and || give the deciding operand's value, not a normalised truth.
echo(5 && 3)
echo(0 || 7)
echo(2 || 9)
echo(0 && 4)
echo(1 && 0 || 6)
echo(!(1 && 0))
function side(%v) echo("side " @ %v) return %v end
echo(side(0) && side(1))
echo(side(2) || side(3))
echo(side(1) && side(4))
if side(0) || side(0) then
  echo("never")
else
  echo("both false") end
