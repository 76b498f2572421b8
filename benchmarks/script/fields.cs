for (%i = 0; %i < 1000; %i++)
{
  %obj[%i] = new ScriptObject();
  %obj[%i].count = 0;
}
for (%pass = 0; %pass < 1000; %pass++)
  for (%i = 0; %i < 1000; %i++)
  {
    %o = %obj[%i];
    %o.count = %o.count + %pass;
  }
echo(%obj[999].count);
