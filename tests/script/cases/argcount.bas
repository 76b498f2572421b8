rem Native functions check their argument counts; script functions never do.
echo()
echo("one", " two", " three")
mAbs()
mAbs(1, 2)
echo(mAbs(-3))
echo("method counts:")
%o = new ScriptObject(Counter) end
Counter.getName(1, 2)
echo(Counter.getName())
function loose(%a) return "loose " @ %a end
echo(loose())
echo(loose(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21))
sub twenty(%a1, %a2, %a3, %a4, %a5, %a6, %a7, %a8, %a9, %a10, %a11, %a12, %a13, %a14, %a15, %a16, %a17, %a18, %a19, %a20, %a21)

  return %a1 @ "-" @ %a19 @ "-" @ %a20 @ "-[" @ %a21 @ "]"
end
echo(twenty(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21))
%v = echo("void");
