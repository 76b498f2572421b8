%sum = 0;
for (%i = 0; %i < 10000000; %i++)
  %sum = (%sum + %i) & 65535;
echo(%sum);
