// Division gives the IEEE results; the remainder by zero is 0.
echo(1 / 0)
echo(-1 / 0)
echo(0 / 0)
echo(7 % 0)
echo(7 % 3)
%m = -7
echo(%m % 2)
echo(7 % -2)
%z = 0
echo(5 / %z)
echo(5 % %z)
%x = 10
%x %= 0
echo(%x)
