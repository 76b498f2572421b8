%s = "";
for (%i = 0; %i < 200000; %i++)
  %s = %s @ %i @ ",";
echo(strlen(%s));
