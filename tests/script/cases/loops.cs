// for and while loops with break and continue.
for (%i = 0; %i < 5; %i++)
{
  if (%i == 1)
    continue;
  if (%i == 4)
    break;
  echo("for " @ %i);
}
%n = 3;
while (%n > 0)
{
  echo("while " @ %n);
  %n--;
}
%t = "";
for (%a = 0; %a < 3; %a++)
  for (%b = 0; %b < 3; %b++)
  {
    if (%b > %a)
      break;
    %t = %t @ %a @ %b @ " ";
  }
echo("nested: " @ %t);
%sum = 0;
for (%i = 1; %i <= 100; %i++)
  %sum += %i;
echo("sum 1..100 = " @ %sum);
%k = 0;
while (true)
{
  %k++;
  if (%k >= 10)
    break;
}
echo("while true ended at " @ %k);
for (%e = 0; %e < 0; %e++)
  echo("never");
break;
echo("after");
