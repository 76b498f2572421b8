%name[0] = "apple";
%name[1] = "pear";
%name[2] = "plum";
%name[3] = "fig";
%hits = 0;
for (%i = 0; %i < 1000000; %i++)
{
  switch$ (%name[%i & 3])
  {
    case "apple":
      %hits += 1;
    case "pear" or "plum":
      %hits += 2;
    default:
      %hits += 3;
  }
}
echo(%hits);
