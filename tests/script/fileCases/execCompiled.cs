// exec compiles a source to its ".dso" once and then loads the compiled file;
// compile reports what the compiler said.
%file = new FileObject();
%file.openForWrite("fileCases/gen/hello.cs");
%file.writeLine("$hello::runs++;");
%file.writeLine("echo(\"hello run \" @ $hello::runs);");
%file.close();
%file.openForWrite("fileCases/gen/broken.cs");
%file.writeLine("echo(\"never\";");
%file.close();
%file.delete();

echo("first exec: " @ exec("./gen/hello.cs"));
echo("compiled file: " @ isFile("fileCases/gen/hello.cs.dso"));
echo("second exec: " @ exec("./gen/hello.cs"));
$Scripts::ignoreDSOs = true;
echo("from source: " @ exec("./gen/hello.cs"));
$Scripts::ignoreDSOs = false;
echo("compile broken: " @ compile("./gen/broken.cs"));
echo("broken compiled file: " @ isFile("fileCases/gen/broken.cs.dso"));
echo("compile: " @ compile("./gen/hello.cs"));
echo("missing: " @ exec("./gen/missing.cs"));
echo("no extension: " @ exec("./gen/noext"));
echo("delete: " @ fileDelete("fileCases/gen/hello.cs.dso"));
echo("delete outside: " @ fileDelete("../outside.cs"));
