// Entry script in a mod folder, named by a relative word: the file names it
// sees follow the word as given.
enableWinConsole(true);
echo("F: file " @ $Con::File @ " dot " @ expandFilename("./x.cs") @ " mod " @ expandFilename("~/y.cs"));
quit();
