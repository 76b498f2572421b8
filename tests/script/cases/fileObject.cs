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

dump("cases/data/crlf.txt");
dump("cases/data/lf.txt");

%out = new FileObject();
echo("open for write: " @ %out.openForWrite("cases/out/written.txt"));
%out.writeLine("alpha");
%out.writeLine("");
%out.writeLine("beta");
%out.close();
echo("open for append: " @ %out.openForAppend("cases/out/written.txt"));
%out.writeLine("gamma");
%out.close();
echo("open outside: " @ %out.openForWrite("../escaped.txt"));
%out.delete();
echo("size: " @ fileSize("cases/out/written.txt"));
dump("cases/out/written.txt");
echo("missing: " @ isFile("cases/out/missing.txt"));
