// Declarations before the error still run; nothing after it does.
echo("before the error");
function ready() { return "ready"; }
echo(ready());
%x = (1 + ;
echo("never");
