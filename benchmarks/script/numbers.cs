%n = 0;
for (%i = 0; %i < 1000000; %i++)
{
  %list[%n] = %i * 3;
  %n++;
}
echo(%n SPC %list[999999]);
