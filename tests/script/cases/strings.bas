rem String operators: joining, the spaced forms, comparisons ignoring case.
%s = "ab" @ "cd"
echo(%s)
echo("a" SPC "b" TAB "c" NL "d")
echo("x" @ 1 @ 2.5 @ "y")
echo("abc" $= "ABC")
echo("abc" !$= "ABD")
echo("abc" $= "abcd")
echo("" $= "")
%n = "10"
echo(%n == 10.0)
echo("10" $= "10.0")
echo("quote \"in\" text, tab[\t], backslash \\")
echo("\x41\x42")
echo('single' $= "single")
%len = ""
%len = %len @ "a"
%len = %len @ "b"
echo(%len)
echo("nested " @ ("(" @ ("inner" SPC "most") @ ")"))
$v = "value"
echo("variable in text: " @ $v)
echo(1 @ 2 + 3)
