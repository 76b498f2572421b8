// Opens the window on the menu screen of the ".gui" file named by the
// second command-line word, writes a screenshot into the folder named by
// the third once it is up ("W: ready"), reports the button clicks and the
// slider value it gets, writes a second screenshot after the slider's
// release, then quits.
enableWinConsole(true);
$pref::Video::displayDevice = "OpenGL";
$pref::Video::resolution = "800 600 32";
$pref::Video::fullScreen = 0;
$GUI::fontCacheDirectory = $Game::argv3;
// The .gui file sits outside the game folders: no compiled copy beside it.
$Scripts::ignoreDSOs = true;

new GuiControlProfile(GuiDefaultProfile) {
   fontType = "DejaVu Sans";
   fontSize = 16;
   fontColor = "0 0 0";
   modal = true;
};
new GuiControlProfile(MenuBackProfile) { opaque = true; fillColor = "30 40 60"; };
new GuiControlProfile(MenuPanelProfile) {
   opaque = true; fillColor = "200 200 190"; border = 1; borderColor = "250 250 250";
};
new GuiControlProfile(MenuTitleProfile) { opaque = true; fillColor = "90 20 20"; border = 4;
   bevelColorHL = "255 200 200"; bevelColorLL = "40 0 0"; borderColor = "60 10 10"; };
new GuiControlProfile(MenuButtonProfile) {
   fontType = "DejaVu Sans"; fontSize = 20; justify = "center";
   border = 1; borderColor = "0 0 0"; fillColor = "120 160 220"; borderColorHL = "255 255 0"; fillColorHL = "220 120 60";
   fontColor = "0 0 0"; fontColorHL = "255 255 255"; fontColorNA = "128 128 128";
   canKeyFocus = false;
};

new GuiControlProfile(MenuLabelProfile) { fontType = "DejaVu Sans"; fontSize = 14; fontColor = "20 20 20"; };
new GuiControlProfile(MenuSliderProfile) { fontColor = "20 20 80"; fillColor = "160 160 200";
   bevelColorHL = "255 255 255"; bevelColorLL = "40 40 40"; borderColor = "90 90 90"; };
new GuiControlProfile(MenuProgressProfile) { fontType = "DejaVu Sans"; fontSize = 12; fillColor = "40 160 60";
   border = 1; borderColor = "0 0 0"; };

function MenuButtonA::onClick(%this) { clicked(%this); }
function MenuButtonB::onClick(%this) { clicked(%this); }

function clicked(%button)
{
   echo("W: clicked " @ %button.getName());
}

// The slider's release: its value, then the second screenshot.
function volumeSet()
{
   echo("W: slider " @ MenuVolume.getValue());
   if (!$shotAfter)
   {
      $shotAfter = true;
      afterFrames(shootAfter);
   }
}

// The first frame takes at most 1024 ms of sim time: a call 1500 ms on
// runs in a later frame than the first drawn one.
function afterFrames(%function)
{
   schedule(1500, 0, %function);
}

function shootBefore()
{
   screenShot($Game::argv3 @ "/before.png", "PNG");
   echo("W: ready");
}

function shootAfter()
{
   screenShot($Game::argv3 @ "/after.png", "PNG");
   echo("W: shot after");
   quit();
}

if (createCanvas("kvgame gui window"))
{
   // Drawn straight into the front buffer, which screenShot reads: under
   // X11 the software renderer keeps no readable front buffer after a swap.
   Canvas.renderFront(true);
   exec($Game::argv2);
   Canvas.setContent(MenuGui);
   afterFrames(shootBefore);
}
else
{
   echo("W: no window");
   quit();
}
