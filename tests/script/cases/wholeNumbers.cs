// Variables holding whole numbers past 2^24 (a float's exact range) keep
// them exactly, up to the 32-bit integer range; their texts stay "%g" texts.
function countFrom(%start, %end)
{
  %n = 0;
  for (%i = %start; %i < %end && %n < 100; %i++)
    %n++;
  return %n SPC %i;
}

function countDown(%start, %end)
{
  %n = 0;
  for (%i = %start; %i > %end && %n < 100; %i -= 1)
    %n++;
  return %n;
}

echo("up " @ countFrom(16777214, 16777220));
echo("up " @ countFrom(16999995, 17000000));
echo("up " @ countFrom(2147483640, 2147483647));
echo("down " @ countDown("-16777214", "-16777220"));
echo("down " @ countDown(16777220, 16777214));

%n = 0;
for (%i = 16777214; %i < 16777220 && %n < 100; %i++)
  %n++;
echo("top level " @ %n SPC %i);

$g = 16777216;
$g++;
$g = $g + 1;
echo("global " @ $g - 16777216 SPC $g);

%x = 16777217;
echo("int " @ %x + 1 - 16777217);
%t = "16777217";
%t++;
echo("text " @ %t - 16777217 SPC %t);
%s = 33554431;
%s += 2;
echo("sum " @ %s - 33554431 SPC %s @ " " @ (%s | 0) @ " " @ (%s % 10));
%f = 16777216.5;
%f = %f + 0;
echo("fraction " @ %f);
%m = -16777216;
%m--;
%m = %m - 1;
echo("negative " @ %m + 16777216 SPC %m);
%e = 2147483647;
%e++;
echo("past the integer range " @ %e SPC %e - 2147483647);
