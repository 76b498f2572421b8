// FileObject: the same lines from a CR LF file and an LF file, lines written
// with CR LF and appended, and the file read back.
function dump(%name)
{
   %file = new FileObject();
   if (!%file.openForRead(%name))
      echo("cannot read " @ %name);
   %n = 0;
   while (!%file.isEOF())
   {
      echo(%name @ " line " @ %n @ ": [" @ %file.readLine() @ "]");
      %n++;
   }
   echo(%name @ " after the end: [" @ %file.readLine() @ "]");
   %file.delete();
}

dump("fileCases/data/crlf.txt");
dump("fileCases/data/lf.txt");

%out = new FileObject();
echo("open for write: " @ %out.openForWrite("fileCases/out/written.txt"));
%out.writeLine("alpha");
%out.writeLine("");
%out.writeLine("beta");
%out.close();
echo("open for append: " @ %out.openForAppend("fileCases/out/written.txt"));
%out.writeLine("gamma");
%out.close();
echo("open outside: " @ %out.openForWrite("../escaped.txt"));
%out.delete();
echo("size: " @ fileSize("fileCases/out/written.txt"));
dump("fileCases/out/written.txt");
echo("missing: " @ isFile("fileCases/out/missing.txt"));
