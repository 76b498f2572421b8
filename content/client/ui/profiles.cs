// Profiles of the menu controls.
// The buttons' press sound: the client's own, so that it outlives the
// server's data blocks.
new AudioDescription(AudioGuiDescription) { volume = 1.0; isLooping = false; is3D = false; type = 1; };
new AudioProfile(AudioButtonClick) { filename = "sounds/click.wav"; description = AudioGuiDescription; preload = true; };
// Controls of a modal profile stop hit tests; every profile copies this one.
// Every profile has a picture: those that draw none a clear one.
new GuiControlProfile(GuiDefaultProfile) {
   bitmap = "hud/blank";
   modal = true;
   opaque = false;
   fillColor = "40 48 56 255";
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "230 230 230";
   soundButtonDown = AudioButtonClick;
};
new GuiControlProfile(GuiMenuBackProfile : GuiDefaultProfile) {
   opaque = true;
   fillColor = "30 44 60 255";
};
new GuiControlProfile(GuiTitleProfile : GuiDefaultProfile) {
   fontSize = 32;
   justify = "center";
};
new GuiControlProfile(GuiTextProfile : GuiDefaultProfile) {
   justify = "left";
};
new GuiControlProfile(GuiButtonProfile : GuiDefaultProfile) {
   opaque = true;
   border = true;
   fillColor = "70 90 110 255";
   fillColorHL = "100 125 150 255";
   fontSize = 18;
   justify = "center";
   canKeyFocus = true;
};
new GuiControlProfile(GuiProgressProfile : GuiDefaultProfile) {
   opaque = false;
   border = true;
   fillColor = "90 170 90 255";
};
// A group of controls: draws nothing and lets its space's clicks through.
new GuiControlProfile(GuiGroupProfile : GuiDefaultProfile) {
   modal = false;
   opaque = false;
};
// The slider's rail and ticks in the text's colour, its knob light on the
// dialog's dark blue.
new GuiControlProfile(GuiSliderProfile : GuiDefaultProfile) {
   fillColor = "190 205 220 255";
   fillColorHL = "225 235 245 255";
   borderColor = "20 28 36 255";
};
// Under a dialog over a menu: the menu dimmed, its clicks stopped.
new GuiControlProfile(GuiDimProfile : GuiDefaultProfile) {
   opaque = true;
   fillColor = "8 12 18 170";
};
// Its four cells: off, on, pressed off, pressed on (content/hud/makeHud.py).
new GuiControlProfile(GuiCheckBoxProfile : GuiDefaultProfile) {
   bitmap = "hud/check_box";
   justify = "left";
};
// The pointer on every screen.
new GuiCursor(DefaultCursor) {
   bitmapName = "hud/cursor";
   hotSpot = "1 1";
};
// The town's panels: the clicks they do not take reach the play view.
new GuiControlProfile(TownBarProfile : GuiDefaultProfile) {
   modal = false;
   opaque = false;
   fillColor = "20 28 36 200";
};
new GuiControlProfile(TownPanelProfile : TownBarProfile) {
   opaque = true;
};
new GuiControlProfile(TownAlertProfile : TownBarProfile) {
   opaque = true;
   fillColor = "140 30 20 220";
};
