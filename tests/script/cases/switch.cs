// switch compares numbers, switch$ texts ignoring case; "or" lists values.
function pick(%v)
{
  switch (%v) {
    case 1:
      return "one";
    case 2 or 3:
      return "two or three";
    case 4.5:
      return "four and a half";
    default:
      return "other";
  }
}
echo(pick(1) SPC "/" SPC pick(3) SPC "/" SPC pick("4.50") SPC "/" SPC pick(9));
function word(%w)
{
  switch$ (%w) {
    case "apple":
      return "fruit";
    case "Carrot" or "pea":
      return "vegetable";
    default:
      return "unknown";
  }
}
echo(word("APPLE") SPC word("carrot") SPC word("PEA") SPC word("stone"));
// Only letters fold: "@" and "`", "[" and "{" differ by the case bit too.
function sign(%s)
{
  switch$ (%s) {
    case "@[":
      return "at";
    case "é":
      return "e acute";
    default:
      return "none";
  }
}
echo(sign("@[") SPC sign("`{") SPC sign("`[") SPC sign("É") SPC sign("é"));
$calls = 0;
function value() { $calls++; return 3; }
switch (value()) {
  case 1: echo("1");
  case 2: echo("2");
  case 3: echo("3");
  case 4: echo("4");
}
echo("switch value evaluated " @ $calls @ " times");
switch (7) {
  case 1: echo("no default, no match");
}
echo("done");
