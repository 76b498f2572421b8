// Joined forms the other cases leave out: a float stored in a local and
// read on (a chained assignment, a value passed on), and a text stored in
// an element indexed by a local.
function rare(%n)
{
  %f = 0.5;
  %g = %h = %f * 3;
  echo(%g SPC %h);
  echo(%k = %f + 0.25);
  %m = (%p = %f - 2) * 4;
  echo(%k SPC %m SPC %p);
  for (%i = 0; %i < %n; %i++)
    %e[%i] = getWord("a b c d", %i);
  %t = %n ? "yes" : "no";
  %e[%n] = %n ? "yes" : "no";
  %e[%i + 1] = %t;
  %e[%i] = %e[%i - 1] = %t @ "!";
  echo(%e0 SPC %e1 SPC %e[%n] SPC %e2 SPC %e3 SPC %e[%i]);
}
rare(2);
