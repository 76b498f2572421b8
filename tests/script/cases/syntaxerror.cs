// Declarations before the error still run; nothing after it does. Their
// compile warnings follow the error report.
echo("before the error");
function ready() { return "ready"; }
echo(ready());
break;
%x = (1 + ;
echo("never");
