// A callee's result that is an integer's text, handed to what its caller does
// next: a number, an integer operation, a text, a store; at the edges of the
// digits' form (a million, -0, a float) and with the callee's object restored.
function step(%n) { return %n + 1; }
function back(%n) { return %n - 1; }
function same(%n) { return %n; }
function both(%a, %b) { return %a + %b; }
function whole(%n) { return %n * 2; }
function wide() { return 1000000 - 1; }
new ScriptObject(Tally);
function Tally::next(%this, %v) { return %v + 1; }
function Tally::name(%this, %v) { return %this.getName() @ %v; }

echo(step(1) + step(2) SPC step(999998) + 1 SPC step(999999) SPC back(-999999) SPC back(-1000000));
echo(same(7) * 3 SPC same("8x") + 1 SPC same(2.5) + 1 SPC same(-0) SPC both(0.5, 0.5) SPC both(-0.5, 0.5));
echo((step(5) | 8) SPC (step(6) & 3) SPC (whole(1.25) ^ 1) SPC wide() SPC whole(499999.5));
%x = step(step(step(0)));
%t = "v" @ step(%x) @ "/" @ back(%x);
echo(%x SPC %t SPC strlen(step(98)));
for (%i = 0; %i < 3; %i++)
  %s = Tally.next(%s) + Tally.next(%i);
echo(%s SPC Tally.name(step(1)) SPC Tally.next(Tally.next(1)));
function fib(%n) { if (%n < 2) return %n; return fib(%n - 1) + fib(%n - 2); }
echo(fib(15) SPC fib(1) SPC fib(0));
