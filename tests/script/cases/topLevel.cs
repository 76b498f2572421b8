// Each top-level statement is compiled as soon as it is parsed. A call alone
// is a statement even two statements after one that held a call in
// parentheses; a text the parser read past a statement's end (the literal
// after the if) keeps its value.
$p = (getWord("a b", 1));
$q = 2;
getWord("c d", 0);
function Greeter::hello(%this, %a, %b, %c, %d, %e, %f)
{
  echo("hello from " @ %this.getName() @ " " @ %a + %b + %c + %d + %e + %f);
}
new ScriptObject(Greeter);
if (1) $a = 1;
"Greeter".hello(1, 2, 3, 4, 5, 6);
echo($p SPC $q SPC $a);
