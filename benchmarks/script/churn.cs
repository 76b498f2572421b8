for (%i = 0; %i < 1000000; %i++)
{
  %o = new ScriptObject();
  %o.delete();
}
echo("done");
