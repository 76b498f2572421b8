// Opens the window on a console view beside a rich-text page, writes a
// screenshot into the folder named by the second command-line word once
// both are drawn ("W: ready"), then quits. The console is cleared first so
// that the view shows only the lines printed here.
enableWinConsole(true);
$pref::Video::displayDevice = "OpenGL";
$pref::Video::resolution = "800 600 32";
$pref::Video::fullScreen = 0;
$GUI::fontCacheDirectory = $Game::argv2;

new GuiControlProfile(GuiDefaultProfile) { fontType = "DejaVu Sans"; fontSize = 16; fontColor = "0 0 0"; };
new GuiControlProfile(BackProfile) { opaque = true; fillColor = "230 230 220"; };
new GuiControlProfile(LogScrollProfile) { opaque = true; fillColor = "20 20 30"; border = 1; borderColor = "0 0 0"; };
new GuiControlProfile(LogProfile) {
   fontType = "DejaVu Sans Mono"; fontSize = 14;
   fontColor = "220 220 220"; fontColorHL = "255 200 0"; fontColorNA = "255 60 60";
};
new GuiControlProfile(PageProfile) {
   opaque = true; fillColor = "255 255 255"; fillColorHL = "200 220 255";
   fontType = "DejaVu Sans"; fontSize = 16; fontColor = "20 20 20";
   fontColorLink = "0 0 200"; fontColorLinkHL = "200 0 0";
};

new GuiControl(RichScreen) {
   Profile = "BackProfile";
   Position = "0 0";
   Extent = "800 600";
   new GuiScrollCtrl(LogScroll) {
      Profile = "LogScrollProfile";
      Position = "20 20";
      Extent = "360 560";
      vScrollBar = "alwaysOff";
      hScrollBar = "alwaysOff";
      new GuiConsole(LogView) { Profile = "LogProfile"; Position = "0 0"; };
   };
   new GuiMLTextCtrl(Page) {
      Profile = "PageProfile";
      Position = "400 20";
      Extent = "380 100";
   };
};

function shoot()
{
   screenShot($Game::argv2 @ "/richtext.png", "PNG");
   echo("W: ready");
   quit();
}

if (createCanvas("kvgame rich text window"))
{
   Canvas.renderFront(true);
   Canvas.setContent(RichScreen);
   Page.setText("<just:center><font:DejaVu Sans:28><color:803000>Rich text<font:DejaVu Sans:16><color:141414>\n" @
      "<just:left>Plain words wrap at the right edge of the page when a line grows too long for it.\n" @
      "<div:1>A highlighted line\n" @
      "<shadow:2:2><shadowcolor:a0a0a0>A shadowed line<shadow:0:0>\n" @
      "<spush><color:008000>Green<spop> and <a:help>a link</a> and <font:DejaVu Sans Mono:14>mono text\n" @
      "<lmargin:40><font:DejaVu Sans:16>Indented by a margin of forty pixels, with more words to wrap.\n" @
      "<lmargin:0><just:right>Right aligned");
   cls();
   echo("The console view shows these lines.");
   warn("A warning in its own colour.");
   error("An error in red.");
   for (%i = 1; %i <= 5; %i++)
      echo("Line " @ %i);
   schedule(1500, 0, shoot);
}
else
{
   echo("W: no window");
   quit();
}
