// A dialog in a real window: a window control holding a tab book whose
// first page has a text edit and two hue pickers. The test folder is the
// second command-line word; the third names the window's frame pieces
// (inside the game's folder), which the test writes. Once up it writes a screenshot ("D: ready") and
// reports what the pickers read; Return in the text edit reports its text,
// writes a second screenshot and quits.
enableWinConsole(true);
$pref::Video::displayDevice = "OpenGL";
$pref::Video::resolution = "800 600 32";
$pref::Video::fullScreen = 0;
$GUI::fontCacheDirectory = $Game::argv2;

new GuiControlProfile(GuiDefaultProfile) {
   fontType = "DejaVu Sans"; fontSize = 16; fontColor = "0 0 0"; modal = true;
};
new GuiControlProfile(DialogBackProfile) { opaque = true; fillColor = "40 60 50"; };
new GuiControlProfile(DialogWindowProfile) {
   fontType = "DejaVu Sans"; fontSize = 14; fontColor = "255 255 255"; fillColor = "210 210 200";
   textOffset = "6 3"; bitmap = $Game::argv3; modal = true;
};
new GuiControlProfile(DialogTabProfile) {
   fontType = "DejaVu Sans"; fontSize = 14; fontColor = "0 0 0"; justify = "center";
   fillColor = "230 230 240"; fillColorHL = "190 190 230"; fillColorNA = "150 150 170"; modal = true;
};
new GuiControlProfile(GuiTabPageProfile) { opaque = true; fillColor = "230 230 240"; modal = true; };
new GuiControlProfile(DialogLabelProfile) { fontType = "DejaVu Sans"; fontSize = 14; fontColor = "20 20 20"; };
new GuiControlProfile(DialogEditProfile) {
   fontType = "DejaVu Sans"; fontSize = 16; fontColor = "0 0 0"; fontColorHL = "255 255 255";
   opaque = true; fillColor = "255 255 255"; fillColorHL = "40 80 160"; border = 1; borderColor = "0 0 0";
   cursorColor = "0 0 0"; canKeyFocus = true; tab = true; modal = true;
};
new GuiControlProfile(DialogPickerProfile) { modal = true; };

new GuiControl(DialogGui) {
   Profile = "DialogBackProfile"; Position = "0 0"; Extent = "800 600";
   new GuiWindowCtrl(DialogWindow) {
      Profile = "DialogWindowProfile"; Position = "150 100"; Extent = "500 400"; text = "Settlement";
      canMinimize = false; canMaximize = false;
      new GuiTabBookCtrl(DialogTabs) {
         Profile = "DialogTabProfile"; Position = "10 30"; Extent = "480 360"; TabHeight = 26;
         new GuiTabPageCtrl(NamePage) {
            Profile = "GuiTabPageProfile"; text = "Name";
            new GuiTextCtrl(NameLabel) { Profile = "DialogLabelProfile"; Position = "20 20"; Extent = "200 20"; text = "Town name:"; };
            new GuiTextEditCtrl(NameEdit) { Profile = "DialogEditProfile"; Position = "20 44"; Extent = "300 26"; maxLength = 40; };
            new GuiColorPickerCtrl(PickerA) { Profile = "DialogPickerProfile"; Position = "20 120"; Extent = "140 30"; DisplayMode = "HorizColor"; };
            new GuiColorPickerCtrl(PickerB) { Profile = "DialogPickerProfile"; Position = "20 170"; Extent = "140 30"; DisplayMode = "HorizColor"; };
         };
         new GuiTabPageCtrl(OptionsPage) { Profile = "GuiTabPageProfile"; text = "Options"; };
      };
   };
};

function NameEdit::onReturn(%this)
{
   echo("D: typed [" @ %this.getText() @ "]");
   schedule(1500, 0, shootAfter);
}

function shootBefore()
{
   screenShot($Game::argv2 @ "/before.png", "PNG");
   echo("D: picked A " @ PickerA.PickColor);
   echo("D: picked B " @ PickerB.PickColor);
   echo("D: ready");
}

function shootAfter()
{
   screenShot($Game::argv2 @ "/after.png", "PNG");
   echo("D: shot after");
   quit();
}

if (createCanvas("kvgame gui dialog"))
{
   Canvas.renderFront(true);
   Canvas.setContent(DialogGui);
   DialogTabs.selectPage(0);
   NameEdit.makeFirstResponder(true);
   // On segment boundaries of the hue bar: 138 / 6 = 23 pixels each.
   PickerA.setSelectorPos("23 10");
   PickerB.setSelectorPos("69 10");
   schedule(1500, 0, shootBefore);
}
else
{
   echo("D: no window");
   quit();
}
