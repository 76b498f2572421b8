new ScriptObject(Counter);
function Counter::step(%this, %v)
{
  return %v + 1;
}
%x = 0;
for (%i = 0; %i < 1000000; %i++)
  %x = Counter.step(%x);
echo(%x);
