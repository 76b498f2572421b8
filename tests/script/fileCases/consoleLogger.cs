// ConsoleLogger: a warning-level logger sees warnings and errors, a normal
// one everything; appending keeps the earlier lines.
function dump(%name)
{
   %file = new FileObject();
   %file.openForRead(%name);
   while (!%file.isEOF())
      echo("  " @ %name @ ": " @ %file.readLine());
   %file.delete();
}

new ConsoleLogger(AllLines, "fileCases/all.log");
new ConsoleLogger(Problems, "fileCases/problems.log") { level = "warning"; };
echo("plain line");
warn("a warning");
error("an error");
echo("attach again: " @ Problems.attach());
echo("detach: " @ Problems.detach() @ " " @ AllLines.detach());
echo("detach again: " @ Problems.detach());
dump("fileCases/all.log");
dump("fileCases/problems.log");

new ConsoleLogger(Appender, "fileCases/all.log", true);
echo("appended line");
Appender.detach();
dump("fileCases/all.log");

echo("without a file: " @ isObject(new ConsoleLogger(NoFile)));
