for (%i = 0; %i < 10000; %i++)
{
  %o = new ScriptObject();
  %o.x = %i;
  %o.y = %i * 2;
  %o.name = "item" @ %i;
  %o.alive = 1;
  %obj[%i] = %o;
}
%sum = 0;
for (%pass = 0; %pass < 20; %pass++)
  for (%i = 0; %i < 10000; %i++)
  {
    %o = %obj[%i];
    %o.x = %o.x + %o.y * %o.alive;
    %sum = %sum + strlen(%o.name);
  }
echo(%obj[9999].x SPC %sum);
